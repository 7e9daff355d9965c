// Texts on the drawing device: fonts prepared for measuring, text boxes, characters drawn
// into their measured cells (or the box as a frame), underlines and labels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"

namespace ombrel {

namespace {

// Packs three values into one word, with eight bits for each of the lower two: Ratio(50, 50, 0) is
// 50 + 50 * 256 = 12850.
constexpr std::uint32_t Ratio(int small, int upper, int third) {
  return static_cast<std::uint32_t>(small | (upper << 8) | (third << 16));
}

void ScaleSizes(_CMxFont* f, double s) {
  f->m_height *= s, f->m_width *= s, f->m_lineGap *= s, f->m_charGap *= s, f->m_vExtra *= s, f->m_hExtra *= s;
}

tagDVT2D Turn(tagDVT2D p, tagDVT2D dir) { return {dir.x * p.x - dir.y * p.y, dir.y * p.x + dir.x * p.y}; }

// A measured text laid out from its reference point: the box's start-bottom corner in the
// text's frame (x0, y0), the frame's origin and direction, and the lean of its characters.
struct Layout {
  _CMxFont font;
  std::uint32_t ratio = 0;
  tyTEXTVOL vol;
  std::vector<tyTEXTCELL> cells;
  tagDVT2D origin, dir;
  double x0 = 0.0, y0 = 0.0, cot = 0.0;

