// The display filter applied to a group, the index lists of its clipping operations, the
// drawing passes of a group, and its thumbnail.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/device.h"
#include "ombrel/entgrp.h"
#include "ombrel/rasterdc.h"

namespace ombrel {

namespace {

// Calls f(index) for the listed entities: the n indices of idx, or 0..n-1.
template <typename F>
void ForListed(int n, const int* idx, F f) {
  for (int i = 0; i < n; ++i) f(idx ? idx[i] : i);
}

}  // namespace

// While m_kindFilter is zero, nothing is hidden. Otherwise the test runs on a copy whose kind,
// colour and line-type flags are cleared, so only the pen switches and m_cline can hide an entity
// here, and m_filter keeps its own flags.
int CMxEntGrp::ckExIsEnableDispEnt(const CMxEnt* e) const {
  if (!m_kindFilter) return 1;
  _CMxFilterECPLLG f = m_filter;
  f.m_actKind = f.m_actColor = f.m_actLType = 0;
  return f.ckIsEntDispON(e);
}

// Refreshes the values the other methods read. The detection comes first because
// ckGetFilterDispStatus works from the flags it sets.
void CMxEntGrp::ckSetFilterDisp() {
  m_filter.ckDetectDispFilter();
  m_kindFilter = m_filter.ckGetFilterDispStatus();
  m_layerFilter = m_pBase ? m_pBase->m_picInfo.ckGetAllLayerDispFlag() : 0;
}

// The list receives indices into ents, not positions in idx, so it can be passed on as the idx of
// a later step. The other clip and split methods follow the same convention.
int CMxEntGrp::ckLayerClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, std::uint16_t layer) const {
  out.ckAlloc(std::max(n, 0));
  ForListed(n, idx, [&](int i) {
    if (ents[i]->m_attr.m_layer == layer) out.kInc(i);
  });
  return out.ckGetCn() > 0;
}

int CMxEntGrp::ckTypeClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, int nKinds, const int* kinds,
                          int clineMode, int dispCheck) const {
  // Emptied before the early return, so a caller with n = 0 does not see the result of a previous
  // call.
  out.ckEmpty();
  if (n <= 0) return 0;
  out.ckAlloc(n);
  ForListed(n, idx, [&](int i) {
    const CMxEnt* e = ents[i];
    if (dispCheck && !ckExIsEnableDispEnt(e)) return;
    // clineMode 0 takes both sorts, 1 leaves out entities for which ckIsCLine holds, and other
    // values take only those.
    if (clineMode == 1 ? e->ckIsCLine() : clineMode != 0 && !e->ckIsCLine()) return;
    if (std::find(kinds, kinds + nKinds, e->ckType()) != kinds + nKinds) out.kInc(i);
  });
  return out.ckGetCn() > 0;
}

int CMxEntGrp::ckDispClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out) const {
  out.ckAlloc(std::max(n, 0));
  ForListed(n, idx, [&](int i) {
    if (ckExIsEnableDispEnt(ents[i])) out.kInc(i);
  });
  return out.ckGetCn() > 0;
}

// Lists the entities whose boxes meet the view. clipped, if given, tells whether boxes were really
// tested: it stays 0 when the view is null or encloses the region of the whole group.
int CMxEntGrp::ckRegClipEx(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, const CKDReg2D* view,
                           const CKDReg2D* inner, int dispCheck, int* clipped) const {
  if (clipped) *clipped = 0;
  if (n <= 0) return 0;
  const CKDReg2D whole = m_ents.empty() ? CKDReg2D() : m_dispReg;
  // When the view holds the whole group, testing each box would change nothing, so only the
  // display filter is left to apply. This relies on m_dispReg being up to date, and inner plays no
  // part on this path.
  if (!view || (view->xmin <= whole.xmin && whole.xmax <= view->xmax && view->ymin <= whole.ymin &&
                whole.ymax <= view->ymax)) {
    if (dispCheck) return ckDispClip(ents, n, idx, out);
    out.kCopy(n, idx);
    return out.ckGetCn() > 0;
  }
  if (clipped) *clipped = 1;
  out.ckAlloc(n);
  ForListed(n, idx, [&](int i) {
    CMxEnt* e = ents[i];
    if (dispCheck && !ckExIsEnableDispEnt(e)) return;
    CKDReg2D box;
    e->ckGetReg2D(&box);
    if (!box.kIsOverlap(*view)) return;
    // Kind 1 is exempt from the inner test. With an index list a box must lie completely inside
    // inner; without one it is enough that the two overlap.
    if (e->ckType() != 1 && inner) {
      const bool within = idx ? (inner->xmin <= box.xmin && box.xmax <= inner->xmax && inner->ymin <= box.ymin &&
                                 box.ymax <= inner->ymax)
                              : box.kIsOverlap(*inner) != 0;
      if (!within) return;
    }
    out.kInc(i);
  });
  return out.ckGetCn() > 0;
}

