// The raster kit's file layer: format numbers, status codes, the file context and the row
// decoder and encoder that read and write raster files one row at a time.
//
// Format numbers (one table for the whole system; 0 asks the kit to recognise the file):
//   3  native raster format, version 0 (run records)       ".rnl"
//   4  native raster format, version 1 (CCITT T.4 1-D)     ".g3"
//   5  native raster format, version 2 (CCITT T.6)         ".g4"
//   6  CALS type 1 (CCITT T.6)                             ".cg4"
//   10 TIFF, bilevel (read: any compression, strips or tiles, any page; written: G4)
//   20 PCX, one bit per pixel                              ".pcx"
//   7 ".rlc", 13 ".dsi", 25 ".img", 31 ".cit", 32 ".c4", 33 ".b4", 34 ".mmr": vendor formats
//      without a public description; they answer RAST_UNKNOWN_FORMAT (-2). So do the
//      remaining numbers up to 34.
//
// Statuses are 0 or the negative codes below. The context keeps the first error and the
// first warning it meets; a warning does not stop reading or writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rastkit/bitrows.h"

namespace rastkit {

enum RastFileStatus : int {
  RAST_FILE_OK = 0,
  RAST_EOP = -1,               // "EOP in input data"
  RAST_UNKNOWN_FORMAT = -2,    // "unknown raster format type"
  RAST_NO_MEMORY = -3,         // "out of memory"
  RAST_STREAM_IO = -8,         // "Stream I/O error"
  RAST_BAD_HEADER = -11,       // "bad header data"
  RAST_BAD_DATA = -12,         // "undecipherable or illegal raster data"
  RAST_BAD_COLUMNS = -14,      // "too many or too few columns"
  RAST_BAD_ROWS = -15,         // "too many or too few rows"
  RAST_NOT_IMPLEMENTED = -16,  // "read or write function not implemented"
  RAST_INTERNAL = -18,         // "internal or debugging error"
};

// The text of a status from the kit's error table ("" for 0, "unknown error" otherwise).
const char* RastFileStatusText(int status);

enum RastFileFormat : int {
  RAST_FORMAT_DETECT = 0,
  RAST_FORMAT_NATIVE_RUNS = 3,
  RAST_FORMAT_NATIVE_G3 = 4,
  RAST_FORMAT_NATIVE_G4 = 5,
  RAST_FORMAT_CALS = 6,
  RAST_FORMAT_RLC = 7,
  RAST_FORMAT_TIFF = 10,
  RAST_FORMAT_DSI = 13,
  RAST_FORMAT_PCX = 20,
  RAST_FORMAT_IMG = 25,
  RAST_FORMAT_CIT = 31,
  RAST_FORMAT_C4 = 32,
  RAST_FORMAT_B4 = 33,
  RAST_FORMAT_MMR = 34,
  RAST_FORMAT_LAST = 34,
};

// The format number for a target file name by its extension (".cg4"/".CG4" 6, ".g4"/".G4"
// 5, ".g3"/".G3" 4 in exactly these spellings; ".b4" 33, ".rnl" 3, ".dsi" 13, ".c4" 32,
// ".img" 25, ".pcx" 20, ".rlc" 7, ".mmr" 34, ".cit" 31 in any case; anything else 10).
int RasterFormatForExtension(std::string_view fileName);

// Largest picture the kit addresses: a side of 2^20 pixels and 2^33 pixels in all.
inline constexpr std::int32_t kRastMaxSide = 1 << 20;
inline constexpr std::uint64_t kRastMaxPixels = std::uint64_t{1} << 33;

// Per-file state of a format driver (one for reading, one for writing).
struct RastDriverState {
  virtual ~RastDriverState() = default;
};

// The file context: one open C stream and what the drivers know about the file.
struct RastFileContext {
  std::FILE* stream = nullptr;  // the caller's; the kit never closes it
  int readType = 0;
  int writeType = 0;
  std::int32_t rows = 0;      // reading: preset a limit (0 = none); then the file's count
  std::int32_t columns = 0;   // the same for columns
  double xdpi = 0;            // horizontal resolution, dots per inch
  double ydpi = 0;            // vertical resolution
  std::uint8_t option = 126;  // a one-byte option carried through native headers
  std::int32_t ye = 0;        // extent values carried through native headers
  std::int32_t xe = 0;
  std::vector<std::uint8_t> headerBlock;    // opaque header bytes past the fixed fields
  std::string description;                  // the file's description text, when it has one
  int page = 0;                             // reading multi-page formats: page index from 0
  RunList runs;                             // the run list of the current row
  const std::int32_t* heldRuns = nullptr;   // reading: the row's run list held by the driver instead
  const std::uint8_t* packedRow = nullptr;  // writing: the row as packed bits instead, when set
  std::int64_t rowsRead = 0;
  std::int64_t rowsWritten = 0;
  int status = 0;                      // first error
  int warning = 0;                     // first warning
  std::vector<std::uint8_t> detected;  // bytes read by format detection, not yet consumed
  std::unique_ptr<RastDriverState> reader;
  std::unique_ptr<RastDriverState> writer;

