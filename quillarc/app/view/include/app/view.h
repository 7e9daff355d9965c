// The drawing view: the scrolling window of a drawing document. It maps the page to
// the window with a zoom factor (1 fits the page) and a zoom centre, paints the
// document through its draw context, on screen and on printers (in one-bit bands on a
// raster printer), and takes the view commands: zoom, scrolling by keys, the guide-line
// display switch, printing and print preview.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/document.h"
#include "qui/docview.h"
#include "shell/drawcontext.h"
#include "shell/quidevice.h"

namespace quillarc {

class CFigText;
class CImgPDoc;

// View update hints: bits of the hint word.
inline constexpr qui::LPARAM kHintBox = 1;        // the object is a CBBox in mm
inline constexpr qui::LPARAM kHintFigure = 2;     // the object is a CFigure
inline constexpr qui::LPARAM kHintAtOnce = 0x20;  // repaint at once

inline constexpr unsigned kZoomHomeCommand = 33851;
inline constexpr unsigned kZoomInCommand = 33852;
inline constexpr unsigned kZoomOutCommand = 33853;
inline constexpr unsigned kScrollUpCommand = 33010;
inline constexpr unsigned kScrollDownCommand = 33011;
inline constexpr unsigned kScrollLeftCommand = 33012;
inline constexpr unsigned kScrollRightCommand = 33013;
inline constexpr unsigned kGuideDisplayCommand = 33838;
inline constexpr unsigned kGuideLineCommand = 33660;
inline constexpr unsigned kArrowLeftCommand = 33020;  // to 33023: Ctrl with left, right, up, down
inline constexpr unsigned kArrowDownCommand = 33023;
inline constexpr unsigned kEnterCommand = 33024;
inline constexpr unsigned kMoveResizeCommand = 33389;
inline constexpr unsigned kTextEditCommand = 33754;
inline constexpr unsigned kPrintCommand = 57607;
inline constexpr unsigned kPrintDirectCommand = 57608;
inline constexpr unsigned kPrintPreviewCommand = 57609;
inline constexpr unsigned kSelectViewAreaCommand = 33480;
inline constexpr unsigned kDragImageCommand = 34003;

// The text edit dialog (354): it opens with a font and a string; on OK it holds the
// edited string, the chosen font, the fixed-size option and the fixed size in mm.
struct TextEditValues {
  LogFont font;
  std::string text;
  int fixedSizeOn = 0;
  double fixedSize = 0.0;
};
// Answers the dialog: true for OK. The dialog module installs the dialog itself; until
// then (and without one) the text edit command leaves the texts as they are.
using TextEditDialog = std::function<bool(TextEditValues* values)>;
TextEditDialog SetTextEditDialog(TextEditDialog dialog);
// The multi-line text edit with character attribute codes (388): it opens on a text with
// CR LF line breaks and holds the edited text on OK. Installed the same way; without it
// the property sheet's text page offers no text edit.
using TextEditExDialog = std::function<bool(std::string* text)>;
TextEditExDialog SetTextEditExDialog(TextEditExDialog dialog);
const TextEditExDialog& GetTextEditExDialog();

// The rows of the one-bit bands a raster printer's page of w x h device units is
// printed in: bands of at most 699050 bytes, the last one the rest.
std::vector<int> PrintBandRows(int width, int height);

class CImgPView : public qui::CScrollView {
 public:
  CImgPView();

  CImgPDoc* GetDocument() const;