// Sorts entities into the lists that _ckDrawDIB draws in turn: 5 and 7 for kind 55, split by
// ckGetImgOver, 14 for ckIsCLine entities and 12 for the rest. Clip texts of kinds 10 and 11 go
// into no list because they are drawn from the clip stack.
int CMxEntGrp::ckSplitGrp(CMxEnt* const* ents, int n, const int* idx, CKIntAr lists[16]) const {
  if (n <= 0) return 0;
  const int images = m_cn.kGet(55);
  lists[4].ckAlloc(images), lists[6].ckAlloc(images);
  lists[5].ckAlloc(images), lists[7].ckAlloc(images);
  lists[12].ckAlloc(n);
  lists[14].ckAlloc(std::min(n, ckGetCLineCn()));
  ForListed(n, idx, [&](int i) {
    const CMxEnt* e = ents[i];
    const int kind = e->ckType();
    // Tested first, so an entity of kind 55 goes to an image list even when ckIsCLine holds for
    // it.
    if (kind == 55)
      (e->ckGetImgOver() ? lists[7] : lists[5]).kInc(i);
    else if (e->ckIsCLine())
      lists[14].kInc(i);
    else if (!(e->ckIsClipText() && (kind == 10 || kind == 11)))
      lists[12].kInc(i);
  });
  return 1;
}

// Returns 1 for a non-empty input even if no text was found, so callers must look at the count of
// texts. The type of the last argument picks the overload: a CKIntAr selects this one, an int the
// one below.
int CMxEntGrp::ckSplitGrpClipTxt(CMxEnt* const* ents, int n, const int* idx, CKIntAr& texts, CKIntAr&) const {
  if (n <= 0) return 0;
  texts.ckAlloc(std::min(n, ckGetClipTextCn()) + 1);
  ForListed(n, idx, [&](int i) {
    if (!ents[i]->ckIsCLine() && ents[i]->ckIsClipText()) texts.kInc(i);
  });
  return 1;
}

int CMxEntGrp::ckSplitGrpClipTxt(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, int none) const {
  out.ckEmpty();
  if (n <= 0 || !none) return 0;
  out.ckAlloc(n + 1);
  ForListed(n, idx, [&](int i) {
    const CMxEnt* e = ents[i];
    const int kind = e->ckType();
    if (!e->ckIsCLine() && ((kind >= 10 && kind <= 20) || kind == 54) && e->ckIsClipText()) out.kInc(i);
  });
  return 1;
}

// Fills the stack with copies, which the caller must release through ckClipStackFree. A layerKey
// of -1 chooses entities by the display filter; another value takes just the entities on that
// layer.
void CMxEntGrp::ckClipStack(CKDC* dc, std::vector<CMxEnt*>& stack, int, int, int mark, int layerKey) {
  for (CMxEnt* e : m_ents) {
    const int kind = e->ckType();
    if (e->ckIsCLine() || !(e->ckIsClipText() || kind == 28 || kind == 29)) continue;
    if (layerKey == -1 ? !ckExIsEnableDispEnt(e) : e->m_attr.m_layer != layerKey) continue;
    // On a printer nothing is culled; elsewhere an entity whose box misses m_cullReg is left out,
    // so that region must be set before this runs.
    if (!dc->ckIsPrinting()) {
      CKDReg2D box;
      e->ckGetReg2D(&box);
      if (!box.kIsOverlap(dc->m_cullReg)) continue;
    }
    // Clip texts and the clip texts of dimensions drawn on this device are stacked; a
    // dimension's copy measures by the drawing's dimension scale.
    const bool text = kind == 10 || kind == 11 || kind == 54;
    // The range test has to come first, as the cast to CMxDim relies on it.
    const bool dim = kind >= 12 && kind <= 20 && static_cast<const CMxDim*>(e)->ckIsDrawStr(dc);
    if ((text || dim) && e->ckIsClipText()) {
      // The attribute bit and the value scale are changed on the copy, so the entity in the group
      // stays as it was.
      CMxEnt* copy = static_cast<CMxEnt*>(e->ckDup());
      if (!copy) continue;
      if (dc->ckGetDCType() != 0 && mark) copy->m_attr.m_attr |= 2;
      if (dim) static_cast<CMxDim*>(copy)->m_valueScale = m_pBase ? m_pBase->m_valueScale : 1.0;
      stack.push_back(copy);
    }
  }
}

