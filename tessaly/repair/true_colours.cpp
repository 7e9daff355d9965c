/*
 * Replaces 24-bit colours by indices of a fixed 256-entry table and takes the transparency groups
 * out on the way. convertTrueColours walks the entities of the blocks and of the drawing, then the
 * layers. For a data set with loose groups it pulls out the 420 and 440 groups, has
 * nearestPaletteColour look the colour up and writes the index into the colour field. The colour
 * is gone from the groups once it is read, so it has to be used in the same step. Counts and the
 * first change go to the job log and to noteChange.
 */
#include "repair/true_colours.h"

#include <array>
#include <cstdlib>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "repair/access.h"

namespace tessaly {

namespace {

// The standard colour index table CAD programs show: 0xRRGGBB by index, 0 (BYBLOCK)
// unused. Indices 1 to 9 are the named colours, 10 to 249 24 hues in five
// brightnesses at full and half saturation, 250 to 255 greys.
constexpr std::array<uint32_t, 256> kStandardColours = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0, 0xFF0000,
    0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F, 0x4C0000, 0x4C2626, 0x260000, 0x261313, 0xFF3F00, 0xFF9F7F,
    0xA52900, 0xA56752, 0x7F1F00, 0x7F4F3F, 0x4C1300, 0x4C2F26, 0x260900, 0x261713, 0xFF7F00, 0xFFBF7F, 0xA55200,
    0xA57C52, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, 0x261300, 0x261C13, 0xFFBF00, 0xFFDF7F, 0xA57C00, 0xA59152,
    0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226, 0x261C00, 0x262113, 0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552, 0x7F7F00,
    0x7F7F3F, 0x4C4C00, 0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF7F, 0x7CA500, 0x91A552, 0x5F7F00, 0x6F7F3F,
    0x394C00, 0x424C26, 0x1C2600, 0x212613, 0x7FFF00, 0xBFFF7F, 0x52A500, 0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00,
    0x394C26, 0x132600, 0x1C2613, 0x3FFF00, 0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26,
    0x092600, 0x172613, 0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F, 0x004C00, 0x264C26, 0x002600,
    0x132613, 0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567, 0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F, 0x002609, 0x135817,
    0x00FF7F, 0x7FFFBF, 0x00A552, 0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, 0x002613, 0x13581C, 0x00FFBF,
    0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42, 0x00261C, 0x135858, 0x00FFFF, 0x7FFFFF,
    0x00A5A5, 0x52A5A5, 0x007F7F, 0x3F7F7F, 0x004C4C, 0x264C4C, 0x002626, 0x135858, 0x00BFFF, 0x7FDFFF, 0x007CA5,
    0x5291A5, 0x005F7F, 0x3F6F7F, 0x00394C, 0x26427E, 0x001C26, 0x135858, 0x007FFF, 0x7FBFFF, 0x0052A5, 0x527CA5,
    0x003F7F, 0x3F5F7F, 0x00264C, 0x26397E, 0x001326, 0x131C58, 0x003FFF, 0x7F9FFF, 0x0029A5, 0x5267A5, 0x001F7F,
    0x3F4F7F, 0x00134C, 0x262F7E, 0x000926, 0x131758, 0x0000FF, 0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F,
    0x00004C, 0x26267E, 0x000026, 0x131358, 0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5, 0x1F007F, 0x4F3F7F, 0x13004C,
    0x2F267E, 0x090026, 0x171358, 0x7F00FF, 0xBF7FFF, 0x5200A5, 0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39267E,
    0x130026, 0x1C1358, 0xBF00FF, 0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C, 0x1C0026,
    0x581358, 0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F, 0x4C004C, 0x4C264C, 0x260026, 0x581358,
    0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291, 0x7F005F, 0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x581358, 0xFF007F,
    0xFF7FBF, 0xA50052, 0xA5527C, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x58131C, 0xFF003F, 0xFF7F9F,
    0xA50029, 0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F, 0x260009, 0x581317, 0x000000, 0x656565, 0x666666,
    0x999999, 0xCCCCCC, 0xFFFFFF,
};

// The index of the first group of the code in the array, -1 when none.
int findCode(const Grp* grps, int count, int code) {
  // A null array counts as empty, whatever the count says.
  for (int i = 0; grps && i < count; ++i)
    if (grps[i].code == code) return i;
  return -1;
}

// Takes the groups of the code out of the array; the last value taken, or -1.
int32_t takeCode(Grp*& grps, int& count, int code) {
  int32_t value = -1;
  // The search starts afresh after a deletion because the later groups move down. It ends when the
  // code no longer occurs, so duplicates go too and the last one decides the result.
  for (int i; (i = findCode(grps, count, code)) >= 0;) {
    // g points into the array, so it is bound after ownGroups has run and read before
    // lgcDeleteGRPs removes the group.
    ownGroups(grps, count);
    const Grp& g = grps[i];
    // The value can come as a real, a string or an integer. A string is parsed as decimal, and
    // text that does not start with a number gives 0.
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
  // A 420 among the unmapped groups wins over one in grps, but only when it is not negative.
  if (const int32_t c = takeCode(dat.unmapped.grps, dat.unmapped.count, 420); c >= 0) colour = c;
  *transparency =
      takeCode(dat.grps, dat.grpCount, 440) != -1 || takeCode(dat.unmapped.grps, dat.unmapped.count, 440) != -1;
  return colour;
}

}  // namespace

// Index 0 is left out of the search although it is black in the table, so 0,0,0 gives 250.
int nearestPaletteColour(int red, int green, int blue) {
  int best = 7;
  long bestDistance = -1;
  for (int i = 1; i < 256; ++i) {
    const uint32_t c = kStandardColours[static_cast<std::size_t>(i)];
    const long r = long(c >> 16) - red, g = long((c >> 8) & 0xFF) - green, b = long(c & 0xFF) - blue;
    const long d = r * r + g * g + b * b;
    // The negative start distance makes index 1 the first candidate, so the initial 7 is always
    // replaced. The strict comparison keeps the lower of two equal entries: 255,0,0 matches 1 and
    // 10 and gives 1. 255,128,0 gives 30 (0xFF7F00) at distance 1.
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

void convertTrueColours(int slot) {
  int colours = 0, transparencies = 0;
  std::string first;
  // With a null colourField the groups are still removed, but no colour is written or counted.
  auto convert = [&](Dat& dat, void* colourField, bool layer) {
    bool transparency = false;
    const int32_t rgb = takeTrueColour(dat, &transparency);
    // Counted before the early return, so transparency without a true colour is reported too.
    transparencies += transparency;
    if (rgb < 0 || !colourField) return;
    // The value is packed as 0xRRGGBB: 16711680 is 0xFF0000, hence 255,0,0 and index 1. Bits above
    // the lower 24 are ignored.
    const int aci = nearestPaletteColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // Only the sign of old matters below, so the 256 for an absent field makes the layer count as
    // on.
    const int old = fieldPresent(colourField) ? fieldInt(colourField) : 256;
    // Off is held as a negative index: a layer at -3 whose nearest colour is 1 becomes -1.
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
  // Layers run last, so the change quoted in the log is a layer only when no entity was converted.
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
