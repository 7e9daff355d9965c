/*
 * Supplies drawings with the default printer's resolution by registering a query with CMxBase; the
 * query reports false when there is no default printer or it isn't valid.
 */
#include "ombrel_qt/printer.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "ombrel/base.h"

namespace ombrel {

namespace {

bool DefaultPrinterResolution(double* x, double* y) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return false;
  QPrinter printer(info, QPrinter::HighResolution);
  *x = *y = printer.resolution();
  return printer.isValid();
}

}  // namespace

void kInstallPrinterQuery() { CMxBase::s_kSetPrinterQuery(&DefaultPrinterResolution); }

}  // namespace ombrel
