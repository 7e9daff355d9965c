// Documents, views and the document template that joins a document class, a child
// frame class and a view class. A document owns its frames (and through them its
// views); the template owns its documents.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qui/dc.h"
#include "qui/wnd.h"

class QScrollBar;

namespace qui {

class CDocument;
class CFrameWnd;
class CMDIChildWnd;
class CMDIFrameWnd;
class CMultiDocTemplate;
struct CPrintInfo;

class CView : public CWnd {
 public:
  CDocument* GetDocument() const { return document_; }
  CFrameWnd* GetParentFrame() const { return frame_; }
  // Creates the view's window inside the frame and joins it to the document.
  virtual bool Create(CFrameWnd* frame, CDocument* document);

  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // hint and object as UpdateAllViews passed them.
  virtual void OnUpdate(CView* sender, LPARAM hint, const void* object) {
    (void)sender;
    (void)hint;
    (void)object;
    Invalidate();
  }
  virtual void OnPrepareDC(CDC* dc) { (void)dc; }
  virtual void OnDraw(CDC* dc) { (void)dc; }
  virtual void OnActivateView(bool activate, CView* activated, CView* deactivated) {
    (void)activate;
    (void)activated;
    (void)deactivated;
  }
  void OnPaint() override;
  // The view's own table, then its document.
  bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

  // Prints the view on the program's printer (AppPrinter): through the print dialog, or
  // at once when direct; false when cancelled or the printer failed.
  bool OnFilePrint(bool direct);
  // Shows the pages in the preview window; OnEndPrintPreview follows.
  void OnFilePrintPreview();

 protected:
  // The printing steps of a job: prepare (the dialog), begin, each page prepared and
  // printed, end.
  virtual bool OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
  // The print dialog unless printing directly or previewing.
  bool DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) {
    (void)dc;
    (void)info;
  }
  virtual void OnPrint(CDC* dc, CPrintInfo* info) {
    (void)info;
    OnDraw(dc);
  }
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) {
    (void)dc;
    (void)info;
  }
  virtual void OnEndPrintPreview() {}

  // Command handling of this class only (the route adds the document).
  virtual bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
  }

 private:
  bool PrintPages(CPrintInfo* info);
  CDocument* document_ = nullptr;
  CFrameWnd* frame_ = nullptr;
};

// A view over a logical page larger than the window: scroll bars at the right and the
// bottom, the scroll position applied to the DC's viewport origin.
class CScrollView : public CView {
 public:
  bool Create(CFrameWnd* frame, CDocument* document) override;
  void SetScrollSizes(CSize total, CSize page = {}, CSize line = {});
  CSize GetTotalSize() const { return total_; }
  CPoint GetScrollPosition() const;
  void ScrollToPosition(CPoint position);
  // On screen the scroll position moves the viewport; a printer's DC is left as it is.
  void OnPrepareDC(CDC* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  // The client area less the scroll bars.
  CRect GetViewRect() const;
  // The wheel scrolls three lines a notch, along (or, turned sideways, across) the page,
  // within the scroll range; with Ctrl or Shift held it is left to others.
  bool OnMouseWheel(unsigned flags, int dx, int dy, CPoint point) override;

 private:
  void LayoutBars();
  CSize total_, page_, line_;
  QScrollBar* horizontal_ = nullptr;
  QScrollBar* vertical_ = nullptr;
};

class CDocument : public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;

  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return path_; }
  virtual void SetPathName(const std::string& path, bool addToMru = true);
  CMultiDocTemplate* GetDocTemplate() const { return template_; }

  virtual int IsModified() { return modified_; }
  virtual void SetModifiedFlag(int modified = 1) { modified_ = modified; }

  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const char* path);
  virtual bool OnSaveDocument(const char* path);
  // Closes every frame of the document and deletes it once control is back in the loop.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // When modified: "save changes?" (yes saves, no discards, cancel keeps the document);
  // true when the document may close.
  virtual bool SaveModified();
  virtual bool DoFileSave();
  // Saves under path (asking for a name when empty); false when not saved.
  virtual bool DoSave(const std::string& path);
  // Whether the frame may close: asks to save when it is the document's last frame.
  virtual bool CanCloseFrame(CFrameWnd* frame);

  void UpdateAllViews(CView* sender, LPARAM hint = 0, const void* object = nullptr);
  const std::vector<CView*>& Views() const { return views_; }
  const std::vector<std::unique_ptr<CFrameWnd>>& Frames() const { return frames_; }
  void AddView(CView* view);
  void RemoveView(CView* view);

  // Own table (the route: document, then its template).
  bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

 protected:
  virtual bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
  }

 private:
  friend class CMultiDocTemplate;
  std::string title_, path_;
  int modified_ = 0;
  CMultiDocTemplate* template_ = nullptr;
  std::vector<CView*> views_;
  std::vector<std::unique_ptr<CFrameWnd>> frames_;
  bool closing_ = false;
};

// Joins a document class, a child frame class and a view class, by factories.
class CMultiDocTemplate : public CCmdTarget {
 public:
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>()>;
  using ViewFactory = std::function<std::unique_ptr<CView>()>;

  // resourceId names the document string (seven parts split by '\n') and the menu
  // shown while one of its documents is active.
  CMultiDocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
  ~CMultiDocTemplate() override;

  unsigned ResourceId() const { return resourceId_; }
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  std::string GetDocString(DocStringIndex index) const;

  // New document (path null) or a file: a document, its frame and view; null when the
  // document refused (then nothing is left behind).
  CDocument* OpenDocumentFile(const char* path, bool makeVisible = true);
  // A frame with a view of the document inside the main frame.
  CMDIChildWnd* CreateNewFrame(CDocument* document);
  bool SaveAllModified();
  void CloseAllDocuments();
  std::vector<CDocument*> Documents() const;
  size_t DocumentCount() const { return documents_.size(); }

 private:
  friend class CDocument;
  void RemoveDocument(CDocument* document);  // deletes it once control is back in the loop

  unsigned resourceId_;
  DocumentFactory makeDocument_;
  FrameFactory makeFrame_;
  ViewFactory makeView_;
  std::vector<std::unique_ptr<CDocument>> documents_;
  int untitledCount_ = 0;
};

}  // namespace qui
