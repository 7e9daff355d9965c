/*
 * Runs the modal window in which a user picks a TIFF page and either extracts it or stores another
 * page at it. The scroll bar holds the position: page keys and the end cells set its value, and
 * its valueChanged signal leads to ShowPage, which decodes, fits and labels the page.
 * LoadImageFile has to run before the window is executed, because until then the page count is 0
 * and ShowPage ignores every request. The buttons act on currentPage_ and end through Finish or
 * reject, which leave the outcome in the caller's CallState.
 */
#include "pageselect.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <filesystem>

#include "pageimage.h"
#include "qbase/files.h"
#include "qimaging/tiffpages.h"

namespace tiffhold {
namespace {

// The scroll column is 255 twips wide: 17 pixels at 15 twips a pixel.
constexpr int kScrollColumnWidth = 17;

// A layout cell that reports a click (the cells above and below the scroll bar).
class ClickCell : public QFrame {
 public:
  // Click focus lets a cell take the keyboard focus; page keys still work there because the form
  // filters the events of its child widgets.
  ClickCell(const char* name, QWidget* parent, std::function<void()> onClick)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setObjectName(name);
    setFixedSize(kScrollColumnWidth, kScrollColumnWidth);
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { onClick_(); }

 private:
  std::function<void()> onClick_;
};

// Blocks until the box is answered, so callers close the window only after the user has seen the
// message.
void ShowError(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("ページ選択"), text, QMessageBox::Ok, parent);
  box.setObjectName("TiffholdMessage");
  box.exec();
}

// True when both names lead to the same file (or would, once the second is written).
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path pa = qbase::NativePath(a), pb = qbase::NativePath(b);
  // This fails when either file is missing, which is normal for a SaveFile not yet written. The
  // paths are then compared in resolved form, so "data/../data/three.tif" still matches
  // "data/three.tif".
  if (fs::equivalent(pa, pb, ec)) return true;
  const fs::path ca = fs::weakly_canonical(fs::absolute(pa), ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(fs::absolute(pb), ec);
  return !ec && ca == cb;
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setObjectName("ImgEdit1");
  setMinimumSize(16, 16);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageView::ShowPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ImageView::SetZoom(int percent) {
  zoom_ = percent;
  // Published as a dynamic property as well, so the zoom can be read through a plain QWidget
  // pointer.
  setProperty("zoom", percent);
  update();
}

// Draws from the top left, and whatever exceeds the widget is clipped. An unreadable page leaves
// plain white. Smoothing is used only when shrinking; enlarged pixels keep hard edges.
void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (picture_.isNull()) return;
  const double scale = zoom_ / 100.0;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
  painter.drawImage(QRectF(0, 0, picture_.width() * scale, picture_.height() * scale), picture_);
}

PageSelectForm::PageSelectForm(Kind kind, CallState* state, QWidget* parent)
    : QDialog(parent), kind_(kind), state_(state) {
  setObjectName(kind == Kind::kLoad ? "frmPageSelectLoad" : "frmPageSelectSave");
  setWindowTitle(QStringLiteral("ページ選択"));
  setModal(true);

  auto* image = new QFrame(this);
  image->setObjectName("VSElasticImage");
  view_ = new ImageView(image);
  auto* imageLayout = new QVBoxLayout(image);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  imageLayout->addWidget(view_);

  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName("VScroll1");
  scroll_->setFixedWidth(kScrollColumnWidth);
  auto* scrollColumn = new QVBoxLayout;
  scrollColumn->setSpacing(0);
  scrollColumn->addWidget(new ClickCell("VSElasticScrollTop", this, [this] { scroll_->setValue(1); }));
  scrollColumn->addWidget(scroll_, 1);
  // pageCount_ is read at the click, not here, where it is still 0.
  scrollColumn->addWidget(new ClickCell("VSElasticScrollBottom", this, [this] { scroll_->setValue(pageCount_); }));

  auto* full = new QHBoxLayout;
  full->setSpacing(0);
  full->addWidget(image, 1);
  full->addLayout(scrollColumn);

  auto* bottomLeft = new QFrame(this);
  bottomLeft->setObjectName("VSEBottomLeft");
  auto* buttons = new QHBoxLayout(bottomLeft);
  if (kind == Kind::kLoad) {
    auto* open = new QPushButton(QStringLiteral("開く(&O)"), bottomLeft);
    open->setObjectName("cmdOpen");
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] { ExtractPage(); });
    buttons->addWidget(open);
  } else {
    const QString texts[3] = {QStringLiteral("上書き(&S)"), QStringLiteral("挿入(&I)"), QStringLiteral("追加(&A)")};
    for (int i = 0; i < 3; ++i) {
      saveButtons_[i] = new QPushButton(texts[i], bottomLeft);
      saveButtons_[i]->setObjectName(QString("cmdSave%1").arg(i));
      // With no default or auto-default button in the save window, Enter cannot start a store by
      // accident; the load window makes Open the default instead.
      saveButtons_[i]->setAutoDefault(false);
      // The index is captured by value and has to match the cases of StorePage: 0 replaces, 1
      // inserts, 2 appends.
      connect(saveButtons_[i], &QPushButton::clicked, this, [this, i] { StorePage(i); });
      buttons->addWidget(saveButtons_[i]);
    }
  }
  auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), bottomLeft);
  cancel->setObjectName("cmdCan");
  cancel->setAutoDefault(kind == Kind::kLoad);
  // The slot is virtual, so this reaches PageSelectForm::reject and clears the result.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  buttons->addStretch(1);

  auto* bottomRight = new QFrame(this);
  bottomRight->setObjectName("VSEBottomRight");
  auto* frame = new QGroupBox(bottomRight);
  frame->setObjectName("Frame1");
  auto* frameLayout = new QHBoxLayout(frame);
  auto* pageWord = new QLabel(QStringLiteral("ページ"), frame);
  pageWord->setObjectName("Label1");
  pageLabel_ = new QLabel(frame);
  pageLabel_->setObjectName("lblPage");
  pageLabel_->setAlignment(Qt::AlignCenter);
  pageLabel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  pageLabel_->setMinimumWidth(60);
  frameLayout->addWidget(pageWord);
  frameLayout->addWidget(pageLabel_);
  auto* rightLayout = new QHBoxLayout(bottomRight);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(frame);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(bottomLeft, 1);
  bottom->addWidget(bottomRight);
  auto* top = new QVBoxLayout(this);
  top->addLayout(full, 1);
  top->addLayout(bottom);

  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) { ShowPage(value); });
  // Raising the minimum to 1 moves the bar from its initial 0 and fires valueChanged. ShowPage
  // ignores that call because pageCount_ is still 0.
  scroll_->setRange(1, 1);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(1);
  view_->installEventFilter(this);
  // Needs to come after the last control is created, since later children would miss the page
  // keys. The search is recursive and finds view_ again, but Qt keeps one entry per filter object,
  // so its events are not handled twice.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // Half the screen in each direction, centred.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    resize(area.width() / 2, area.height() / 2);
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

