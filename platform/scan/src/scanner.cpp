/*
 * Drives SANE from session start to a bilevel page in memory, and writes such a page as TIFF
 * through libtiff. Control runs Open, Negotiate, Acquire, Close: Open starts the session if needed
 * and stores the device handle, Negotiate sets options through lookup helpers that find each
 * option by name, and Acquire reads the frame with whatever was set. The session flags are shared
 * by the process under one mutex, while a Scanner's atomics and its own mutex let Cancel reach a
 * running Acquire. The TIFF writer needs neither a session nor a device, just a filled page.
 */
#include "qscan/scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qscan {
namespace {

std::mutex g_sessionMutex;
// Records that a start was tried, while g_good holds its outcome; a failed sane_init is therefore
// remembered and not repeated until ShutdownKit clears both.
bool g_initialised = false;
bool g_good = false;

// Option lookup by name; re-read on every call since descriptors change after
// SANE_INFO_RELOAD_OPTIONS.
SANE_Int FindOption(SANE_Handle handle, const char* name, const SANE_Option_Descriptor** out) {
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included, which is why the search starts at 1.
  if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
    if (option && option->name && std::strcmp(option->name, name) == 0) {
      // An inactive option counts as absent, so the callers' index test covers both cases.
      if (!SANE_OPTION_IS_ACTIVE(option->cap)) return -1;
      *out = option;
      return i;
    }
  }
  return -1;
}

// Refuses a value missing from the option's string list before the device sees it, which is how
// Negotiate learns that it must try the next mode.
bool SetString(SANE_Handle handle, const char* name, const char* value) {
  const SANE_Option_Descriptor* option = nullptr;
  SANE_Int index = FindOption(handle, name, &option);
  if (index < 0 || option->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(option->cap)) return false;
  if (option->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    bool listed = false;
    for (const SANE_String_Const* s = option->constraint.string_list; s && *s; ++s)
      listed = listed || std::strcmp(*s, value) == 0;
    if (!listed) return false;
  }
  // SANE takes option->size as the length of the string buffer, so the buffer is at least that
  // long and zero-filled: "Gray" with size 32 is passed as 32 bytes, not 5.
  std::vector<char> buffer(std::max<std::size_t>(option->size, std::strlen(value) + 1), 0);
  std::memcpy(buffer.data(), value, std::strlen(value));
  SANE_Int info = 0;
  return sane_control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), &info) == SANE_STATUS_GOOD;
}

// Reads a single-word numeric option as a double (SANE_FIXED unfixed); false without it.
bool GetNumber(SANE_Handle handle, const char* name, double* value) {
  const SANE_Option_Descriptor* option = nullptr;
  SANE_Int index = FindOption(handle, name, &option);
  // The size test keeps out options holding several words, which would be written past the single
  // word below.
  if (index < 0 || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED) ||
      option->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
    return false;
  SANE_Word word = 0;
  if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD) return false;
  *value = option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
  return true;
}

// The option's range as doubles (a word list gives its smallest and largest entry).
bool RangeOf(const SANE_Option_Descriptor* option, double* low, double* high) {
  // SANE_FIXED keeps 16 fraction bits, so the word 19660800 stands for 300.0.
  auto unfix = [option](SANE_Word w) { return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
  if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
    *low = unfix(option->constraint.range->min);
    *high = unfix(option->constraint.range->max);
    return true;
  }
  // Entry 0 of a word list is its length and the values start at 1: {3, 75, 150, 300} gives low 75
  // and high 300.
  if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list[0] > 0) {
    *low = *high = unfix(option->constraint.word_list[1]);
    for (SANE_Int k = 2; k <= option->constraint.word_list[0]; ++k) {
      *low = std::min(*low, unfix(option->constraint.word_list[k]));
      *high = std::max(*high, unfix(option->constraint.word_list[k]));
    }
    return true;
  }
  return false;
}

// Sets a numeric option, as SANE_TYPE_INT or SANE_FIXED following its type; a word list
// takes its entry nearest to the value.
bool SetNumber(SANE_Handle handle, const char* name, double value) {
  const SANE_Option_Descriptor* option = nullptr;
  SANE_Int index = FindOption(handle, name, &option);
  if (index < 0 || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED) ||
      !SANE_OPTION_IS_SETTABLE(option->cap))
    return false;
  double low = 0, high = 0;
  if (RangeOf(option, &low, &high)) value = std::clamp(value, low, high);
  if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = option->constraint.word_list;
    // A negative bestDistance means no entry has been looked at yet. The strict comparison keeps
    // the earlier entry on a tie: 250 against 200 and 300, in that order, picks 200.
    double best = value, bestDistance = -1;
    for (SANE_Int k = 1; k <= list[0]; ++k) {
      double entry = option->type == SANE_TYPE_FIXED ? SANE_UNFIX(list[k]) : list[k];
      if (bestDistance < 0 || std::fabs(entry - value) < bestDistance) {
        best = entry;
        bestDistance = std::fabs(entry - value);
      }
    }
    value = best;
  }
  SANE_Word word = option->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
  SANE_Int info = 0;
  return sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &word, &info) == SANE_STATUS_GOOD;
}