void CMxEntGrp::ckClipStackFree(std::vector<CMxEnt*>& stack) {
  for (CMxEnt* e : stack) e->ckDel();
  stack.clear();
}

// Draws an entity only if ckDrawAttr answers nonzero. m_attr.m_attr is put back after each one, so
// changes made to it during drawing do not stay in the entity.
int CMxEntGrp::ckDrawLayerEnts(CKDC* dc, CMxEnt* const* ents, int n, const int* idx) {
  ForListed(n, idx, [&](int i) {
    CMxEnt* e = ents[i];
    const std::uint16_t saved = e->m_attr.m_attr;
    if (e->ckDrawAttr(dc, m_pBase, 1)) e->ckDraw(dc);
    e->m_attr.m_attr = saved;
  });
  return 1;
}

int CMxEntGrp::ckDrawClipArea(CKDC* dc, CMxEnt* const* ents, int n, const int* idx) {
  ForListed(n, idx, [&](int i) {
    tagDVT2D box[4];
    if (ents[i]->ckVGetClipTextBox(dc, box)) dc->_ckDrawBoxBkg(box);
  });
  return 1;
}

// Draws the group in layers from back to front: images, ordinary entities, clip texts on their
// cleared boxes, then ckIsCLine entities. With imagesOnly set, only lists 5 and 7 are drawn. The
// clip stack is filled at the start and released on each way out.
void CMxEntGrp::_ckDrawDIB(CKDC* dc, int imagesOnly) {
  if (m_ents.empty()) return;
  ckClipStackFree(m_clipStack);
  ckClipStack(dc, m_clipStack, 0, 0, 0, -1);
  ckSetFilterDisp();
  CMxEnt* const* ents = m_ents.data();
  const int n = ckGetEntCn();
  CKIntAr shown;
  const bool filtered = ckIsFilterDispOn();
  // Nothing visible: the function leaves before the text clip mode is touched, so only the stack
  // needs cleaning up.
  if (filtered && !ckDispClip(ents, n, nullptr, shown)) {
    ckClipStackFree(m_clipStack);
    return;
  }
  CKIntAr lists[16];
  // A null index list stands for the whole group, which saves building a list when no filter is
  // on.
  ckSplitGrp(ents, filtered ? shown.ckGetCn() : n, filtered ? shown.m_pItems : nullptr, lists);
  // The previous mode is kept and restored at the end, so the caller's device gets back the
  // setting it had.
  const int savedClip = dc->ckSetTextClip(1);
  auto draw = [&](const CKIntAr& list) { ckDrawLayerEnts(dc, ents, list.ckGetCn(), list.m_pItems); };
  // Images appear only when m_revision is 8. List 7 follows list 5, so its images cover those of
  // list 5 where they overlap.
  if (m_pBase && m_pBase->m_revision == 8) {
    if (!imagesOnly) draw(lists[4]);
    draw(lists[5]);
    if (!imagesOnly) draw(lists[6]);
    draw(lists[7]);
  }
  if (!imagesOnly) draw(lists[12]), draw(lists[13]);
  dc->ckSetTextClip(2);
  // The clip texts were left out of the ordinary pass, so they are drawn from the stack
  // whether or not a filter switch is on; otherwise a display-all drawing would lose them.
  if (!m_clipStack.empty()) {
    CKIntAr stacked, texts, spare;
    CMxEnt* const* stack = m_clipStack.data();
    // The stack was filled before ckSetFilterDisp ran, so its copies are tested here against the
    // refreshed flags.
    if (ckDispClip(stack, static_cast<int>(m_clipStack.size()), nullptr, stacked) &&
        ckSplitGrpClipTxt(stack, stacked.ckGetCn(), stacked.m_pItems, texts, spare) && !imagesOnly) {
      // The background boxes come after the ordinary entities, to clear what lies behind the
      // texts, and before the first text, so that no box wipes out a neighbouring text.
      ckDrawClipArea(dc, stack, texts.ckGetCn(), texts.m_pItems);
      ckDrawLayerEnts(dc, stack, texts.ckGetCn(), texts.m_pItems);
    }
  }
  if (!imagesOnly) draw(lists[14]), draw(lists[15]);
  dc->ckSetTextClip(savedClip);
  ckClipStackFree(m_clipStack);
}

