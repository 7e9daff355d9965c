// Scanning a page into a new document: the paper a scanned page gets, and the dialog that
// confirms the resolution the page is written with.
#pragma once

#include <string>

namespace quillarc {

// The paper code of a page of width x height mm: the first of B5..B0 (codes 6..11) larger
// in both dimensions (strictly), replaced by the first such of A5..A0 (0..5) when its
// surplus area is smaller; 12 (custom) when none holds the page.
int ScanPaperCode(int width, int height);

// The new scan dialog: shows the scanned resolution and gives the one to use; false
// cancels the scan. The default accepts the scanned resolution as it is.
using NewScanDialog = bool (*)(double* resolution);
void SetNewScanDialog(NewScanDialog dialog);

// The message for a scan that could not be made: what failed and, on a line of its
// own, why, in the user's words. `what` is the scanning kit's step that failed; `kitText`
// is the kit's own (English) report of a failed page, empty for the other steps.
enum class ScanFailure { kNoKit, kNoDevice, kDeviceNotOpened, kNoBilevelMode, kPageFailed };
std::string ScanFailureMessage(ScanFailure what, const std::string& kitText = {});

// The profile place of the device the source selection chose.
inline constexpr const char* kScanSection = "Scan";
inline constexpr const char* kScanDeviceKey = "Device";
// The temporary raster of a scan, in the temporary folder.
inline constexpr const char* kScanFileName = "_S_C_A_N.tif";

}  // namespace quillarc
