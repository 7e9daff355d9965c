// The application's own commands besides the file commands: scanning and the scanner's
// selection.
#include "app/app.h"
#include "qscan/scanner.h"

namespace quillarc {
namespace {

constexpr unsigned kScanCommand = 33304;
constexpr unsigned kScanSourceCommand = 33305;

}  // namespace

bool CImgPApp::OnAppCommand(unsigned id, qui::CCmdUI* ui) {
  switch (id) {
    case kScanCommand:
    case kScanSourceCommand:
      // Availability starts the SANE session; devices are probed only by the commands.
      if (ui)
        ui->Enable(qscan::KitAvailable());
      else if (id == kScanCommand)
        OnScan();
      else
        OnSelectScanSource();
      return true;
    default: return false;
  }
}

}  // namespace quillarc
