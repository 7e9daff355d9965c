// The raster edit engine's entry (RasterEdit) with command records taken from the input, the
// four images lent around each call as the program's raster layers lend them (the run
// routine, the whole image as the view, the command, the slots taken back):
//   bytes 0-31  a create record as it stands (width, height, row and column dpi). When it
//               makes no image, a 97 x 61 page with a few strokes is made instead.
//   then, up to 24 times: one byte choosing the command (an index into kCommands, modulo
//               its length), then the bytes of its record, zero filled past the input's end.
// Pointer fields are the target's: polygons and warps point at 16 points (counts above 16 are
// taken modulo 17, negative ones kept), callbacks at a checking callback, width tables at 16
// widths, row buffers at a row of the current image's width. File commands other than create
// are left out. A sequence stops once the image holds more than 256 megapixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "raster/redit.h"
#include "raster/reditreset.h"

namespace {

reditImageSlots gLent{};
gPoint gPoints[16], gPoints2[16];
double gWidths[16];

void NoRuns(int, int, int) {}

int CheckResult(std::int32_t kind, void* values) {
  if (kind == 5) {
    const auto* v = static_cast<const double*>(values);
    if (!(v[1] >= 0 && v[1] <= 1e7)) fuzz::Fail("MAP polyline with a point count that is negative or not a number");
  }
  return 1;
}

std::int32_t Send(std::int32_t code, void* record) {
  reditSlots = gLent;
  reditFunction function{};
  function.address = NoRuns;
  RasterEdit(REDIT_FUNCTION, &function);
  if (gLent.curImage != nullptr) {
    const double w = rastGetImageWidth(gLent.curImage), h = rastGetImageHeight(gLent.curImage);
    reditZoom whole{};
    whole.viewport = {0, 0, w, h};
    whole.canvasNrows = static_cast<std::int32_t>(std::min(h, 4096.0));
    whole.canvasNcols = static_cast<std::int32_t>(std::min(w, 4096.0));
    RasterEdit(REDIT_ZOOM, &whole);
  }
  const std::int32_t status = RasterEdit(code, record);
  gLent = reditSlots;
  reditSlots = {};
  return status;
}

struct Input {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  bool More() const { return at < size; }
  unsigned Byte() { return at < size ? data[at++] : 0u; }
  // Fills a record from the next bytes (zeros past the end) and moves past it.
  template <typename Record>
  void Fill(Record* record) {
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
    if (at < size) std::memcpy(static_cast<void*>(record), data + at, std::min(sizeof(Record), size - at));
    at += sizeof(Record);
  }
};

void Points(gPgon& polygon) {
  if (polygon.vertCount > 16) polygon.vertCount %= 17;
  polygon.vertices = gPoints;
}

const std::int32_t kCommands[] = {
    REDIT_WINDOW,
    REDIT_ERASE,
    REDIT_POLYGON,
    REDIT_MOVE,
    REDIT_LINE,
    REDIT_COPY,
    REDIT_ARC,
    REDIT_ROTATE,
    REDIT_CIRCLE,
    REDIT_SPECKLE,
    REDIT_ALL,
    REDIT_OBJECT,
    REDIT_SCALE,
    REDIT_CROP,
    REDIT_FLIP,
    REDIT_CANVAS,
    REDIT_ADD,
    REDIT_UNDO,
    REDIT_UNPICK,
    REDIT_STATUS,
    REDIT_REMOVE,
    REDIT_CLEAR,
    REDIT_PLINE,
    REDIT_DESKEW,
    REDIT_SCALE_SELECTION,
    REDIT_ROTATE_ALL,
    REDIT_CONVERT,
    REDIT_INVERT,
    REDIT_RESIZE,
    REDIT_TURN,
    REDIT_MIRROR,
    REDIT_POINT,
    REDIT_SNAP,
    REDIT_BOUNDS,
    REDIT_RECT_ARRAY,
    REDIT_POLAR_ARRAY,
    REDIT_CROSSING,
    REDIT_PCROSSING,
    REDIT_INSIDE,
    REDIT_PINSIDE,
    REDIT_CONTOUR,
    REDIT_EDGE,
    REDIT_WIDTH_AT_POINT,
    REDIT_SIZE_AT_POINT,
    REDIT_FILLED_POLYGON,
    REDIT_GET_ROW,
    REDIT_PUT_ROW,
    REDIT_WARP,
    REDIT_PICK_POINT,
    REDIT_SPECK_END,
    REDIT_ZOOM,
    REDIT_SET_DEFAULTS,
    REDIT_BEGIN_RASTERIZE,
    REDIT_END_RASTERIZE,
    REDIT_CANCEL,
};

void Prepare(reditConvert& c) {
  c.function = CheckResult;
  c.alignmentFunction = nullptr;
  Points(c.rectifyInfo);
}
void Prepare(reditContour& c) {
  c.widthTable = gWidths;
  c.function = CheckResult;
}

std::int32_t Run(std::int32_t code, Input& in) {
  union Records {
    reditWindow window;
    reditPolygon polygon;
    reditMove move;
    reditLine line;
    reditCopy copy;
    reditArc arc;
    reditRotate rotate;
    reditCircle circle;
    reditSpeckle speckle;
    reditObject object;
    reditScale scale;
    reditCrop crop;
    reditFlip flip;
    reditCanvas canvas;
    reditStatus status;
    reditPLine pline;
    reditDeskew deskew;
    reditScaleSelection scaleSelection;
    reditRotateAll rotateAll;
    reditConvert convert;
    reditResize resize;
    reditTurn turn;
    reditMirror mirror;
    reditPoint point;
    reditSnap snap;
    reditBounds bounds;
    reditRectArray rectArray;
    reditPolarArray polarArray;
    reditCrossing crossing;
    reditPCrossing pcrossing;
    reditInside inside;
    reditPInside pinside;
    reditContour contour;
    reditWidthAtPoint widthAt;
    reditSizeAtPoint sizeAt;
    reditRow row;
    reditWarp warp;
    reditZoom zoom;
    reditDefaults defaults;
    reditBeginRasterize begin;
    unsigned char raw[256];
  } r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  reditEdge edge;
  reditConvert edgeConvert;
  reditContour edgeContour;
  std::vector<std::uint32_t> row;
  void* record = &r;
  switch (code) {
    case REDIT_WINDOW: in.Fill(&r.window); break;
    case REDIT_POLYGON:
    case REDIT_FILLED_POLYGON:
      in.Fill(&r.polygon);
      Points(r.polygon.poly);
      break;
    case REDIT_MOVE: in.Fill(&r.move); break;
    case REDIT_LINE: in.Fill(&r.line); break;
    case REDIT_COPY: in.Fill(&r.copy); break;
    case REDIT_ARC: in.Fill(&r.arc); break;
    case REDIT_ROTATE: in.Fill(&r.rotate); break;
    case REDIT_CIRCLE: in.Fill(&r.circle); break;
    case REDIT_SPECKLE: in.Fill(&r.speckle); break;
    case REDIT_OBJECT: in.Fill(&r.object); break;
    case REDIT_SCALE: in.Fill(&r.scale); break;
    case REDIT_CROP: in.Fill(&r.crop); break;
    case REDIT_FLIP: in.Fill(&r.flip); break;
    case REDIT_CANVAS: in.Fill(&r.canvas); break;
    case REDIT_STATUS: in.Fill(&r.status); break;
    case REDIT_PLINE:
      in.Fill(&r.pline);
      Points(r.pline.source);
      break;
    case REDIT_DESKEW: in.Fill(&r.deskew); break;
    case REDIT_SCALE_SELECTION: in.Fill(&r.scaleSelection); break;
    case REDIT_ROTATE_ALL: in.Fill(&r.rotateAll); break;
    case REDIT_CONVERT:
      in.Fill(&r.convert);
      Prepare(r.convert);
      break;
    case REDIT_RESIZE: in.Fill(&r.resize); break;
    case REDIT_TURN: in.Fill(&r.turn); break;
    case REDIT_MIRROR: in.Fill(&r.mirror); break;
    case REDIT_POINT:
    case REDIT_PICK_POINT: in.Fill(&r.point); break;
    case REDIT_SNAP: in.Fill(&r.snap); break;
    case REDIT_BOUNDS: in.Fill(&r.bounds); break;
    case REDIT_RECT_ARRAY: in.Fill(&r.rectArray); break;
    case REDIT_POLAR_ARRAY: in.Fill(&r.polarArray); break;
    case REDIT_CROSSING: in.Fill(&r.crossing); break;
    case REDIT_PCROSSING:
      in.Fill(&r.pcrossing);
      Points(r.pcrossing.poly);
      break;
    case REDIT_INSIDE: in.Fill(&r.inside); break;
    case REDIT_PINSIDE:
      in.Fill(&r.pinside);
      Points(r.pinside.poly);
      break;
    case REDIT_CONTOUR:
      in.Fill(&r.contour);
      Prepare(r.contour);
      break;
    case REDIT_EDGE:
      in.Fill(&edge);
      if (edge.mode == 3) {
        in.Fill(&edgeContour);
        Prepare(edgeContour);
        edge.convert = &edgeContour;
      } else {
        in.Fill(&edgeConvert);
        Prepare(edgeConvert);
        edge.convert = &edgeConvert;
      }
      record = &edge;
      break;
    case REDIT_WIDTH_AT_POINT: in.Fill(&r.widthAt); break;
    case REDIT_SIZE_AT_POINT: in.Fill(&r.sizeAt); break;
    case REDIT_GET_ROW:
    case REDIT_PUT_ROW: {
      in.Fill(&r.row);
      const std::uint32_t width = gLent.curImage != nullptr ? rastGetImageWidth(gLent.curImage) : 0;
      row.assign((width + 31) / 32 + 1, 0x5A5A5A5Au);
      r.row.buffer = row.data();
      break;
    }
    case REDIT_WARP:
      in.Fill(&r.warp);
      if (r.warp.numberOfPoints > 16) r.warp.numberOfPoints %= 17;
      r.warp.sourcePoints = gPoints;
      r.warp.destPoints = gPoints2;
      break;
    case REDIT_ZOOM: in.Fill(&r.zoom); break;
    case REDIT_SET_DEFAULTS: in.Fill(&r.defaults); break;
    case REDIT_BEGIN_RASTERIZE: in.Fill(&r.begin); break;
    default: break;  // commands without a record
  }
  return Send(code, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reditResetEngine();
  Input in{data, size};
  reditCreate create;
  in.Fill(&create);
  Send(REDIT_CREATE, &create);
  if (gLent.curImage == nullptr) {
    reditCreate page{97, 61, 200, 200};
    Send(REDIT_CREATE, &page);
    if (gLent.curImage == nullptr) fuzz::Fail("the engine cannot make a 97 x 61 page");
    for (int i = 0; i < 8; ++i) {
      rastSetRowRun(gLent.curImage, 5 + 6 * i, 3 + i, 60 + 3 * i, 1);
      rastSetRowRun(gLent.curImage, 40 + i % 3, 10 * i, 10 * i + 5, 1);
    }
  }
  const double w = rastGetImageWidth(gLent.curImage), h = rastGetImageHeight(gLent.curImage);
  for (int i = 0; i < 16; ++i) {
    gPoints[i] = {std::fmod(7.0 * i * i + 3, w), std::fmod(13.0 * i + 1, h)};
    gPoints2[i] = {std::fmod(7.0 * i * i + 5, w), std::fmod(13.0 * i + 2, h)};
    gWidths[i] = 0.5 * (i + 1);
  }
  for (int step = 0; step < 24 && in.More(); ++step) {
    Run(kCommands[in.Byte() % (sizeof kCommands / sizeof kCommands[0])], in);
    if (gLent.curImage != nullptr &&
        static_cast<double>(rastGetImageWidth(gLent.curImage)) * rastGetImageHeight(gLent.curImage) > 256e6)
      break;
  }
  // The engine takes its images back and frees them.
  reditSlots = gLent;
  gLent = {};
  reditResetEngine();
  return 0;
}