// Rebuilds the in-use marks of the layers and returns 1 if at least one entity that is not
// ckIsCLine lies on a displayed layer.
int CMxEntGrp::ckReSetLayerStatus() {
  if (!m_pBase) return 0;
  CMxPicInfo& info = m_pBase->m_picInfo;
  for (CMxLayer& l : info.m_layers) l.m_inUse = 0;
  int shown = 0;
  for (CMxEnt* e : m_ents) {
    std::uint16_t& layer = e->m_attr.m_layer;
    // Layer numbers run from 1 to 255 and are used less one as an index. Others are changed to 1
    // in the entity itself: 300 becomes 1 and marks m_layers[0]. This happens before the ckIsCLine
    // test, so those entities are corrected too.
    if (layer == 0 || layer > 255) layer = 1;
    if (e->ckIsCLine()) continue;
    info.m_layers[layer - 1].m_inUse = 1;
    if (info.ckIsTheLayerDisp(layer - 1)) shown = 1;
  }
  return shown;
}

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The library's fixed table of 256 colours.
const std::array<Rgb, 256>& FixedColours() {
  static const std::array<Rgb, 256> table = [] {
    std::array<Rgb, 256> t{};
    const Rgb head[] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    int i = 0;
    for (const Rgb& c : head) t[static_cast<std::size_t>(i++)] = c;
    for (int g : {4, 8, 12, 17, 22, 28, 34, 41, 85, 77, 66, 57})
      t[static_cast<std::size_t>(i++)] = {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)};
    const Rgb more[] = {{255, 124, 128}, {255, 80, 80},   {214, 0, 147},  {204, 236, 255},
                        {239, 214, 198}, {231, 231, 214}, {173, 169, 144}};
    for (const Rgb& c : more) t[static_cast<std::size_t>(i++)] = c;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) {
          // The eight corners of the colour cube are already in the head and tail lists. With four
          // more left out, the loops add 216 - 8 - 4 = 204 colours in steps of 51.
          const bool corner = (r == 0 || r == 5) && (g == 0 || g == 5) && (b == 0 || b == 5);
          const bool left = (r == 0 && g == 1 && b == 5) || (r == 0 && g == 5 && b == 1) || (r == 1 && g == 0 && b == 5) ||
                            (r == 1 && g == 5 && b == 0);
          if (corner || left) continue;
          t[static_cast<std::size_t>(i++)] = {std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)};
        }
    // The parts must add up to exactly 256, as i is not checked: 10 + 12 + 7 + 204 + 1 + 12 + 2 +
    // 8.
    t[static_cast<std::size_t>(i++)] = {165, 0, 33};
    for (int g : {95, 119, 134, 150, 203, 178, 215, 221, 227, 234, 241, 248})
      t[static_cast<std::size_t>(i++)] = {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)};
    t[static_cast<std::size_t>(i++)] = {255, 251, 240};
    t[static_cast<std::size_t>(i++)] = {160, 160, 164};
    const Rgb tail[] = {{128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const Rgb& c : tail) t[static_cast<std::size_t>(i++)] = c;
    return t;
  }();
  return table;
}

// Screen pixels per millimetre: a fixed 96 dpi, so that thumbnails do not depend on a screen.
constexpr double kScreenPixPerMM = 96.0 / 25.4;

}  // namespace

std::uint32_t CKDib::RgbAt(int x, int y) const {
  // Rows are stored bottom up, so y = 0, the top row, is the last one in bits. Palette entries
  // hold blue, green, red, hence the reversed order below. x and y must lie inside the picture.
  const std::uint8_t* c = colors[bits[static_cast<std::size_t>(height - 1 - y) * Stride() + x]];
  return RGB(c[2], c[1], c[0]);
}

