/*
 * Answers for a drawing as a whole: printer pixel size, fonts, text extents, layer visibility,
 * limits, revision names and shifts of the origin. Text is measured on a copy of the caller's font
 * brought to the print scale, so the caller's font keeps its size. Drawing and library-wide font
 * numbers are matched through the font name. A selection save is bracketed by a begin call, which
 * hands header state to the caller and clears part of it, and an end call, which puts the
 * handed-back values in place.
 */
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "ombrel/base.h"

namespace ombrel {

namespace {

CMxBase::PrinterQuery g_printerQuery = nullptr;

}  // namespace

void CMxBase::s_kSetPrinterQuery(PrinterQuery query) { g_printerQuery = query; }

void CMxBase::kSetPrintPix() {
  // The printer is asked once, by the first drawing made after the query was installed.
  static std::mutex lock;
  static bool asked = false;
  static double x = 0.0, y = 0.0;
  const std::lock_guard<std::mutex> hold(lock);
  // While no query is installed the flag stays false, so a later drawing can still ask. The lock
  // keeps two drawings from asking at once.
  if (!asked && g_printerQuery) {
    asked = true;
    // The form !(x >= 0.0) refuses NaN as well as negative sizes; one bad value zeroes both.
    if (!g_printerQuery(&x, &y) || !(x >= 0.0) || !(y >= 0.0)) x = y = 0.0;
  }
  m_printPixX = x, m_printPixY = y;
}

double CMxBase::ckScaleFont(_CMxFont* font) const {
  double s = 1.0;
  m_env.ckGetPScale(&s, nullptr);
  if (s != 1.0) font->ckScaleFont(s);
  return s;
}

// A font added to the drawing is an outline font unless the library-wide number lies among
// the leading stroke fonts (sm_cnStroke, which the client sets).
static std::uint8_t LibraryFontKind(int global) { return global >= CMxFont::sm_cnStroke ? 1 : 0; }

int CMxBase::ckFindFont(const char* name) {
  const int global = kFindFont(name);
  if (global < 0) return -1;
  return m_font.ckGetFontID(name, 1, LibraryFontKind(global));
}

short CMxBase::ckFontG2L(short global, int add) {
  if (global == 0 || kGlobalGetFont()->ckGetAllFontCn() == 0) return 0;
  const std::string name = kGlobalGetFont()->ckGetFontName(global);
  return static_cast<short>(m_font.cxGetFontID(name.c_str(), add, LibraryFontKind(global)));
}

short CMxBase::ckFontL2G(short local) const {
  if (local == 0) return 0;
  return static_cast<short>(kGlobalGetFont()->ckGetFontID(m_font.ckGetFontName(local), 0, 1));
}

double CMxBase::_ckGetTextVolume(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int decimal,
                                 int italic) const {
  // Slanted measuring needs both the caller's request and a nonzero answer for the font's slant.
  const int leans = italic && _kGetATextTanSlan(font->m_slant, nullptr);
  return _kGetTextVolumeMF(len, text, font, m_env.ckGetTextRatio(), vol, decimal, leans);
}

void CMxBase::ckGetTextVolume(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int decimal,
                              int italic) const {
  _CMxFont copy = *font;
  ckScaleFont(&copy);
  _ckGetTextVolume(len, text, &copy, vol, decimal, italic);
}

void CMxBase::ckCalReg2D_AText(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font,
                               CKDReg2D* region, tagDVT2D box[4], int decimal, int italic) const {
  _CMxFont copy = *font;
  ckScaleFont(&copy);
  double tangent = 0.0;
  // The tangent is needed again for the box below, so the measuring is done here on the same
  // scaled copy rather than through ckGetTextVolume.
  const int leans = italic ? _kGetATextTanSlan(copy.m_slant, &tangent) : 0;
  tyTEXTVOL vol;
  _kGetTextVolumeMF(len, text, &copy, m_env.ckGetTextRatio(), &vol, decimal, leans);
  _kGetATextBox(box, *pos, copy.m_height, copy.m_dir, vol.width, vol.height, copy.m_placement, tangent, leans);
  CKDReg2D::kGetPolyReg2D(4, box, region);
}

int CMxBase::ckPushDef() {
  m_defStack.push_back(m_def);
  return 1;
}

int CMxBase::ckPopDef() {
  if (m_defStack.empty()) return 0;
  m_def = m_defStack.back();
  m_defStack.pop_back();
  return 1;
}

}  // namespace ombrel

namespace ombrel {

int CMxPicInfo::ckSetLayerDisp(int index, int on) {
  if (index < 0 || index >= kLayers) return 0;
  m_layers[index].m_hidden = on ? 0 : 1;
  return 1;
}

// Gives 1 as soon as one layer is hidden and 0 when none is, so the flag reports hiding, not
// display.
int CMxPicInfo::ckGetAllLayerDispFlag() const {
  for (const CMxLayer& l : m_layers)
    if (l.m_hidden == 1) return 1;
  return 0;
}

}  // namespace ombrel

