// Dialogs built from templates. A template lists each control's id, kind, text, style
// and rectangle in dialog units; the dialog turns them into toolkit controls that
// carry their ids. Owner-drawn buttons draw through the dialog's OnDrawItem into their
// own pixel buffer.
#pragma once

#include <memory>
#include <vector>

#include "qui/dc.h"
#include "qui/resources.h"
#include "qui/wnd.h"

class QDialog;
class QProgressDialog;

namespace qui {

// Pixels of dialog units for a template's font.
CSize DialogUnitsToPixels(const DialogTemplate& dialogTemplate, int cx, int cy);
QFont DialogFont(const DialogTemplate& dialogTemplate);

class CDialog;

// Creates the template's controls as children of parent (ownerDraw receives the
// owner-drawn ones). Returns false when the template is missing.
bool BuildDialogControls(QWidget* parent, const DialogTemplate& dialogTemplate, CDialog* owner);

class CDialog : public CWnd {
 public:
  explicit CDialog(unsigned templateId) : templateId_(templateId) {}
  ~CDialog() override;
  unsigned TemplateId() const { return templateId_; }

  // Modeless: creates the window (parent may be null for a top-level window).
  bool Create(CWnd* parent);
  // Modal: runs the dialog's own loop; IDOK or IDCANCEL.
  int DoModal(CWnd* parent);
  void EndDialog(int result);
  void CenterWindow();

  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }
  // The close box cancels, as the Cancel button does.
  void OnClose() override;
  // An owner-drawn control with id asks for its picture; dc draws into it.
  virtual void OnDrawItem(unsigned id, CDC* dc, const CRect& rect) {
    (void)id;
    (void)dc;
    (void)rect;
  }

 private:
  bool Make(CWnd* parent);

  unsigned templateId_;
  std::vector<std::unique_ptr<CWnd>> ownerDrawn_;
  friend bool BuildDialogControls(QWidget*, const DialogTemplate&, CDialog*);
};

// Data exchange of a number field (an edit control): the field's text read as a number
// within [lo, hi] (an integer when asked); otherwise the range message, the focus back on
// the field with its text selected, and false.
bool ReadNumberField(const CWnd* dialog, unsigned id, double lo, double hi, bool integer, double* out);
// Writes value into the field with round-trip precision ("%.15g").
void SetNumberField(const CWnd* dialog, unsigned id, double value);

// Shows a progress dialog for work that holds the thread: application-modal, up at once at
// 0, and left open at its end for its owner to close; the events are run so that it is seen.
void ShowWorkProgress(QProgressDialog& dialog);

}  // namespace qui