// Renders the group centred in a 256-colour picture. Returns null for a side outside 1 to 16384 or
// for a group without a usable region.
std::unique_ptr<CKDib> CMxEntGrp::ckDrawToDIB(int width, int height, int oldColors) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  CKDReg2D box;
  // ckIsCLine entities determine the region only when the group has nothing else; an empty group
  // also takes this branch, as both counts are 0.
  if (ckGetCLineCn() == ckGetEntCn()) {
    if (!ckGetReg2DCline(&box)) return nullptr;
  } else if (!ckGetReg2D(&box)) {
    return nullptr;
  }
  const double bw = box.dx(), bh = box.dy();
  // One side may be zero, as with a single horizontal line; two zero sides or a value that is not
  // finite leave no scale to compute.
  if (!(bw > 0.0 || bh > 0.0) || !std::isfinite(bw) || !std::isfinite(bh)) return nullptr;

  auto dib = std::make_unique<CKDib>();
  dib->width = width, dib->height = height;
  dib->xPelsPerMeter = dib->yPelsPerMeter = static_cast<int>(kScreenPixPerMM * 1000);
  dib->sizeImage = height * dib->Stride();
  std::array<Rgb, 256> table{};
  if (oldColors) {
    auto rgb = [](COLORREF c) { return Rgb{std::uint8_t(c & 0xFF), std::uint8_t((c >> 8) & 0xFF), std::uint8_t(c >> 16)}; };
    // Entry 0 is the background and the colours follow from entry 1. Entries after kColorCount
    // stay black and are kept out of the search below.
    table[0] = rgb(CKUi::sm_rgbBkg);
    for (int i = 0; i < kColorCount; ++i) table[static_cast<std::size_t>(i) + 1] = rgb(CKUi::sm_rgbs[i]);
  } else {
    table = FixedColours();
  }
  for (int i = 0; i < 256; ++i) {
    const Rgb& c = table[static_cast<std::size_t>(i)];
    dib->colors[i][0] = c[2], dib->colors[i][1] = c[1], dib->colors[i][2] = c[0], dib->colors[i][3] = 0;
  }

  // Drawn in RGB, then each pixel takes the nearest colour of the table.
  CKBitmap rgb(width, height, CKUi::sm_rgbBkg);
  CKRasterDC raster(&rgb);
  // The smaller scale wins, so both sides fit with five pixels to spare: 105 by 55 pixels for a 50
  // by 20 region gives min(2, 2.5) = 2. If bw is zero, this quotient is infinite and the next line
  // replaces it with the one for the height.
  double f = (width - 5) / bw;
  if (bh > 0.0) f = bw > 0.0 ? std::min(f, (height - 5) / bh) : (height - 5) / bh;
  const double cx = (box.xmin + box.xmax) / 2, cy = (box.ymin + box.ymax) / 2;
  CKDC dc;
  // Puts the centre of the region at the centre of the picture. The vertical scale is negative
  // because drawing y runs upwards and pixel rows run downwards.
  dc.kInit(std::trunc(width / 2.0 - f * cx), std::trunc(f * cy + height / 2.0), f, -f);
  dc.m_pDC = &raster;
  dc.m_pBase = m_pBase;
  dc.m_ltScale = kScreenPixPerMM;
  raster.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
  CRect clip;
  dc.kMMtoIDC(&box, &clip);
  clip = {clip.left - 1, clip.top - 1, clip.right + 2, clip.bottom + 2};
  raster.SetClipRect(clip);
  dc.m_clipRect = clip;
  // Must be set before _ckDrawDIB, whose clip stack leaves out texts outside this region.
  dc.m_cullReg = box;
  _ckDrawDIB(&dc, 0);

  dib->bits.assign(static_cast<std::size_t>(dib->sizeImage), 0);
  // Remembers the answer for each colour, so the table is searched once per distinct colour and
  // not once per pixel.
  std::unordered_map<COLORREF, std::uint8_t> nearest;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &dib->bits[static_cast<std::size_t>(height - 1 - y) * dib->Stride()];
    for (int x = 0; x < width; ++x) {
      const COLORREF c = rgb.At(x, y);
      auto it = nearest.find(c);
      if (it == nearest.end()) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075, so an
        // entry is always found. On a tie the lower index stays.
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < (oldColors ? kColorCount + 1 : 256); ++i) {
          const Rgb& t = table[static_cast<std::size_t>(i)];
          const int d = (t[0] - r) * (t[0] - r) + (t[1] - g) * (t[1] - g) + (t[2] - b) * (t[2] - b);
          if (d < bestD) best = i, bestD = d;
        }
        it = nearest.emplace(c, static_cast<std::uint8_t>(best)).first;
      }
      row[x] = it->second;
    }
  }
  return dib;
}

}  // namespace ombrel