// The whole bed: each corner option at the end of its range.
void SelectWholeBed(SANE_Handle handle) {
  // The order matters: the loop sends the first two, the top-left corner, to their low end and the
  // last two to their high end. With ranges of 0 to 200 the area becomes 0,0 to 200,200.
  const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
  for (int i = 0; i < 4; ++i) {
    const SANE_Option_Descriptor* option = nullptr;
    if (FindOption(handle, names[i], &option) < 0) continue;
    double low = 0, high = 0;
    if (RangeOf(option, &low, &high)) SetNumber(handle, names[i], i < 2 ? low : high);
  }
}

}  // namespace

bool KitAvailable() {
  std::lock_guard<std::mutex> lock(g_sessionMutex);
  if (!g_initialised) {
    SANE_Int version = 0;
    g_good = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    g_initialised = true;
  }
  return g_good;
}

bool KitFailed() {
  std::lock_guard<std::mutex> lock(g_sessionMutex);
  return g_initialised && !g_good;
}

void ShutdownKit() {
  std::lock_guard<std::mutex> lock(g_sessionMutex);
  // sane_exit pairs with a successful sane_init, so a failed start just has its flags cleared.
  // Scanners must be closed before this, because sane_exit ends their handles too.
  if (g_initialised && g_good) sane_exit();
  g_initialised = g_good = false;
}

std::vector<Device> ListDevices() {
  std::vector<Device> devices;
  if (!KitAvailable()) return devices;
  const SANE_Device** list = nullptr;
  // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE and lasts
  // only until the next such call or sane_exit, so its strings are copied.
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return devices;
  for (int i = 0; list[i]; ++i) {
    devices.push_back({list[i]->name ? list[i]->name : "", list[i]->vendor ? list[i]->vendor : "",
                       list[i]->model ? list[i]->model : ""});
  }
  return devices;
}

Scanner::~Scanner() { Close(); }

ScanStatus Scanner::Open(const std::string& name) {
  Close();
  // Asked separately because ListDevices returns an empty list both without a session and without
  // a device, and the two have different results.
  if (!KitAvailable()) return ScanStatus::kNoKit;
  const std::vector<Device> devices = ListDevices();
  if (devices.empty()) return ScanStatus::kNoSource;
  // A stored name that is gone opens the first device instead.
  const bool listed = std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.name == name; });
  SANE_Handle handle = nullptr;
  // To sane_open an empty name means the first available device.
  if (sane_open(listed ? name.c_str() : "", &handle) != SANE_STATUS_GOOD || !handle) return ScanStatus::kNoSource;
  handle_ = handle;
  defaultResolution_ = 0;
  GetNumber(handle, SANE_NAME_SCAN_RESOLUTION, &defaultResolution_);
  return ScanStatus::kDone;
}

// The mode is set before depth, resolution and area, since setting it can change which other
// options are active and what they accept.
ScanStatus Scanner::Negotiate(double dpi) {
  if (!handle_) return ScanStatus::kNoSource;
  SANE_Handle handle = handle_;
  if (!SetString(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART)) {
    // Gray at depth 1 is lineart on devices without a lineart mode.
    if (!SetString(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY) ||
        !SetNumber(handle, SANE_NAME_BIT_DEPTH, 1))
      return ScanStatus::kNoPixelType;
    double depth = 0;
    // Read back because SetNumber succeeds with the nearest permitted value: where the depths are
    // 8 and 16, asking for 1 sets 8, and only this test notices.
    if (!GetNumber(handle, SANE_NAME_BIT_DEPTH, &depth) || depth != 1) return ScanStatus::kNoPixelType;
  }
  if (dpi > 0) SetNumber(handle, SANE_NAME_SCAN_RESOLUTION, dpi);
  SelectWholeBed(handle);
  return ScanStatus::kDone;
}

