// The new-page dialogs: a new drawing's resolution and paper (366) and a scanned page's
// resolution (378). Paper codes are 0..11 (A5..A0, B5..B0) and 12 for a free size;
// orientation 0 portrait, 1 landscape, -1 neither.
#pragma once

#include "app/dialogs.h"
#include "dlgoptions.h"

namespace quillarc {

struct NewPageValues;

// The paper radio buttons (3001..3012, 3071 for the free size), the orientation pair
// (3013 portrait, 3014 landscape) and the free size's first (3072) and second (3073)
// values, shared by the dialogs that choose a paper.
class CPaperDialog : public COptionDialog {
 public:
  using COptionDialog::COptionDialog;
  bool OnInitDialog() override;

  int m_paper = -1;
  int m_orientation = -1;
  double m_freeSecond = 210.0, m_freeFirst = 297.0;

 protected:
  // Reads the paper, orientation and free size; false (message shown) on a bad number.
  bool ExchangePaper();
  // The page's width and height in the display unit for the chosen paper and orientation;
  // the paper table's sizes cut to whole numbers in inches and pixels, or in every unit
  // with wholeNumbers.
  void PageSize(double* width, double* height, bool wholeNumbers = false) const;
  // A paper button was chosen: the free-size edits follow it.
  virtual void OnPaper(int code);
  // The margins leave some of the page (PageSize) across and down; otherwise message
  // 50023 or 50024 and false.
  bool MarginsFit(double left, double right, double top, double bottom, bool wholeNumbers) const;
  // Reads one free-size value; any number unless a dialog limits it.
  virtual bool ReadFree(unsigned id, double* out) const { return ReadNumber(id, -1e300, 1e300, out); }
};

class CDlgNewDoc : public CPaperDialog {
 public:
  CDlgNewDoc() : CPaperDialog(366) {}
  bool OnInitDialog() override;

  double m_resolution = 200.0;
  double m_marginBottom = 0, m_marginLeft = 0, m_marginRight = 0, m_marginTop = 0;

 private:
  // Resolution 30..2000 and the paper; then the margins must fit the page (50023, 50024).
  bool Exchange() override;
};

class CDlgNewScan : public COptionDialog {
 public:
  CDlgNewScan() : COptionDialog(378) {}
  bool OnInitDialog() override;

  double m_resolution = 200.0;

 private:
  bool Exchange() override;
};

// Runs the dialogs over the main window: the new-document step's and the scan command's
// questions (false when cancelled).
bool RunNewDocumentDialog(NewPageValues* values);
bool RunNewScanDialog(double* resolution);

}  // namespace quillarc