bool PageSelectForm::LoadImageFile() {
  const int count = qimaging::TiffPageCount(state_->imageFile);
  if (count < 1) {
    // The load window is not shown after this failure, so its message belongs to the parent window
    // instead.
    ShowError(kind_ == Kind::kLoad ? parentWidget() : this, QStringLiteral("元ﾌｧｲﾙが開けませんでした"));
    if (kind_ == Kind::kSave)
      for (QPushButton* button : saveButtons_) button->setEnabled(false);
    return false;
  }
  // The page numbers are shorts, so a file of 40000 pages is shown as 32767 and the later ones
  // cannot be selected.
  pageCount_ = static_cast<short>(count > 0x7FFF ? 0x7FFF : count);
  currentPage_ = 1;
  view_->ShowPicture(ReadPageImage(state_->imageFile, 1));
  FitImage();
  // Page 1 is already decoded and shown above; a valueChanged from these calls would decode it
  // again.
  const QSignalBlocker quiet(scroll_);
  scroll_->setRange(1, pageCount_);
  scroll_->setValue(currentPage_);
  ShowPageLabel();
  return true;
}

// A 1200 x 1600 page in a 600 x 400 view gives ratios 50 and 25, so the zoom is 50: the width fits
// exactly and the lower half is clipped. The image sizes must not be zero, which FitImage checks
// first. Widening to long long keeps the multiplication by 100 from overflowing.
int PageSelectForm::FitZoom(int viewWidth, int viewHeight, int imageWidth, int imageHeight) {
  const int widthRatio = static_cast<int>(static_cast<long long>(viewWidth) * 100 / imageWidth);
  const int heightRatio = static_cast<int>(static_cast<long long>(viewHeight) * 100 / imageHeight);
  int zoom = widthRatio > heightRatio ? widthRatio : heightRatio;
  if (zoom < 5) zoom = 5;
  if (zoom > 6400) zoom = 6399;
  return zoom;
}

