/*
 * Holds the colours, pens, line patterns and folders that the whole program shares. kMixLoadEnv
 * sets them up: it finds the module's folder, picks the style folder and has CKUi build its pens,
 * which in turn prepares the line types. It has to run before pens, patterns or paths are read.
 * Line patterns are kept twice, as defined and as fractions of a cycle, so that a change of scale
 * only changes the cycle length.
 */
#include "ombrel/display.h"

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "ombrel/device.h"

namespace ombrel {

int CKUi::sm_iPaper = 4, CKUi::sm_iOrientation = 1;
// Two runs of six sizes with the longer side first; within a run each sheet has about twice the
// area of the one before.
tagDVT2D CKUi::sm_vtPapers[12] = {{210, 148}, {297, 210}, {420, 297}, {594, 420}, {840, 594}, {1188, 840},
                                  {182, 128}, {257, 182}, {364, 257}, {514, 364}, {728, 514}, {1028, 728}};
// The ratio is 10 to the power of the number of decimals, here 10^3 = 1000, so the two must be
// changed together.
int CKUi::sm_bDlgDecimal = 1, CKUi::sm_cnDlgDecimal = 3, CKUi::sm_iRatioDlgDecimal = 1000;
COLORREF CKUi::sm_rgbsFix[8] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 0, 255), RGB(0, 255, 0),
                                RGB(255, 255, 0), RGB(128, 0, 255), RGB(64, 0, 0),  RGB(255, 0, 255)};
COLORREF CKUi::sm_rgbs[kColorCount] = {
    RGB(0, 0, 0),     RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0), RGB(0, 0, 255),     RGB(255, 0, 255),
    RGB(0, 255, 255), RGB(128, 128, 128), RGB(191, 0, 0),     RGB(0, 191, 0),   RGB(191, 191, 0),   RGB(0, 0, 191),
    RGB(191, 0, 191), RGB(0, 191, 191),   RGB(192, 192, 192), RGB(63, 63, 63),  RGB(191, 0, 0),     RGB(0, 191, 0),
    RGB(191, 191, 0), RGB(0, 0, 191),     RGB(191, 0, 191),   RGB(0, 191, 191), RGB(192, 192, 192), RGB(85, 85, 85),
    RGB(0, 255, 255), RGB(255, 0, 0),     RGB(255, 0, 255),   RGB(0, 0, 0)};
COLORREF CKUi::sm_rgbSel = RGB(255, 0, 0), CKUi::sm_rgbSecond = RGB(255, 0, 255);
COLORREF CKUi::sm_rgbXor = RGB(255, 0, 0), CKUi::sm_rgbBkg = RGB(255, 255, 255);
int CKUi::sm_irgbPrn = 0, CKUi::sm_irgbSel = 0, CKUi::sm_irgbBkg = 0, CKUi::sm_irgbFrg = 0;
int CKUi::sm_bFixPenColor = 0, CKUi::sm_iBlackWhite = 0;

void CKUi::kInit(int blackBackground) {
  // Colour 0 is set opposite to the background so that it stays visible. It comes before the dot
  // pens, which copy the colour table.
  sm_rgbs[0] = blackBackground ? RGB(255, 255, 255) : RGB(0, 0, 0);
  sm_rgbBkg = blackBackground ? RGB(0, 0, 0) : RGB(255, 255, 255);
  kInitDotPens();
  m_penBkg = {PS_SOLID, 0, sm_rgbBkg};
  m_penWhite = {PS_SOLID, 0, RGB(255, 255, 255)};
  // A selection colour equal to the background could not be seen, so colour 0 takes its place.
  // This replaces the shared value, and the pens and the XOR colour below are made from the
  // result.
  if (sm_rgbSel == sm_rgbBkg) sm_rgbSel = sm_rgbs[0];
  m_penSel = {PS_SOLID, 0, sm_rgbSel};
  m_penSelDot = {PS_DOT, 0, sm_rgbSel};
  sm_rgbXor = sm_rgbSel;
  if (sm_rgbSecond == sm_rgbBkg) sm_rgbSecond = sm_rgbs[0];
  m_penSecondDot = {PS_DOT, 0, sm_rgbSecond};
  m_brushBkg = {false, sm_rgbBkg};
  m_brushWhite = {false, RGB(255, 255, 255)};
  CKDC::sm_ckLType.kInit();
}

void CKUi::kInitDotPens() {
  // Colour 27 is forced to black whatever the table holds.
  for (int c = 0; c < kColorCount; ++c)
    for (int w = 0; w < kWidthCount; ++w) m_dotPens[c][w] = {PS_SOLID, w, c == 27 ? RGB(0, 0, 0) : sm_rgbs[c]};
}

// A colour or width out of range falls back to index 0, so the reference returned is valid for any
// input.
const CPen& CKUi::kGetDotPen(int color, int width) const {
  if (color < 0 || color >= kColorCount) color = 0;
  if (width < 0 || width >= kWidthCount) width = 0;
  return m_dotPens[color][width];
}