  void OnInitialUpdate() override;
  // Hints are masks of kHintBox, kHintFigure and kHintAtOnce; a box or figure hint
  // repaints the object's device rectangle grown by the line width, anything else the
  // whole view.
  void OnUpdate(qui::CView* sender, qui::LPARAM hint, const void* object) override;
  void OnDraw(qui::CDC* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  // Mouse messages go to the running command first (the right double click does not).
  void OnLButtonDown(unsigned flags, qui::CPoint point) override;
  void OnLButtonUp(unsigned flags, qui::CPoint point) override;
  void OnLButtonDblClk(unsigned flags, qui::CPoint point) override;
  void OnRButtonDown(unsigned flags, qui::CPoint point) override;
  void OnRButtonUp(unsigned flags, qui::CPoint point) override;
  void OnMouseMove(unsigned flags, qui::CPoint point) override;
  // The running command's cursor first, else the document's command cursor while a
  // command runs, else the standard one.
  bool OnSetCursor(qui::CWnd* wnd, unsigned hitTest) override;
  // The layer box and the prompts follow the active view; the running command is told.
  void OnActivateView(bool activate, qui::CView* activated, qui::CView* deactivated) override;

  // Fills the context for the device: on screen the page fitted to the client area
  // times the zoom and centred in the scroll area; on a printer the page within the
  // margins (or at its size) in the printer's own units per mm.
  void PrepareDrawContext(QuiDevice* device, CDrawContext* context);
  // 1, or 0 for a page below 2 device units or beyond the device range (message 50200).
  int UpdateScrollSizes();
  void ZoomBy(double factor);
  void ZoomToWindow(CDPoint c1, CDPoint c2);
  void SaveRestoreZoom(int restore);
  // Command 33754: the selected texts take the font and size chosen in the text edit
  // dialog, and a single one its string; their widths are measured again.
  void EditSelectedTexts();
  // Refits an edited text's width with the font selected into the context's device; a text
  // centred on a line along it (a dimension's value, a leader's shelf text) keeps its middle
  // there, any other its start.
  void RefitEditedText(CFigText* text, CDrawContext* context);
  // Command 33480: the document selects the raster pixels the client area shows.
  void SelectVisibleRaster();
  // Scrolls 32 units when p (client) is within 8 pixels of an edge and moves p along;
  // 0 when p is well inside.
  int AutoScroll(qui::CPoint* p);
  void ScrollBy(int dx, int dy);
  // Moves the mouse pointer to the client point p (its screen point into screen when
  // given). The one mouse move that then arrives at exactly p is not passed on: it is the
  // jump's, not the user's. On Wayland the pointer stays where it is, so commands keep
  // their own point and never read it back from the pointer.
  void SetCursorToClientPoint(qui::CPoint p, qui::CPoint* screen = nullptr);

  // Keeps the mouse pointer inside the page as far as it shows in the client area (the
  // toolkit cannot confine the pointer itself: moves outside are put back), until
  // ReleaseCursorClip.
  void ClipCursorToPage();
  void ReleaseCursorClip() { m_cursorClip = qui::CRect(); }
  const qui::CRect& CursorClip() const { return m_cursorClip; }

  // Client pixels, logical device units, world mm and raster pixels. A client rectangle
  // maps corner by corner (ClientRectToLogical).
  qui::CPoint ClientToLogical(qui::CPoint p) const;
  qui::CPoint LogicalToClient(qui::CPoint p) const;
  void ClientToWorld(qui::CPoint p, CDPoint* out);
  void WorldToClient(CDPoint p, qui::CPoint* out);
  void ClientToImage(qui::CPoint p, CDPoint* out);
  void WorldRectToClient(const CBBox& box, qui::CRect* out);
  double PixelsToWorld(int pixels);

  // The draw context prepared for the client area (no device attached).
  CDrawContext& Context();
  // context prepared for drawing through device on the client DC clientDc (scrolled).
  void PrepareClientContext(qui::CDC* clientDc, QuiDevice* device, CDrawContext* context);

  double m_zoom = 1.0;
  CDrawContext m_ctx;
  double m_centreX = 0.5, m_centreY = 0.5;
  double m_virtualW = 0.0, m_virtualH = 0.0;
  double m_savedZoom = 1.0, m_savedCentreX = 0.5, m_savedCentreY = 0.5;
  int m_wholePageVisible = 1;
  CBBox m_visibleBox;
  // The rectangle (client pixels) the last update hint repainted.
  qui::CRect m_lastUpdateRect;

 protected:
  bool OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) override;
  // One page: the print dialog shows pages 1 to 1.
  bool OnPreparePrinting(qui::CPrintInfo* info) override;
  void OnEndPrintPreview() override;

 private:
  qui::CRect m_cursorClip;  // client pixels; empty when the pointer is free
  bool jumped_ = false;     // the pointer was moved to jumpedTo_ (client)
  qui::CPoint jumpedTo_;
  bool printPrepared_ = false;  // the last print's dialog was answered with OK
  // Prints through the dialog (or directly); a print that was asked for and produced no
  // page is reported with the reason, on standard error as well.
  void PrintCommand(bool direct);
  void DrawDirect(QuiDevice* device);
  // A raster printer's page in one-bit bands of bounded size (the raster layers), then
  // the figures straight onto the printer; the direct path when no band can be had.
  void DrawBanded(QuiDevice* device);
  void ComputeVisibleBox(const CDrawContext& context);
  void NarrowToUpdate(CDrawContext* context);
  qui::CRect LogicalClientRect() const;
  void RepaintObject(qui::LPARAM hint, const void* object);
};

// 1 while a view paints: a paint that arrives meanwhile is left out.
int& DrawingInProgress();
// 1 from the print preview command until the preview ends.
int& PreviewActive();
// How many print commands could not print (the dialog was answered but no page came
// out); each was reported to the user.
int& PrintFailures();

}  // namespace quillarc