void PageSelectForm::FitImage() {
  // Nothing shown (a page that could not be read): there is nothing to fit.
  if (view_->ImageWidth() == 0 || view_->ImageHeight() == 0) return;
  view_->SetZoom(FitZoom(view_->width(), view_->height(), view_->ImageWidth(), view_->ImageHeight()));
}

// Reads the page from the file anew each time. If it cannot be decoded the view turns white and
// keeps its former zoom, but currentPage_ and the label still move, so the buttons then act on
// that page.
void PageSelectForm::ShowPage(int page) {
  if (page < 1 || page > pageCount_) return;
  currentPage_ = static_cast<short>(page);
  view_->ShowPicture(ReadPageImage(state_->imageFile, page));
  FitImage();
  ShowPageLabel();
}

void PageSelectForm::ShowPageLabel() { pageLabel_->setText(QString("%1/%2").arg(currentPage_).arg(pageCount_)); }

// Changes only the scroll bar, whose signal then shows the page. A step outside the range is
// dropped: Page Down at 5 of 5 gives 6 and nothing happens.
void PageSelectForm::HandlePageKey(int key) {
  int value = scroll_->value();
  switch (key) {
    case Qt::Key_PageUp: --value; break;
    case Qt::Key_PageDown: ++value; break;
    case Qt::Key_Home: value = 1; break;
    case Qt::Key_End: value = pageCount_; break;
    default: return;
  }
  if (value >= scroll_->minimum() && value <= scroll_->maximum()) scroll_->setValue(value);
}

bool PageSelectForm::eventFilter(QObject* watched, QEvent* event) {
  // The widget already has its new size when this event arrives, so the fit uses the right
  // measures; returning false lets the view process the event as well.
  if (watched == view_ && event->type() == QEvent::Resize) {
    FitImage();
    return false;
  }
  // Only past this test is the cast to QKeyEvent valid.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Home && key != Qt::Key_End) return false;
  // The page moves once, when the key is released; the controls' own handling is held back.
  if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) HandlePageKey(key);
  // Presses and auto-repeats are swallowed too; otherwise the scroll bar would react to the press
  // itself and the page would move twice.
  return true;
}

void PageSelectForm::ExtractPage() {
  // The chosen page goes through a temporary file beside SaveFile that replaces it only
  // when complete, so a failure leaves SaveFile as it was. ImageFile itself as SaveFile
  // would lose every other page: refused.
  const bool done = !SameFile(state_->imageFile, state_->saveFile) &&
                    qimaging::ExtractTiffPage(state_->imageFile, currentPage_, state_->saveFile);
  // Failure also ends the call: once the message is answered, the window closes with result 0.
  if (!done) ShowError(this, QStringLiteral("ﾍﾟｰｼﾞの抜き出しに失敗しました"));
  Finish(done ? 1 : 0);
}

void PageSelectForm::StorePage(int index) {
  // The new file is built beside ImageFile (every page copied, one replaced, inserted or
  // appended) and renamed over it only on success: a failure leaves ImageFile unchanged.
  bool done = false;
  switch (index) {
    case 0: done = qimaging::ReplaceTiffPage(state_->imageFile, currentPage_, state_->saveFile, 1); break;
    case 1: done = qimaging::InsertTiffPage(state_->imageFile, currentPage_, state_->saveFile, 1); break;
    // Appending takes no page number, so the page shown has no influence here.
    default: done = qimaging::AppendTiffPages(state_->imageFile, state_->saveFile, 1, 1); break;
  }
  if (!done) ShowError(this, QStringLiteral("保存に失敗しました"));
  Finish(done ? 1 : 0);
}

// Stores the result before closing, since the caller reads it from the shared CallState as soon as
// exec returns. That state belongs to the caller and has to outlive the form.
void PageSelectForm::Finish(int result) {
  state_->result = result;
  done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
}

// Cancel, Escape and the window's close button all arrive here, so each of them leaves 0.
void PageSelectForm::reject() {
  state_->result = 0;
  QDialog::reject();
}

}  // namespace tiffhold