ScanStatus Scanner::Acquire(ScannedPage* page, const std::function<void(long long, long long)>& progress) {
  *page = ScannedPage{};
  error_.clear();
  if (!handle_) return ScanStatus::kNoSource;
  SANE_Handle handle = handle_;
  // Cleared before reading_ is raised: a Cancel left from an earlier page is forgotten, while one
  // arriving between the two lines stays set and is seen in the read loop.
  cancelled_ = false;
  reading_ = true;
  // Lowers reading_ on every way out of Acquire, after which Cancel no longer calls the device.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{reading_};
  auto cancelDevice = [&] {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    sane_cancel(handle);
  };
  // A user's cancel outranks the status, since a stopped read may come back as another error;
  // error_ then stays empty.
  auto fail = [&](SANE_Status status) {
    cancelDevice();
    *page = ScannedPage{};
    if (status == SANE_STATUS_CANCELLED || cancelled_) return ScanStatus::kCancelled;
    error_ = sane_strstatus(status);
    return ScanStatus::kFailed;
  };
  // Devices refuse option access while they scan: the resolution is read just before.
  double dpi = 0;
  GetNumber(handle, SANE_NAME_SCAN_RESOLUTION, &dpi);
  SANE_Status status = sane_start(handle);
  if (status != SANE_STATUS_GOOD) return fail(status);
  SANE_Parameters parameters{};
  // Asked after sane_start, because before it SANE promises only an estimate.
  status = sane_get_parameters(handle, &parameters);
  if (status != SANE_STATUS_GOOD) return fail(status);
  if (parameters.format != SANE_FRAME_GRAY || parameters.depth != 1 || parameters.bytes_per_line <= 0 ||
      parameters.pixels_per_line <= 0) {
    cancelDevice();
    error_ = "the device did not deliver a bilevel page";
    return ScanStatus::kNoPixelType;
  }
  const long long rowBytes = parameters.bytes_per_line;
  // SANE reports -1 lines when the height is unknown; expected is then 0, which turns off the
  // reservation and the trimming below.
  const long long expected = parameters.lines > 0 ? rowBytes * parameters.lines : 0;
  std::vector<std::uint8_t> data;
  if (expected > 0) data.reserve(static_cast<std::size_t>(expected));
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    if (cancelled_) return fail(SANE_STATUS_CANCELLED);
    SANE_Int length = 0;
    status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return fail(status);
    // A read may return fewer bytes than asked for and end in mid-row, so bytes are simply
    // appended and rows counted at the end.
    data.insert(data.end(), buffer.begin(), buffer.begin() + length);
    if (expected > 0 && static_cast<long long>(data.size()) > expected) data.resize(static_cast<std::size_t>(expected));
    if (progress) progress(static_cast<long long>(data.size()), expected);
  }
  // The page is complete once the frame has ended; a device may scan more frames (an
  // automatic feeder), which this single-page acquisition does not want.
  cancelDevice();
  // A cancel that came during the last read still discards the page, even though the frame ended
  // normally.
  if (cancelled_) return fail(SANE_STATUS_CANCELLED);
  // Height comes from the bytes received, not from the announced lines, and an incomplete last row
  // is dropped: 1050 bytes at 100 a row make 10 rows and 1000 bytes.
  const long long rows = static_cast<long long>(data.size()) / rowBytes;
  if (rows <= 0) {
    error_ = "the device delivered no rows";
    return ScanStatus::kFailed;
  }
  data.resize(static_cast<std::size_t>(rows * rowBytes));
  page->width = parameters.pixels_per_line;
  page->height = static_cast<int>(rows);
  page->bytesPerLine = static_cast<int>(rowBytes);
  page->dpi = dpi;
  page->rows = std::move(data);
  return ScanStatus::kDone;
}

void Scanner::Cancel() {
  // Set before waiting for the mutex, so that Acquire sees the request as soon as its read
  // returns, whichever thread gets to sane_cancel first.
  cancelled_ = true;
  std::lock_guard<std::mutex> lock(cancelMutex_);
  if (handle_ && reading_) sane_cancel(static_cast<SANE_Handle>(handle_));
}

void Scanner::Close() {
  if (handle_) sane_close(static_cast<SANE_Handle>(handle_));
  handle_ = nullptr;
}

bool WriteBilevelTiff(const std::string& path, const ScannedPage& page, double dpi) {
  // These tests keep the row copy below inside page.rows. A width of 1001 needs 126 bytes a row,
  // as 125 hold only 1000 pixels.
  if (page.width <= 0 || page.height <= 0 || page.bytesPerLine * 8 < page.width ||
      page.rows.size() < static_cast<std::size_t>(page.bytesPerLine) * page.height)
    return false;
  // libtiff's handlers are process-wide: they are silenced for this write and the previous ones
  // put back afterwards.
  TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr);
  TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
  bool ok = false;
  if (TIFF* tif = TIFFOpen(path.c_str(), "w")) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    // The packed row length may be less than bytesPerLine, whose padding is left out. At width
    // 1001 it is 126 bytes, and the mask 0x80 keeps the one pixel in the last byte.
    const tmsize_t rowBytes = (page.width + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    ok = true;
    for (int y = 0; ok && y < page.height; ++y) {
      std::memcpy(row.data(), page.rows.data() + static_cast<std::size_t>(y) * page.bytesPerLine, row.size());
      // Bits beyond the width are white.
      if (page.width % 8) row.back() &= static_cast<std::uint8_t>(0xFF << (8 - page.width % 8));
      ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // Written explicitly because TIFFClose returns nothing, so a failure there would go unnoticed.
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace qscan
