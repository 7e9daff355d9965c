// The drawing files of the document: the container around the figure block and the
// raster pages, in three generations.
//
//   .rvx (stamp 20001005, 364-byte header) and .rvz (19990901 with 316 bytes, or
//   20001020 with 364 bytes in survey mode): a little-endian TIFF file whose header is
//   followed by the drawing header, the layer names and the figure records; the raster
//   part is one G4 image directory per layer, so any TIFF reader sees the layers as pages.
//   .rvd (19980918, 304 bytes; 19960716, 296 bytes, read only): the drawing header and
//   the figure records; the raster lives in the companion TIFF file .rvr.
//
// Writers go through temporary files in the target's folder that take the target's name
// only when everything was written; a failure leaves the target (and a .rvr companion) as
// it was and reports 50016. Readers check every count, size and offset against the file
// before they allocate or change anything, and report the message of what was wrong.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "figures/figgroup.h"
#include "rastkit/dib.h"

namespace quillarc {

struct CRasterLayer;

inline constexpr std::int32_t kStampRvx = 20001005;
inline constexpr std::int32_t kStampRvzSurvey = 20001020;
inline constexpr std::int32_t kStampRvz = 19990901;
inline constexpr std::int32_t kStampRvd = 19980918;
inline constexpr std::int32_t kStampRvdOld = 19960716;

inline constexpr std::size_t kLayeredHeaderSize = 364;
inline constexpr std::size_t kShortHeaderSize = 316;
inline constexpr std::size_t kRvdHeaderSize = 304;
inline constexpr std::size_t kRvdOldHeaderSize = 296;
inline constexpr int kMaxDrawingLayers = 64;
inline constexpr std::size_t kMaxLayerName = 40;
// The largest page side the raster kit holds.
inline constexpr double kMaxPageSide = 1048576.0;
inline constexpr int kMaxLayerColour = 25;

// Content flags of the header.
inline constexpr std::uint32_t kHasFigures = 1;
inline constexpr std::uint32_t kHasRaster = 2;
inline constexpr std::uint32_t kHasBackupRecords = 4;

// Messages of the drawing files.
inline constexpr int kMsgCannotSaveFile = 50016;
inline constexpr int kMsgReadOnlyTarget = 50017;
inline constexpr int kMsgCannotReadDrawing = 50018;
inline constexpr int kMsgBadDrawingHeader = 50019;
inline constexpr int kMsgBadRasterData = 50020;
inline constexpr int kMsgBadVectorData = 50021;

// The header fields of every generation (the older ones use a subset).
struct DrawingHeader {
  std::int32_t stamp = kStampRvx;
  std::uint32_t flags = 0;
  double dpiX = 200.0, dpiY = 200.0;
  double width = 0.0, height = 0.0;  // pixels of the current layer's page
  std::int32_t scaleNum = 1, scaleDen = 1;
  std::int32_t layerCount = 1;
  std::array<std::int32_t, kMaxDrawingLayers> colours{};
  // The survey grid (generation 4, and 3 in survey mode).
  std::int32_t gridOriginX = 0, gridOriginY = 0;
  double gridPlaceX = 0.0, gridPlaceY = 0.0, gridAngle = 0.0;
  std::int32_t gridFlipY = 0, gridStepX = 100, gridStepY = 100, gridPlaced = 0;
  // .rvd: the file name of the companion .rvr.
  std::string companion;
};

// The size of the header a stamp stands for (0 for an unknown stamp).
std::size_t LayeredHeaderSize(std::int32_t stamp);
// The folder a file's temporary companions are made in: the path's folder with its final
// separator ("/" for a file in the root), "." for a bare file name.
std::string GetFolderOfPath(const std::string& path);
// 1 when a TIFF file, a layered drawing file included, has a second page that reads; 0 for
// one page, a file that does not open, or a next-page offset that leads nowhere.
int IsMultiPageTiff(const std::string& path);
// Whether a stamp's header holds the grid fields.
inline bool StampHasGrid(std::int32_t stamp) { return stamp == kStampRvx || stamp == kStampRvzSurvey; }

// A one-bit bitmap of a page: colour 0 white, colour 1 black, rows bottom-up and padded
// to 32 bits, as the TIFF writer takes it.
struct PageBitmap {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
  // A white page of the size at the resolution.
  void Reset(int width, int height, double dpiX, double dpiY);
  // The header alone (the rows are left to the caller).
  void SetFormat(int width, int height, double dpiX, double dpiY);
  std::size_t Stride() const;
  std::uint8_t* Row(int y);  // y from the top
};
// A page to write: a layer's image, read a strip at a time straight from its tiles, or
// else a rendered bitmap.
struct PageSource {
  const CRasterLayer* layer = nullptr;
  PageBitmap bitmap;
};
// Gives the page of layer i of a drawing (the source of the layer before, to be reused or
// reset); false when it cannot.
using PageRenderer = std::function<bool(int layer, PageSource* page)>;

// Makes a layer's page image the page (the bits the raster pass paints at 1:1); false
// without an image.
bool UseLayerPage(const CRasterLayer& layer, PageSource* page);
// Copies the page image of a layer into a page bitmap at 1:1; false without an image.
bool CopyLayerPage(const CRasterLayer& layer, PageBitmap* page);

// Writes a generation 4 (header.stamp kStampRvx) or 3 (kStampRvz, kStampRvzSurvey)
// file: header, names, the figure block when flags bit 0 is set, then one image per
// layer. 0 written, else the message id (50016).
int WriteLayeredDrawing(const std::string& path, const DrawingHeader& header, const std::vector<std::string>& names,
                        const CFigGroup& figures, const PageRenderer& render);
// The system error (errno) of the last drawing write that failed, taken when the write
// failed: by the time the message is shown the temporary is gone, and with it a full
// disk's evidence. 0 when the last write succeeded or failed without one.
int LastDrawingWriteError();

// Writes a generation 2 file; with flags bit 1 set writeCompanion(temporary path) writes
// the .rvr raster first. Both files replace their targets only when both were written;
// the old .rvr comes back when the .rvd cannot take its name. 0, else 50016.
int WriteRvdDrawing(const std::string& path, const DrawingHeader& header, const CFigGroup& figures,
                    const std::function<bool(const std::string& temporaryPath)>& writeCompanion);
// The companion path of a .rvd: the extension replaced by ".rvr", or ".rvr" appended.
std::string CompanionPath(const std::string& drawingPath);

// What a reader found in a drawing file.
struct DrawingFileContents {
  DrawingHeader header;
  std::vector<std::string> names;                     // generations 3 and 4
  std::vector<std::unique_ptr<CRasterLayer>> layers;  // the pages, n of them
  CFigGroup figures;
  DrawingFileContents();
  ~DrawingFileContents();
};

// Reads a generation 3 or 4 file (acceptRvx: a .rvx, which may hold either; otherwise
// only generation 3). The pages are loaded (or made blank of the header's size when no
// layer held raster) with the header's colours and stored names. 0, else the message id.
int ReadLayeredDrawing(const std::string& path, bool acceptRvx, DrawingFileContents* out);
// Reads a generation 2 or 1 file with its .rvr (loaded into one layer) or a blank page.
int ReadRvdDrawing(const std::string& path, DrawingFileContents* out);

// Loads pages 1 .. count of a TIFF file as layers: each page through an exclusive
// temporary one-page file, then every layer resized to the largest page with its image
// centred. With asScan (a scan opened, not a drawing's raster) a page giving one resolution
// axis takes it for both, and a page of another resolution than page 1 is scaled to page
// 1's first. Page i gets colours[i] when given, else (i mod 7) x 2. False, with nothing
// kept, when a page cannot be loaded or scaled (failedPage names it).
bool LoadTiffPagesAsLayers(const std::string& path, int count, const std::int32_t* colours,
                           std::vector<std::unique_ptr<CRasterLayer>>* layers, int* failedPage,
                           bool asScan = false);

// The reason a raster page failed to load when the raster kit's last error (left by the
// failed load) says it did not fit: larger than the kit can hold or out of memory; "" for
// any other error.
std::string ImageTooLargeReason(int kitError);

}  // namespace quillarc
