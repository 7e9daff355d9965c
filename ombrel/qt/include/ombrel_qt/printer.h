// The printer's resolution for Ombrel's drawings, from the toolkit's default printer.
#pragma once

namespace ombrel {

// Installs the query that drawings ask, once, for the printer's pixels per inch (0.0
// when the system has no default printer).
void kInstallPrinterQuery();

}  // namespace ombrel
