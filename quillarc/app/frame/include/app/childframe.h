// Three small windows of Quillarc: the child frame that holds each document's view
// (cascaded, always maximised when shown), the splash window of the start-up, and the
// embedded item that pictures a document for other programs (a placeholder picture).
#pragma once

#include <QImage>

#include "qui/dialog.h"
#include "qui/frame.h"

namespace quillarc {

class CImgPDoc;

class CChildFrame : public qui::CMDIChildWnd {
 public:
  bool PreCreateWindow(qui::CREATESTRUCT& cs) override;
  void OnMDIActivate(bool activate, qui::CWnd* activated, qui::CWnd* deactivated) override;
  void OnShowWindow(bool show) override;
  // The active view re-sizes its scroll area when zoomed, or lays the page out afresh at
  // zoom 1.
  void OnSize(unsigned type, int cx, int cy) override;

 private:
  bool m_shownOnce = false;
};

// The size PreCreateWindow gives a new child of a client area (documents open, caption
// height): the A/B paper side ratio 1.414 with the caption allowance along the width.
qui::CREATESTRUCT ChildFrameCreateSize(int clientRight, int clientBottom, int openDocuments, int captionHeight);

// Gives a document's frame its place in the four-step cascade (show state 0 becomes 1);
// frames of quietly made documents stay hidden off screen.
void PlaceDocumentFrame(qui::CFrameWnd* frame, int showState);
// The normal rectangle PlaceDocumentFrame gives for cascade step k (1..4).
qui::CRect CascadeRect(int k, int frameAndCaption, const qui::CRect& client);

inline constexpr unsigned kSplashTemplate = 382;
inline constexpr unsigned kSplashButton = 3279;
inline constexpr unsigned kSplashBitmap = 1058;

class CSplashDlg : public qui::CDialog {
 public:
  CSplashDlg() : qui::CDialog(kSplashTemplate) {}
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;
};

// The item of a document embedded in another program: it always shows the red text
// "Quillarch OLE" and measures 3000 x 3000; embedded drawings carry no data, so neither
// the item nor its document has a Serialize that stores anything.
class CQlSrvrItem {
 public:
  explicit CQlSrvrItem(CImgPDoc* document) : document_(document) {}
  CImgPDoc* GetDocument() const { return document_; }
  bool OnDraw(qui::CDC* dc, qui::CSize size);
  // Content aspect (1): 3000 x 3000 and true; other aspects are not answered here.
  bool OnGetExtent(int aspect, qui::CSize* size) const;
  // The picture at a size in pixels.
  QImage RenderPicture(qui::CSize size);

 private:
  CImgPDoc* document_;
};

}  // namespace quillarc
