#include "repair/true_colours.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "repair/access.h"

namespace tessaly {

namespace {

struct Rgb {
  int r, g, b;
};

// The palette: colours 1 to 9 fixed, 10 to 249 in 24 hues of 15 degrees with five
// brightness steps each, full and one third saturation, 250 to 255 greys.
const std::array<Rgb, 256>& palette() {
  static const std::array<Rgb, 256> colours = [] {
    std::array<Rgb, 256> p{};
    const Rgb fixed[] = {{0, 0, 0},   {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
                         {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i) p[static_cast<std::size_t>(i)] = fixed[i];
    const double values[] = {255, 189, 129, 104, 79};
    for (int i = 10; i < 250; ++i) {
      const double hue = (i / 10 - 1) * 15.0;
      const double v = values[(i % 10) / 2];
      const double s = i % 2 == 0 ? 1.0 : 1.0 / 3;
      const double c = v * s, x = c * (1 - std::fabs(std::fmod(hue / 60, 2) - 1)), m = v - c;
      double r = 0, g = 0, b = 0;
      switch (static_cast<int>(hue / 60)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
      }
      p[static_cast<std::size_t>(i)] = {static_cast<int>(std::lround(r + m)), static_cast<int>(std::lround(g + m)),
                                        static_cast<int>(std::lround(b + m))};
    }
    const int greys[] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i) p[static_cast<std::size_t>(250 + i)] = {greys[i], greys[i], greys[i]};
    return p;
  }();
  return colours;
}

// The index of the first group of the code in the array, -1 when none.
int findCode(const Grp* grps, int count, int code) {
  for (int i = 0; grps && i < count; ++i)
    if (grps[i].code == code) return i;
  return -1;
}

// Takes the groups of the code out of the array; the last value taken, or -1.
int32_t takeCode(Grp*& grps, int& count, int code) {
  int32_t value = -1;
  for (int i; (i = findCode(grps, count, code)) >= 0;) {
    ownGroups(grps, count);
    const Grp& g = grps[i];
    value = g.valueType == GVT_REAL  ? static_cast<int32_t>(g.value.d)
            : g.valueType == GVT_STR ? static_cast<int32_t>(std::strtol(strText(g.value.i), nullptr, 10))
                                     : g.value.i;
    lgcDeleteGRPs(&grps, &count, i, 1);
  }
  return value;
}

// The true colour and transparency groups of the data set taken out: its true colour
// (-1 none), *transparency true when it had one.
int32_t takeTrueColour(Dat& dat, bool* transparency) {
  int32_t colour = takeCode(dat.grps, dat.grpCount, 420);
  if (const int32_t c = takeCode(dat.unmapped.grps, dat.unmapped.count, 420); c >= 0) colour = c;
  *transparency =
      takeCode(dat.grps, dat.grpCount, 440) != -1 || takeCode(dat.unmapped.grps, dat.unmapped.count, 440) != -1;
  return colour;
}

}  // namespace

int nearestPaletteColour(int red, int green, int blue) {
  const auto& p = palette();
  int best = 7;
  long bestDistance = -1;
  for (int i = 1; i < 256; ++i) {
    const Rgb& c = p[static_cast<std::size_t>(i)];
    const long d = long(c.r - red) * (c.r - red) + long(c.g - green) * (c.g - green) + long(c.b - blue) * (c.b - blue);
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

void convertTrueColours(int slot) {
  int colours = 0, transparencies = 0;
  std::string first;
  auto convert = [&](Dat& dat, void* colourField, bool layer) {
    bool transparency = false;
    const int32_t rgb = takeTrueColour(dat, &transparency);
    transparencies += transparency;
    if (rgb < 0 || !colourField) return;
    const int aci = nearestPaletteColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    const int old = fieldPresent(colourField) ? fieldInt(colourField) : 256;
    const int now = layer && old < 0 ? -aci : aci;  // a layer that is off stays off
    changeFieldInt(colourField, now);
    if (colours++ == 0)
      first = LogText("%d行目の%s要素のTrueColor %d,%d,%d を色番号 %d に変換", dat.line, layer ? "LAYER" : "図形",
                      (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, aci)
                  .c_str();
  };
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      if (dat.grps || dat.unmapped.grps) convert(dat, &dat.attr.color, false);
    });
  forEachDat(slot, LK_LAYER, [&](Cts&, Dat& dat) {
    if (dat.grps || dat.unmapped.grps) convert(dat, componentField(dat, 62), true);
  });
  if (colours > 0) {
    appendLog(("＊ " + first + "、など（" + std::to_string(colours) + "個）。").c_str());
    noteChange(ChangeKind::Colour, first, colours);
  }
  if (transparencies > 0) {
    const std::string what = LogText("透明度（Gr.440）%d個を除去", transparencies).c_str();
    appendLog(("＊ " + what + "。").c_str());
    noteChange(ChangeKind::Colour, what, transparencies);
  }
}

}  // namespace tessaly
