// The page selection windows: frmPageSelectLoad (pick a page and write it alone to
// SaveFile) and frmPageSelectSave (store SaveFile's first page into ImageFile by
// replacing, inserting or appending at the page shown). Both show one page at a time,
// fitted into the image view, with a vertical scroll bar over the pages and the label
// "page/count"; Page Up, Page Down, Home and End released over the window's controls move
// through the pages, and the cells above and below the scroll bar show the first and
// the last page.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

class QLabel;
class QPushButton;
class QScrollBar;

namespace tiffhold {

// The component-wide state of one call: the two file names and the result (1 done).
struct CallState {
  std::string imageFile;
  std::string saveFile;
  int result = 0;
};

// The image view ImgEdit1: the page shown, drawn at a zoom in percent from the top left.
class ImageView : public QWidget {
 public:
  explicit ImageView(QWidget* parent);
  void ShowPicture(const QImage& picture);
  int ImageWidth() const { return picture_.isNull() ? 0 : picture_.width(); }
  int ImageHeight() const { return picture_.isNull() ? 0 : picture_.height(); }
  void SetZoom(int percent);
  int Zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  int zoom_ = 100;
};

class PageSelectForm : public QDialog {
 public:
  enum class Kind { kLoad, kSave };
  PageSelectForm(Kind kind, CallState* state, QWidget* parent);

  // The window's load: points the view at ImageFile and reads its pages. False (after the
  // message "元ﾌｧｲﾙが開けませんでした") when the file cannot be opened; the load window then
  // ends the call, the save window stays with its store buttons disabled.
  bool LoadImageFile();
  int PageCount() const { return pageCount_; }
  int CurrentPage() const { return currentPage_; }

  // The zoom that fits a page of imageWidth x imageHeight pixels into a view of
  // viewWidth x viewHeight pixels: the larger of the two ratios in percent, rounded down,
  // at least 5, and 6399 above 6400.
  static int FitZoom(int viewWidth, int viewHeight, int imageWidth, int imageHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void ShowPage(int page);
  void ShowPageLabel();
  void FitImage();
  void HandlePageKey(int key);
  void ExtractPage();
  void StorePage(int index);
  void Finish(int result);

  Kind kind_;
  CallState* state_;
  ImageView* view_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QPushButton* saveButtons_[3] = {};
  short pageCount_ = 0;
  short currentPage_ = 1;
};

}  // namespace tiffhold
