/*
 * Runs engine commands on a layer's images and supplies the pictures the tests compare. The engine
 * works on global slots, so Send copies the layer's slots in, sets run routine and display, runs
 * the command and copies the slots back. ReditTest resets the engine around each test, which keeps
 * state from leaking into the next one. The pixel helpers work on images directly, without an
 * engine command.
 */
#include "redit_fixture.h"

#include <random>

#include "rastkit/owned_image.h"

namespace {
void EmptyRoutine(int, int, int) {}
}  // namespace

TestLayer::~TestLayer() {
  for (rastImage image : {slots_.curImage, slots_.pickImage, slots_.workImage1, slots_.workImage2})
    rastFreeImage(image);
}

std::int32_t TestLayer::Send(std::int32_t code, void* record) {
  reditSlots = slots_;
  reditFunction function{};
  function.address = EmptyRoutine;
  RasterEdit(REDIT_FUNCTION, &function);
  // Before the first Create there is no image to measure, so no display is sent. Otherwise a 96 by
  // 64 image gets the viewport (0, 0, 96, 64) with 64 rows and 96 columns.
  if (zoom) {
    RasterEdit(REDIT_ZOOM, &*zoom);
  } else if (slots_.curImage) {
    reditZoom whole{};
    double w = rastGetImageWidth(slots_.curImage), h = rastGetImageHeight(slots_.curImage);
    whole.viewport = {0, 0, w, h};
    whole.canvasNrows = static_cast<std::int32_t>(h);
    whole.canvasNcols = static_cast<std::int32_t>(w);
    RasterEdit(REDIT_ZOOM, &whole);
  }
  std::int32_t status = RasterEdit(code, record);
  // A command may create images or exchange them, so the slots must be read back even when it
  // fails.
  slots_ = reditSlots;
  reditSlots = {};
  return status;
}

std::int32_t TestLayer::Create(double width, double height, double rowDpi, double columnDpi) {
  reditCreate create{};
  REDIT_CREATE_WIDTH(&create) = width;
  REDIT_CREATE_HEIGHT(&create) = height;
  REDIT_CREATE_ROW_DPI(&create) = rowDpi;
  REDIT_CREATE_COL_DPI(&create) = columnDpi;
  return Send(REDIT_CREATE, &create);
}

void ReditTest::SetUp() {
  reditResetEngine();
  unsetenv("GTXTRACE");
}

void ReditTest::TearDown() {
  // The layer gives up its images before the reset; its destructor runs later and would otherwise
  // free the same pointers.
  reditSlots = layer.slots();
  layer.slots() = {};
  reditResetEngine();
}

std::vector<std::string> Pixels(rastImage image) {
  std::vector<std::string> rows;
  std::int32_t w = static_cast<std::int32_t>(rastGetImageWidth(image));
  std::int32_t h = static_cast<std::int32_t>(rastGetImageHeight(image));
  for (std::int32_t y = 0; y < h; ++y) {
    std::string row(static_cast<std::size_t>(w), '.');
    for (std::int32_t x = 0; x < w; ++x) {
      gPoint p{static_cast<double>(x), static_cast<double>(y)};
      if (rastPixelIsBlack(image, &p)) row[static_cast<std::size_t>(x)] = '#';
    }
    rows.push_back(row);
  }
  return rows;
}

void Draw(rastImage image, const std::vector<std::string>& rows, int x, int y) {
  // Only '#' sets a pixel; other characters leave the image as it is, so pictures can be laid over
  // each other.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#')
        rastSetRowRun(image, y + static_cast<int>(r), x + static_cast<int>(c), x + static_cast<int>(c), 1);
}

void DrawPage(rastImage image, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::int32_t w = static_cast<std::int32_t>(rastGetImageWidth(image));
  std::int32_t h = static_cast<std::int32_t>(rastGetImageHeight(image));
  for (int i = 0; i < 12; ++i) {
    std::int32_t x = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(w));
    std::int32_t y = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(h));
    // Lengths run from 5 to 64 and thicknesses from 1 to 4. The order of the draws is part of the
    // page: changing it alters the picture for every seed.
    std::int32_t len = 5 + static_cast<std::int32_t>(rng() % 60);
    std::int32_t thick = 1 + static_cast<std::int32_t>(rng() % 4);
    bool across = rng() % 2;
    for (std::int32_t t = 0; t < thick; ++t) {
      // Strokes are held inside the page: at y 62 of 64 rows, a bar 4 thick falls on rows 62, 63,
      // 63 and 63.
      if (across)
        rastSetRowRun(image, std::min(y + t, h - 1), x, std::min(x + len, w - 1), 1);
      else
        for (std::int32_t k = 0; k < len && y + k < h; ++k) rastSetRowRun(image, y + k, x, std::min(x + t, w - 1), 1);
    }
  }
}

long Ink(rastImage image) {
  long n = 0;
  for (const std::string& row : Pixels(image))
    for (char c : row) n += c == '#';
  return n;
}

// The inputs stay unchanged, and the caller frees the result.
rastImage Union(rastImage a, rastImage b) {
  rastImage u = rastCopyImage(a);
  rastOrImage(u, b, 0);
  return u;
}

bool Disjoint(rastImage a, rastImage b) {
  rastkit::OwnedImage both(rastAllocRegisterImage(a));
  rastImageAndImage(both.get(), a, b);
  bool empty = rastImageIsAllWhite(both.get());
  return empty;
}

gExtents Window(double xmin, double ymin, double xmax, double ymax) { return {xmin, ymin, xmax, ymax}; }
