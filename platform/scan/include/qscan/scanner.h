// The scanning kit over SANE: the device list, one device opened for a page, the page
// negotiated as bilevel (mode "Lineart", or "Gray" at depth 1 where a device has no
// lineart mode) over the whole bed at a resolution asked for, and the page read into
// memory, rows top-down, most significant bit first, 1 = black.
//
// The SANE session starts once, when a scanning command first needs it (KitAvailable),
// and ends with ShutdownKit. Devices are only probed when asked (ListDevices, Open).
// One Scanner is used by one thread at a time, except Cancel, which any thread may call
// while Acquire runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qscan {

// True when sane_init answered SANE_STATUS_GOOD (called once, on the first call).
bool KitAvailable();
// True only when a session was tried and sane_init failed; never starts one (for menu
// states, which must not load SANE's backends).
bool KitFailed();
// Ends the SANE session when one was started (sane_exit); the next KitAvailable starts a
// new one.
void ShutdownKit();

struct Device {
  std::string name;  // what Scanner::Open takes
  std::string vendor;
  std::string model;
};
// The devices SANE finds (local and network); empty without the kit or a device.
std::vector<Device> ListDevices();

enum class ScanStatus {
  kDone,
  kNoKit,        // sane_init failed
  kNoSource,     // no device, or the device could not be opened
  kNoPixelType,  // the device offers no bilevel mode
  kCancelled,    // Cancel was called, or the device reported SANE_STATUS_CANCELLED
  kFailed,       // any other device error; the message is in Scanner::LastError
};

// A page as read: width x height pixels, bytesPerLine bytes a row, 1 = black.
struct ScannedPage {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  double dpi = 0;
  std::vector<std::uint8_t> rows;
};

class Scanner {
 public:
  Scanner() = default;
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Opens the named device; a name that is empty or no longer listed opens SANE's first
  // device. kNoKit, kNoSource or kDone.
  ScanStatus Open(const std::string& name);
  // The device's resolution in dpi as it was just after Open (0 when it has none).
  double DefaultResolution() const { return defaultResolution_; }
  // Bilevel mode, the resolution (dpi > 0; clamped to the device's range, else the
  // device's own), the whole bed. kNoPixelType when no bilevel mode can be set.
  ScanStatus Negotiate(double dpi);
  // Scans one page into `page`. `progress` (may be empty) is called on the reading thread
  // with the bytes read and the bytes expected (0 when unknown: hand scanners). The page is
  // left empty unless kDone.
  ScanStatus Acquire(ScannedPage* page, const std::function<void(long long done, long long total)>& progress);
  // Asks a running Acquire to stop (sane_cancel); safe from any thread.
  void Cancel();
  // Closes the device (sane_close); done by the destructor as well.
  void Close();
  const std::string& LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  double defaultResolution_ = 0;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> reading_{false};
  // The device's cancel waits for its reader to end; two at once (Cancel on one thread while
  // Acquire cancels on its own after a read was stopped) would both wait for that one reader.
  std::mutex cancelMutex_;
  std::string error_;
};

// Writes the page as a one-page bilevel TIFF (CCITT G4, MinIsWhite) at dpi in x and y.
// False, with nothing left behind at path, when it cannot be written.
bool WriteBilevelTiff(const std::string& path, const ScannedPage& page, double dpi);

}  // namespace qscan
