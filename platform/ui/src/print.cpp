/*
 * Prints by drawing each page into an image and copying that image to the printer. CPrinterDC is a
 * device context over the page image; EndPage sends the image out and whitens it for the next
 * page, and EndDoc closes the job. The dialog functions let the user set up or preview the job,
 * unless a hook stands in for them. PrintFailureReason turns the state of a printer into a message
 * for the user.
 */
#include "qui/print.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "qui/text.h"
#include "qui/wnd.h"

namespace qui {

namespace {

// Rows of the page image handed to the printer at a time, so that the printer's
// conversion of a large one-bit page never needs the whole page in 32 bits.
constexpr int kStripRows = 256;

PrintDialogHook& DialogHook() {
  static PrintDialogHook hook;
  return hook;
}

// The sizes describe the printable area, in device pixels and in whole millimetres. The physical
// offsets are the distance from the paper's edge to that area, which is why both rectangles are
// taken at the same resolution.
DeviceMeasures MeasuresOf(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const int resolution = printer.resolution();
  const QRect paint = layout.paintRectPixels(resolution), full = layout.fullRectPixels(resolution);
  const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
  DeviceMeasures m;
  m.horzRes = paint.width();
  m.vertRes = paint.height();
  m.horzSizeMm = static_cast<int>(std::lround(paintMm.width()));
  m.vertSizeMm = static_cast<int>(std::lround(paintMm.height()));
  m.physicalOffsetX = paint.left() - full.left();
  m.physicalOffsetY = paint.top() - full.top();
  return m;
}

// A null image marks a page that cannot be drawn on, and IsValid and EndPage test for it. Without
// colour the page takes one bit per pixel, with index 0 black and index 1 white, so filling with 1
// gives white paper.
QImage BlankPage(const QPrinter& printer, const DeviceMeasures& m) {
  if (m.horzRes <= 0 || m.vertRes <= 0) return QImage();
  if (printer.colorMode() == QPrinter::Color) {
    QImage page(m.horzRes, m.vertRes, QImage::Format_RGB32);
    if (!page.isNull()) page.fill(0xFFFFFFFFu);
    return page;
  }
  QImage page(m.horzRes, m.vertRes, QImage::Format_Mono);
  if (page.isNull()) return page;
  page.setColorTable({0xFF000000u, 0xFFFFFFFFu});
  page.fill(1);
  return page;
}

}  // namespace

QPrinter& AppPrinter() {
  static QPrinter printer(QPrinter::PrinterResolution);
  return printer;
}

// PrinterPage is a base listed before CDC so that the image exists when CDC receives its address.
// The printer is kept as a plain pointer and must outlive this object, because the destructor may
// still end the job on it.
CPrinterDC::CPrinterDC(QPrinter* printer)
    : PrinterPage{BlankPage(*printer, MeasuresOf(*printer))},
      CDC(&page),
      printer_(printer),
      measures_(MeasuresOf(*printer)) {}

CPrinterDC::~CPrinterDC() { EndDoc(); }

bool CPrinterDC::IsValid() const { return !page.isNull(); }

// The painter starts with the first finished page, so a document without pages never opens a job.
// Later calls ask for a new sheet before drawing. A failure is remembered, and every later call
// then returns false at once.
bool CPrinterDC::EndPage() {
  if (failed_ || page.isNull()) return false;
  if (!painter_) {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_)) {
      painter_.reset();
      failed_ = true;
      return false;
    }
  } else if (!printer_->newPage()) {
    failed_ = true;
    return false;
  }
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // A page of 600 rows goes out as strips of 256, 256 and 88 rows; std::min shortens the last one.
  for (int y = 0; y < page.height(); y += kStripRows)
    painter_->drawImage(QPoint(0, y), page, QRect(0, y, page.width(), std::min(kStripRows, page.height() - y)));
  // The fill value depends on the format: 1 is the white index of the one-bit page, while a colour
  // page needs the full white pixel.
  if (page.format() == QImage::Format_Mono)
    page.fill(1);
  else
    page.fill(0xFFFFFFFFu);
  ++pages_;
  return true;
}

// May be called again, as the destructor does: without a painter it only repeats the verdict.
// Success needs at least one page sent and no failure.
bool CPrinterDC::EndDoc() {
  if (painter_) {
    if (!painter_->end()) failed_ = true;
    painter_.reset();
  }
  return !failed_ && pages_ > 0;
}

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) { return std::exchange(DialogHook(), std::move(hook)); }

// Checks the PDF output first, because a file name that was set is the most exact reason to give,
// even when no printer is installed.
std::string PrintFailureReason(const QPrinter& printer) {
  // Without printers the toolkit falls back to a file output of no name: what is missing
  // is the printer, not a file.
  const bool noPrinter = QPrinterInfo::availablePrinters().isEmpty();
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    if (!printer.outputFileName().isEmpty()) return FromQt(printer.outputFileName()) + " に書き込むことができません。";
    if (noPrinter) return "ﾌﾟﾘﾝﾀがｲﾝｽﾄｰﾙされていません。";
    return "印刷先のﾌｧｲﾙ名が指定されていません。";
  }
  if (noPrinter) return "ﾌﾟﾘﾝﾀがｲﾝｽﾄｰﾙされていません。";
  return "ﾌﾟﾘﾝﾀ " + FromQt(printer.printerName()) + " に印刷できません。";
}

bool RunPrintDialog(CWnd* parent, CPrintInfo* info) {
  if (DialogHook()) return DialogHook()(info->m_printer, info);
  QPrintDialog dialog(info->m_printer, parent ? parent->GetWidget() : nullptr);
  dialog.setMinMax(info->m_minPage, info->m_maxPage);
  return ExecModal(&dialog) == QDialog::Accepted;
}

// With a hook, render runs once if the hook accepts. The preview dialog instead calls it whenever
// it needs the pages, which can be several times, so render must be repeatable.
void RunPrintPreview(CWnd* parent, CPrintInfo* info, const std::function<void(QPrinter*)>& render) {
  if (DialogHook()) {
    if (DialogHook()(info->m_printer, info)) render(info->m_printer);
    return;
  }
  QPrintPreviewDialog dialog(info->m_printer, parent ? parent->GetWidget() : nullptr);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, render);
  ExecModal(&dialog);
}

}  // namespace qui