  // The corner order matters to users of the box: 0 to 1 runs along the text and 0 to 3 up its
  // height, which is how kDrawTextMF recovers the directions.
  void Box(tagDVT2D box[4]) const {
    const tagDVT2D local[4] = {{x0, y0}, {x0 + vol.width, y0}, {x0 + vol.width, y0 + vol.height}, {x0, y0 + vol.height}};
    for (int i = 0; i < 4; ++i) {
      const tagDVT2D t = Turn(local[i], dir);
      box[i] = {origin.x + t.x, origin.y + t.y};
    }
  }
};

}  // namespace

// Brings the font to drawing size and picks the character ratio. useEnv is tested first: without
// it the sizes count as device units and are divided by m_scaleX, so 30 at a scale of 10 becomes
// 3. With it, raw keeps the sizes, and otherwise the scale of the base applies. That scale is
// returned, and 1 on the other paths.
double CKDC::_kGetEnvTextFont_And_RatioMF(int useEnv, int raw, std::uint32_t* ratio, _CMxFont* font) const {
  if (!useEnv) {
    if (m_scaleX != 0.0) ScaleSizes(font, 1.0 / m_scaleX);
    *ratio = Ratio(100, 100, 0);
    return 1.0;
  }
  if (raw) {
    *ratio = Ratio(100, 100, 0);
    return 1.0;
  }
  if (!m_pBase) {
    *ratio = Ratio(50, 50, 0);
    return 1.0;
  }
  const CMxEnv& env = m_pBase->m_env;
  double s = 1.0;
  env.ckGetPScale(&s, nullptr);
  *ratio = env.ckGetTextRatio();
  if (s != 1.0) ScaleSizes(font, s);
  return s;
}

double CKDC::kGetTextVolumeMF(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int a, int useEnv,
                              int italic) const {
  _CMxFont copy = *font;
  std::uint32_t ratio = 0;
  _kGetEnvTextFont_And_RatioMF(useEnv, 0, &ratio, &copy);
  return _kGetTextVolumeMF(len, text, &copy, ratio, vol, a, italic);
}

namespace {

Layout LayOut(const CKDC& dc, const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, int a, int useEnv,
              int raw) {
  Layout l;
  l.font = *font;
  dc._kGetEnvTextFont_And_RatioMF(useEnv, raw, &l.ratio, &l.font);
  _kGetTextCellsMF(len, text, &l.font, l.ratio, &l.vol, a, raw == 0 ? 1 : 0, &l.cells);
  // The extras come from the already scaled font and shift the origin along the page axes, not
  // along the text direction.
  l.origin = {pos->x + l.font.m_hExtra, pos->y + l.font.m_vExtra};
  l.dir = l.font.m_dir;
  double k = 0.0;
  const bool italic = raw == 0 && _kGetATextTanSlan(l.font.m_slant, &k);
  tagDVT2D o{0.0, 0.0};
  _kGetNvTextOffset(l.font.m_placement, l.vol.width, l.vol.height, &o);
  l.x0 = o.x, l.y0 = o.y;
  // k is the tangent of the slant, so its inverse is the sideways move per unit of height: a
  // tangent of 2 moves the top of a character 4 high by 2. Raw text skips this and stays upright.
  if (italic) {
    l.x0 += _kGetTextShiftLen(l.font.m_height, k, 1.0, l.font.m_placement, 0);
    l.cot = 1.0 / k;
  }
  return l;
}

}  // namespace

void CKDC::kGetTextBoxMF(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, tagDVT2D box[4], int a,
                         int useEnv, int raw) const {
  LayOut(*this, pos, len, text, font, a, useEnv, raw).Box(box);
}

int CKDC::kGetTextBox(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, tagDVT2D box[4], int a,
                      int useEnv, int raw) const {
  if (len == 0) return 0;
  kGetTextBoxMF(pos, len, text, font, box, a, useEnv, raw);
  return 1;
}

// A given box is used as it stands, and outBox is then not written. Otherwise the measured box
// goes to outBox, if there is one, even when the width is 0 and nothing gets drawn.
void CKDC::kDrawTextMF(const tagDVT2D* pos, const tagDVT2D* box, int len, const char* text, const _CMxFont* font,
                       int a, int useEnv, int raw, tagDVT2D* outBox) {
  const Layout l = LayOut(*this, pos, len, text, font, a, useEnv, raw);
  tagDVT2D local[4];
  const tagDVT2D* drawn = box;
  if (!box) {
    tagDVT2D* at = outBox ? outBox : local;
    l.Box(at);
    if (!(l.vol.width > 0.0)) return;
    drawn = at;
  }
  // A surface that can draw characters shows them in their measured cells instead of the
  // box's frame, so that windows and thumbnails show the text itself.
  if (!m_pDC || !m_pDC->DrawsGlyphs()) {
    _ckDrawBox(drawn);
    return;
  }
  // The cells fill the drawn box: its start-bottom corner, its direction and its measures.
  double width = 0.0, height = 0.0;
  _kGetBoxVolume(drawn, &width, &height);
  if (!(width > 0.0) || !(height > 0.0) || !(l.vol.width > 0.0) || !(l.vol.height > 0.0)) return;
  // u and v are the directions of the box along the text and up its height. The scales then
  // stretch the cells to fill it: a box 60 wide for a text measured at 40 gives sx = 1.5.
  const tagDVT2D u{(drawn[1].x - drawn[0].x) / width, (drawn[1].y - drawn[0].y) / width};
  const tagDVT2D v{(drawn[3].x - drawn[0].x) / height, (drawn[3].y - drawn[0].y) / height};
  const double sx = width / l.vol.width, sy = height / l.vol.height;
  // Leaning characters start clear of the box's slanted side.
  const double start = std::max(0.0, -l.font.m_height * l.cot);

  LOGFONT lf;
  const char* face = m_pBase ? m_pBase->m_font.ckGetFontName(l.font.m_fontId) : kGlobalGetFontName(l.font.m_fontId);
  if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  // In GDI terms a negative value asks for a character height and 0 for a default one, hence the
  // minimum of 1 before the sign is applied.
  lf.lfHeight = -std::max(1, kRoundDC(std::fabs(l.font.m_height * sy * m_scaleX)));
  lf.lfWeight = l.font.ckIsBoldText() ? 700 : 400;
  const LOGFONT oldFont = m_pDC->SelectFont(lf);
  const COLORREF oldColor = m_pDC->SetTextColor(ckGetCurrentPenColor());
  auto toDC = [this](tagDVT2D p) {
    tagDVT2D d;
    kMMtoDC(p, &d);
    return d;
  };
  auto along = [&](double x, double y) {
    return tagDVT2D{drawn[0].x + u.x * x + v.x * y, drawn[0].y + u.y * x + v.y * y};
  };
  for (const tyTEXTCELL& c : l.cells) {
    const unsigned char first = static_cast<unsigned char>(text[c.offset]);
    // Spaces and control codes, including a terminating zero, have no shape to draw. Longer
    // characters pass whatever their first byte is.
    if (c.bytes == 1 && first <= 0x20) continue;
    // Each character leans about its own baseline.
    const double x = (start + c.x) * sx, y = c.y * sy;
    // Mapping three points instead of a size and an angle lets the base and up vectors carry the
    // rotation, the lean and the axis directions of the device.
    const tagDVT2D o = toDC(along(x, y));
    const tagDVT2D e = toDC(along(x + c.width * sx, y));
    const tagDVT2D t = toDC(along(x + c.height * l.cot * sx, y + c.height * sy));
    m_pDC->GlyphOut(std::string(text + c.offset, static_cast<std::size_t>(c.bytes)),
                    {o, {e.x - o.x, e.y - o.y}, {t.x - o.x, t.y - o.y}});
  }
  m_pDC->SetTextColor(oldColor);
  m_pDC->SelectFont(oldFont);
}

void CKDC::kDrawText(const tagDVT2D* pos, const tagDVT2D* box, int len, const char* text, const _CMxFont* font, int a,
                     int useEnv, int raw, tagDVT2D* outBox) {
  const int lineType = m_lineType;
  // The box frame would otherwise take the current line type. kDrawTextMF has several returns, so
  // the change is made out here, where each of them leads to the restore.
  m_lineType = 0;
  kDrawTextMF(pos, box, len, text, font, a, useEnv, raw, outBox);
  m_lineType = lineType;
}

// Needs pts[0] filled in and a nonzero m_scaleX. The offset is 50 device units, so the leader
// looks the same size at different scales: at a scale of 10 it is 5, which leads from (0, 0) to
// (5, 5) and (6, 5).
void CKDC::kGetLabelVts(tagDVT2D pts[3]) const {
  const double s = 50.0 / m_scaleX;
  pts[1] = {pts[0].x + s, pts[0].y + s};
  pts[2] = {pts[0].x + 1.2 * s, pts[0].y + s};
}

void CKDC::kDrawLabel(const tagDVT2D* at, int len, const char* text, const _CMxFont* font) {
  tagDVT2D pts[3] = {*at};
  kGetLabelVts(pts);
  _ckDrawPolyline(3, pts);
  kDrawText(&pts[2], nullptr, len, text, font, 0, 0, 0, nullptr);
}

int CKDC::kGetLabelReg2D(CKDReg2D* reg, const tagDVT2D* at, int len, const char* text, const _CMxFont* font) const {
  const double s = 50.0 / m_scaleX;
  tagDVT2D pts[6] = {*at, {at->x + 1.2 * s, at->y + s}};
  // An empty text leaves two points. The bend of the leader needs no entry, as it lies at the
  // height of the end point and between the two points in x.
  const int n = kGetTextBox(&pts[1], len, text, font, &pts[2], 0, 0, 0) ? 6 : 2;
  CKDReg2D::kGetPolyReg2D(n, pts, reg);
  return 1;
}

void _kDrawTextUnderLine(CKDC* dc, tagDVT2D origin, tagDVT2D a, tagDVT2D b, tagDVT2D offset, int placement,
                         double height, tagDVT2D dir, int italic, double slant, int mode) {
  a = {a.x + offset.x, a.y + offset.y};
  b = {b.x + offset.x, b.y + offset.y};
  // The lean is added while the line still runs along x; after the turn the shift would follow the
  // page instead of the text.
  if (italic) {
    const double s = _kGetTextShiftLen(height, slant, 1.0, placement, mode != 0 ? 4 : 3);
    a.x += s, b.x += s;
  }
  a = Turn(a, dir), b = Turn(b, dir);
  a = {a.x + origin.x, a.y + origin.y};
  b = {b.x + origin.x, b.y + origin.y};
  dc->ckDrawLine(&a, &b, 0);
}

}  // namespace ombrel
