// Property sheets: a modal dialog of tabbed pages with OK and Cancel. Each page is a
// dialog template shown inside the sheet; a page's window (and its OnInitDialog) is made
// only when the user first opens its tab, so pages never opened have no window.
#pragma once

#include <string>
#include <vector>

#include "qui/dialog.h"

namespace qui {

class CPropertyPage : public CDialog {
 public:
  using CDialog::CDialog;
  // The page's tab text: its template's caption.
  std::string GetCaption() const;
  // Makes the page's window inside parent from the template and runs OnInitDialog.
  bool CreatePage(QWidget* parent);
  // Applies the page's values; the sheet's own OnOK decides what the result means.
  virtual bool OnApply() { return true; }
  // The page becomes the shown page; it stops being shown (false keeps it shown).
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  // The sheet is cancelled (by its button, Escape or its close box): the page takes back
  // what it changed. A page never ends the sheet itself.
  void OnCancel() override {}
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(std::string caption) : caption_(std::move(caption)) {}
  // The sheet neither owns nor deletes its pages.
  void AddPage(CPropertyPage* page) { pages_.push_back(page); }
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const { return pages_[static_cast<std::size_t>(index)]; }
  // Shows page index, making its window when it has none: the shown page's OnKillActive
  // (which may refuse), then the new page's OnSetActive.
  void SetActivePage(int index);
  int GetActiveIndex() const;

  // Runs the sheet with the first page shown: IDOK or IDCANCEL (-1 without pages).
  int DoModal(CWnd* parent);
  void EndDialog(int result);

  virtual bool OnInitDialog() { return true; }
  // OK: the shown page is left, every page with a window is applied, then the sheet ends
  // with IDOK.
  virtual void OnOK();
  // Cancel: every page with a window is reset, then the sheet ends with IDCANCEL.
  virtual void OnCancel();

 private:
  void ResetPages();

  std::string caption_;
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
};

}  // namespace qui
