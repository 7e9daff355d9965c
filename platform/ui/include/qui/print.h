// Printing: a printer's device context over a toolkit printer, a one-bit band context
// with the printer's measures, the print job record a view's printing steps pass along,
// and the print dialog (answered by a hook in tests).
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <memory>

#include "qui/dc.h"

class QPainter;
class QPrinter;

namespace qui {

// The program's printer: its choices (output, paper, resolution) last from one print
// job to the next.
QPrinter& AppPrinter();

// A raster printer's DC. Pages are drawn into an image at the printer's resolution, one
// bit a pixel when the printer prints in grey and 32 bits when it prints in colour, and
// go to the printer at EndPage in strips. The origin is the printable area's corner.
// (The page image is a base so that it exists before the DC that draws into it.)
struct PrinterPage {
  QImage page;
};
class CPrinterDC : private PrinterPage, public CDC {
 public:
  // printer is not owned and must outlive the DC.
  explicit CPrinterDC(QPrinter* printer);
  ~CPrinterDC() override;

  // False when the page image could not be had (then nothing can be drawn).
  bool IsValid() const;
  int GetTechnology() const override { return DT_RASPRINTER; }
  bool IsPrinting() const override { return true; }
  DeviceMeasures GetMeasures() const override { return measures_; }

  // The page drawn so far goes to the printer, and the image is cleared for the next.
  bool EndPage();
  // Ends the job (the file is complete); false when the printer failed.
  bool EndDoc();

 private:
  QPrinter* printer_;
  DeviceMeasures measures_;
  std::unique_ptr<QPainter> painter_;
  int pages_ = 0;
  bool failed_ = false;
};

// A memory DC over band (one bit a pixel) with the measures and technology of the
// printer it is drawn for, marked as printing.
class CBandDC : public CDC {
 public:
  CBandDC(QImage* band, const CDC& printer)
      : CDC(band), technology_(printer.GetTechnology()), measures_(printer.GetMeasures()) {}
  int GetTechnology() const override { return technology_; }
  bool IsPrinting() const override { return true; }
  DeviceMeasures GetMeasures() const override { return measures_; }

 private:
  int technology_;
  DeviceMeasures measures_;
};

// The record of one print job or preview.
struct CPrintInfo {
  QPrinter* m_printer = nullptr;
  bool m_bDirect = false;   // printed without the dialog
  bool m_bPreview = false;  // drawn for the preview
  bool m_bContinuePrinting = true;
  int m_minPage = 1, m_maxPage = 0xFFFF;
  int m_nCurPage = 1;
  void SetMinPage(int page) { m_minPage = page; }
  void SetMaxPage(int page) { m_maxPage = page; }
};

// Stands in for the print dialog (and the preview window) when set: it may set the
// printer up and answers true to print, false to cancel. Answers the previous hook.
using PrintDialogHook = std::function<bool(QPrinter* printer, CPrintInfo* info)>;
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);
// The print dialog (or the hook) for info's printer; true to go on.
bool RunPrintDialog(class CWnd* parent, CPrintInfo* info);
// Why nothing could be printed on the printer, in words (CP932): no printer is installed,
// or the named printer (or output file) could not be started.
std::string PrintFailureReason(const QPrinter& printer);
// The preview window of the printer's pages (or the hook); render draws the pages
// into the printer it is given.
void RunPrintPreview(class CWnd* parent, CPrintInfo* info, const std::function<void(QPrinter*)>& render);

}  // namespace qui
