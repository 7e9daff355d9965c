// Raster layers on the real engine for tests: the engine reset around each test, the
// program paths in a scratch home (the raster snapshot file lives there), a recording
// wrapper around the engine entry, and helpers to draw and compare pages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "figures/rasterlayer.h"
#include "qbase/test_home.h"
#include "raster/reditreset.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc::testing {

// One engine call as the layer made it, with a copy of the records the tests read.
struct SentCommand {
  std::int32_t code = 0;
  std::vector<unsigned char> record;
  template <class T>
  T As() const {
    T value{};
    if (record.size() == sizeof(T)) std::memcpy(&value, record.data(), sizeof(T));
    return value;
  }
};

inline std::size_t RecordSize(std::int32_t code) {
  switch (code) {
    case REDIT_CREATE: return sizeof(reditCreate);
    case REDIT_PASTE: return sizeof(reditPaste);
    case REDIT_SCALE: return sizeof(reditScale);
    case REDIT_SPECKLE: return sizeof(reditSpeckle);
    case REDIT_MIRROR: return sizeof(reditMirror);
    case REDIT_WINDOW: return sizeof(reditWindow);
    case REDIT_ZOOM: return sizeof(reditZoom);
    case REDIT_COLOR: return sizeof(reditColor);
    case REDIT_OBJECT: return sizeof(reditObject);
    case REDIT_LINE: return sizeof(reditLine);
    case REDIT_ARC: return sizeof(reditArc);
    case REDIT_CIRCLE: return sizeof(reditCircle);
    case REDIT_PLINE: return sizeof(reditPLine);
    case REDIT_CROSSING: return sizeof(reditCrossing);
    case REDIT_PINSIDE: return sizeof(reditPInside);
    case REDIT_TEXTLINE: return sizeof(reditTextLine);
    case REDIT_TEXTWINDOW: return sizeof(reditTextWindow);
    default: return 0;
  }
}

// Records every call (and passes it on to the engine) while it lives.
class EngineRecorder {
 public:
  EngineRecorder()
      : scope_([this](std::int32_t code, void* record) {
          SentCommand sent{code, {}};
          if (std::size_t n = RecordSize(code); n && record) {
            auto* bytes = static_cast<unsigned char*>(record);
            sent.record.assign(bytes, bytes + n);
          }
          sent_.push_back(sent);
          if (hook) hook(code);
          return RasterEdit(code, record);
        }) {}
  // The codes sent, without the run routine and viewport set around every operation.
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> codes;
    for (const SentCommand& s : sent_)
      if (s.code != REDIT_FUNCTION && s.code != REDIT_ZOOM) codes.push_back(s.code);
    return codes;
  }
  const SentCommand* Find(std::int32_t code) const {
    for (const SentCommand& s : sent_)
      if (s.code == code) return &s;
    return nullptr;
  }
  const std::vector<SentCommand>& Sent() const { return sent_; }
  void Clear() { sent_.clear(); }
  std::function<void(std::int32_t)> hook;

 private:
  std::vector<SentCommand> sent_;
  ScopedRasterEditEntry scope_;
};

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reditResetEngine();
    ResetSettingsToDefaults();
    InitProgramPaths();
    CleanTempFiles();
  }
  void TearDown() override {
    reditSlots = {};
    reditResetEngine();
  }
  qbase::testing::ScopedHome home_;
};

// Black pixels given as rows of '#'.
inline void DrawPixels(rastImage image, const std::vector<std::string>& rows, int x = 0, int y = 0) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#')
        rastSetRowRun(image, y + static_cast<int>(r), x + static_cast<int>(c), x + static_cast<int>(c), 1);
}

// The pixels as rows of '#' and '.'.
inline std::vector<std::string> Pixels(rastImage image) {
  std::vector<std::string> rows;
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  for (int y = 0; y < h; ++y) {
    std::string row(static_cast<std::size_t>(w), '.');
    for (int x = 0; x < w; ++x) {
      gPoint p{static_cast<double>(x), static_cast<double>(y)};
      if (rastPixelIsBlack(image, &p)) row[static_cast<std::size_t>(x)] = '#';
    }
    rows.push_back(row);
  }
  return rows;
}

inline bool SlotsAreNull() {
  return !reditSlots.curImage && !reditSlots.pickImage && !reditSlots.workImage1 && !reditSlots.workImage2;
}

}  // namespace quillarc::testing