  // Stores an error when none is stored yet; answers `code`.
  int Error(int code) {
    if (status == 0) status = code;
    return code;
  }
  void Warn(int code) {
    if (warning == 0) warning = code;
  }
};

// Reads a raster file row by row (the "file road"): open the decoder over a context whose
// stream is open for reading; then NextRow until it answers null.
class RastRowDecoder {
 public:
  // Detects the type when `type` is 0, reads the header and prepares the row buffer.
  // Null on failure, with the status in ctx.status (RAST_UNKNOWN_FORMAT for types
  // outside 0..34 or without a driver).
  static std::unique_ptr<RastRowDecoder> Open(RastFileContext& ctx, int type);
  ~RastRowDecoder();

  int type() const { return type_; }
  std::int32_t width() const { return ctx_.columns; }
  std::int32_t height() const { return ctx_.rows; }
  double xdpi() const { return ctx_.xdpi; }  // 0 when the file gives none
  double ydpi() const { return ctx_.ydpi; }

  // The next row's run list (valid until the next call), or null after the last row or on
  // an error (then ctx.status holds it).
  const std::int32_t* NextRow();
  // The close check: a warning when fewer rows were read than the header announced.
  void Close();

 private:
  RastRowDecoder(RastFileContext& ctx, int type) : ctx_(ctx), type_(type) {}
  RastFileContext& ctx_;
  int type_;
  bool closed_ = false;
};

// Writes a raster file row by row over a context whose stream is open for writing.
class RastRowEncoder {
 public:
  // Checks the type and size, writes the header. ctx.columns, rows and resolutions give the
  // picture. Null on failure, with ctx.status set.
  static std::unique_ptr<RastRowEncoder> Open(RastFileContext& ctx, int type);

  // Writes one row from a run list (runs ordered, inside the width).
  int WriteRow(const std::int32_t* runs);
  // Writes one row of packed bits (bits past the width zero); formats that code packed rows
  // take it as it is.
  int WritePackedRow(const std::uint8_t* row);
  // Ends the file (pads missing rows, writes end codes), runs the close check and flushes;
  // 0 or the first error.
  int Finish();

 private:
  RastRowEncoder(RastFileContext& ctx, int type) : ctx_(ctx), type_(type) {}
  RastFileContext& ctx_;
  int type_;
};

// Whole pages, for callers that hold packed rows.
struct RastReadResult {
  int status = 0;   // 0 or the error that stopped reading
  int warning = 0;  // the first warning
  int format = 0;   // the format read
};
RastReadResult ReadRasterPage(std::FILE* stream, int format, int page, BitRows& out,
                              std::string* description = nullptr);
// Writes `page` (or the window x, y, width, height of it, inside the page); 0 or an error.
int WriteRasterPage(std::FILE* stream, const BitRows& page, int format, std::string_view description = {});
int WriteRasterPageWindow(std::FILE* stream, const BitRows& page, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, int format, std::string_view description = {});

// Worker threads that decode the strips of large G4 TIFF pages ahead of their reader: 4
// unless set, at most one less than the machine's cores; 0 decodes every strip on the
// reading thread.
void SetStripDecodeWorkers(unsigned workers);

// While one lives, pages read on the constructing thread start their strip decoding workers
// as if `cores` of the usable processors were taken by the caller's own threads (a thread
// of its own running beside the read): workers on cores that are not free only take turns
// with the reader and cost the hand-overs.
class StripCoresTaken {
 public:
  explicit StripCoresTaken(unsigned cores);
  ~StripCoresTaken();
  StripCoresTaken(const StripCoresTaken&) = delete;
  StripCoresTaken& operator=(const StripCoresTaken&) = delete;

 private:
  unsigned cores_;
};

}  // namespace rastkit