namespace ombrel {

int CMxRef::ckGetReg2D(CKDReg2D* out) const {
  // Limits whose lower x is not below the upper x count as unset: the result is 0 and out stays
  // untouched.
  if (!(m_lower.x < m_upper.x)) return 0;
  *out = CKDReg2D(m_lower.x, m_lower.y, m_upper.x, m_upper.y);
  return 1;
}

void CMxRef::ckGetVt4(tagDVT2D out[4]) const {
  out[0] = m_lower, out[1] = {m_upper.x, m_lower.y}, out[2] = m_upper, out[3] = {m_lower.x, m_upper.y};
}

int CMxTag::ckGetTagItem(std::uint16_t id, MxFileTag* out) const {
  for (int i = 0; i < m_count && i < 6; ++i)
    if (m_tags[i].id == id) {
      *out = m_tags[i];
      return 1;
    }
  return 0;
}

const char* const CMxHead::s_pszRevisons[9] = {
    "K-Lorn Orlandt V3.0/W", "K-Lorn Orlandt V4.0/W", "K-Lorn Orlandt V4.1/W",  "K-Lorn Orlandt V5.0/W",
    "K-Lorn Orlandt V5.1/W", "K-Lorn Orlandt V5.2/W", "K-Lorn Orlandt V5.2P/W", "K-Lorn Orlandt V6.0/W", nullptr};

namespace {

// The word in front of the revision number: the last four bytes of the packed defaults
// record, which hold the high half of the triple fill's third value (little-endian).
static_assert(sizeof(CMxDef) == 775 && offsetof(CMxDef, m_fillTriple) == 751);
static_assert(std::endian::native == std::endian::little);
// The third value starts at 751 + 16 = 767, so its high half is bytes 771 to 774, and 775 - 4 =
// 771. That offset need not suit an int's alignment, which is why the users go through memcpy.
unsigned char* WordBeforeRevision(CMxDef& def) { return reinterpret_cast<unsigned char*>(&def) + sizeof(CMxDef) - 4; }

}  // namespace

int CMxHead::_ckBeginSaveSel(CMxFileAtt* fileAtt, CMxPicInfo* picInfo, CMxProp* prop, int* word, unsigned* param) {
  // The properties are copied out first, so a failure returns before the header or the other
  // outputs have changed.
  if (!m_prop._ckDup(prop)) return 0;
  *fileAtt = m_fileAtt;
  *picInfo = m_picInfo;
  std::int32_t w;
  std::memcpy(&w, WordBeforeRevision(m_def), 4);
  *word = w;
  *param = m_param;
  // Copying an empty set over m_prop clears the header's own properties; the caller now holds the
  // former ones for _ckEndSaveSel.
  CMxProp none;
  none._ckDup(&m_prop);
  m_fileAtt.ckInit();
  return 1;
}

int CMxHead::_ckEndSaveSel(const CMxFileAtt* fileAtt, const CMxPicInfo* picInfo, const CMxProp* prop, int word,
                           unsigned param) {
  m_fileAtt = *fileAtt;
  m_picInfo = *picInfo;
  const std::int32_t w = word;
  std::memcpy(WordBeforeRevision(m_def), &w, 4);
  m_param = param;
  return prop->_ckDup(&m_prop);
}

const char* CMxHead::s_ckRevisionNumToStr(int n) { return n >= 1 && n <= 8 ? s_pszRevisons[n - 1] : nullptr; }

int CMxHead::s_ckRevisionStrToNum(const char* text) {
  if (!text) return 0;
  for (int i = 0; s_pszRevisons[i]; ++i)
    if (std::strcmp(text, s_pszRevisons[i]) == 0) return i + 1;
  // One further name shares number 8 with the last table entry; unknown text gives 0.
  return std::strcmp(text, "K-Lorn Quorvex V1.000") == 0 ? 8 : 0;
}

int CMxBase::ckGetPrintOrgVt(tagDVT2D* out) const {
  if (!ckIsPrintOrgVtOn()) {
    if (out) *out = {0, 0};
    return 0;
  }
  if (out) *out = m_env.m_printOrg;
  return 1;
}

int CMxBase::ckGetPrintAngle(double* out) {
  // Bits 1 and 4 must both be set for the angle to count. Otherwise, or when it equals 5.18, the
  // stored angle itself is reset to 0, so this getter can change the drawing.
  if ((m_env.m_printFlags & 5) != 5 || m_env.m_printAngle == 5.18) m_env.m_printAngle = 0.0;
  *out = m_env.m_printAngle;
  return 1;
}

// The reference points, limits and current point must shift by the same amount as the entities, or
// they would no longer fit the geometry.
void CMxBase::ckChxMxBaseOrgVt(double dx, double dy) {
  auto move = [dx, dy](tagDVT2D& p) { p.x += dx, p.y += dy; };
  move(m_env.m_gridRef), move(m_env.m_printOrg);
  move(m_ref.m_ref), move(m_ref.m_lower), move(m_ref.m_upper);
  move(m_current);
  ckChxMxEntGrpOrgVt(dx, dy);
}

}  // namespace ombrel