namespace {
// Each pattern gives the number of elements, the cycle length and the elements, with gaps
// negative. The absolute values add up to the length: 3 + 1 + 1 + 1 + 3 = 9 for kDashDot. Broken
// patterns begin and end with a dash, so the dashes of neighbouring cycles join.
constexpr tagMxLTypeData kSolid = {1, 30, {30}};
constexpr tagMxLTypeData kDot = {3, 3, {1, -1, 1}};
constexpr tagMxLTypeData kFine = {3, 3, {0.5, -2, 0.5}};
constexpr tagMxLTypeData kDashDot = {5, 9, {3, -1, 1, -1, 3}};
constexpr tagMxLTypeData kDashDotDot = {7, 10, {2.5, -1, 1, -1, 1, -1, 2.5}};
constexpr tagMxLTypeData kDash = {3, 7, {2.5, -2, 2.5}};
constexpr tagMxLTypeData kLongDashDot = {5, 23, {8.5, -2, 2, -2, 8.5}};
constexpr tagMxLTypeData kLongDashDotDot = {7, 25, {6.5, -2, 3, -2, 3, -2, 6.5}};
}  // namespace

// The position is the line type number. Types 8 to 15 repeat 0 to 7, and 16 is the dotted pattern
// again.
const tagMxLTypeData CKLType::sm_LTtables[kLineTypeCount] = {
    kSolid, kDot,     kFine,       kDashDot, kDashDotDot,  kDash,           kLongDashDot, kLongDashDotDot, kSolid, kDot,
    kFine,  kDashDot, kDashDotDot, kDash,    kLongDashDot, kLongDashDotDot, kDot};
tagMxLTypeData CKLType::sm_LTRtables[kLineTypeCount] = {};

void CKLType::_kInit(const tagMxLTypeData* src, tagMxLTypeData* dst) {
  dst->count = src->count;
  dst->length = src->length;
  // Elements become fractions of the cycle: the 2.5 of kDash becomes 2.5 / 7, about 0.357. The
  // limit of 20 bounds the copy.
  for (int i = 0; i < src->count && i < 20; ++i) dst->elements[i] = src->elements[i] / src->length;
}

void CKLType::kInit() {
  // Runs once, so that loading the environment again does not reset lengths already scaled by
  // kSetDCLType.
  if (m_initialised) return;
  for (int i = 0; i < kLineTypeCount; ++i) _kInit(&sm_LTtables[i], &sm_LTRtables[i]);
  m_initialised = 1;
}

void CKLType::kSetDCLType(double scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  // Starts from the unscaled table, so repeated calls do not multiply up: scale 2 makes the kDash
  // cycle 14 however often the scale changed before.
  for (int i = 0; i < kLineTypeCount; ++i) sm_LTRtables[i].length = sm_LTtables[i].length * scale;
}

// The elements pointer leads into the shared table and must not be freed. They are fractions, to
// be multiplied by the returned length; an unknown type gives the solid line.
int CKLType::kGetDCLType(int type, double* length, const double** elements) const {
  if (type < 0 || type >= kLineTypeCount) type = 0;
  const tagMxLTypeData& t = sm_LTRtables[type];
  if (length) *length = t.length;
  if (elements) *elements = t.elements;
  return t.count;
}

namespace {

// A static inside the function is built on first use, which avoids depending on the order in which
// other globals are initialised.
std::string& ModulePath() {
  static std::string path;
  return path;
}

std::string& StylePath() {
  static std::string path;
  return path;
}

bool HasStyleFolder(const std::string& folder) {
  std::error_code ec;
  // The error code overload reports a folder that cannot be read as false and does not throw.
  return std::filesystem::is_directory(std::filesystem::path(folder) / "Style", ec);
}

}  // namespace

std::string detail::FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  // Keeps the trailing slash, so names can be appended directly: "/a/lib/x.so" gives "/a/lib/". A
  // name without a slash comes back unchanged.
  return slash == std::string::npos ? file : file.substr(0, slash + 1);
}

int kMixLoadEnv(const char* /*unused*/, int blackBackground) {
  Dl_info info{};
  std::string file;
  // Asks the loader which module contains this very function; on failure the path stays empty and
  // no data folder is searched.
  if (dladdr(reinterpret_cast<void*>(&kMixLoadEnv), &info) && info.dli_fname) file = info.dli_fname;
  ModulePath() = detail::FolderOf(file);
  // Installed: <prefix>/lib -> <prefix>/share/quillarch; in the build tree: bin -> resources.
  StylePath() = ModulePath();
  // The first candidate with a Style folder wins; with none, the style path stays the module's own
  // folder.
  for (const char* data : {"../share/quillarch/", "../resources/"}) {
    const std::string folder = ModulePath() + data;
    if (!ModulePath().empty() && HasStyleFolder(folder)) {
      StylePath() = folder;
      break;
    }
  }
  _CKMVar::kInitSinTable();
  CKDC::sm_ckUI.kInit(blackBackground);
  return 1;
}

int kMixSaveEnv() { return 1; }

const char* kMixGetModulPath() { return ModulePath().c_str(); }
const char* kMixGetStylePath() { return StylePath().c_str(); }

// Stores the value and returns 1 only if it differs at the precision dialogs show. With ratio
// 1000, 1.2344 and 1.23449 both truncate to 1234 and count as equal, while 1.235 is a change. The
// added 0.05 keeps a product such as 1233.9999999 from dropping to 1233.
int _kInvDlgDouble(double value, double& stored) {
  if (CKUi::sm_bDlgDecimal) {
    const double ratio = CKUi::sm_iRatioDlgDecimal;
    if (std::trunc(value * ratio + 0.05) == std::trunc(stored * ratio + 0.05)) return 0;
  } else if (value == stored) {
    return 0;
  }
  stored = value;
  return 1;
}

}  // namespace ombrel
