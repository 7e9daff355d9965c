/*
 * Turns the pattern texts of the settings into dash elements and writes them into LTYPE records as
 * lists of DXF groups. The entry point walks the settings list; for each entry the record is
 * looked up, its pattern parsed, style names resolved to handle texts, and the old groups replaced
 * together with the pattern length and element count. Parsing touches no drawing data, so styles
 * are resolved in a second pass. A static initializer hooks the entry point into the explode
 * steps.
 */
#include "convert/pitch_patterns.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/explode_common.h"
#include "db/model.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

// Characters of one number beyond this count are dropped silently; parsing goes on.
constexpr std::size_t kNumberLimit = 512;

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The field up to the next comma (or the end), trimmed; p moves past the comma.
std::string field(const char*& p, char stop = ',') {
  // Without a stop character the field runs to the terminator and p stays on it, so further calls
  // yield empty strings instead of reading past the end.
  const char* start = p;
  while (*p && *p != stop) ++p;
  std::string out(start, p);
  if (*p == stop) ++p;
  std::size_t b = out.find_first_not_of(" \t"), e = out.find_last_not_of(" \t");
  return b == std::string::npos ? "" : out.substr(b, e - b + 1);
}

// The first STYLE record whose flags mark a shape file named file, null when none.
Cts* shapeStyle(const char* file) {
  // For shapes the pattern names the shape file, not the STYLE record, so the match is on group 3
  // of records with bit 1 set in group 70.
  DbListEntry* styles = listEntry(DB_CNV, LK_STYLE);
  for (int r = 0; styles && r < styles->count; ++r) {
    Cts& rec = styles->records[r];
    if (rec.datCount < 1) continue;
    const Dat& d = rec.dats[0];
    const char* font = componentField(d, 3);
    if ((intOf(d, 70, 0) & 1) && font && fieldPresent(font) && acadStricmp(strText(fieldInt(font)), file) == 0)
      return &rec;
  }
  return nullptr;
}

Cts* firstStyle() {
  DbListEntry* styles = listEntry(DB_CNV, LK_STYLE);
  return styles && styles->count > 0 ? &styles->records[0] : nullptr;
}

int32_t handleTextOf(const Cts* style) {
  if (!style || style->datCount < 1) return 0;
  char text[24];
  handleVal2Str(text, sizeof text, style->dats[0].handleLow, style->dats[0].handleHigh);
  return strRegister(text);
}

Grp realGroup(int code, double v) {
  Grp g{};
  setGrpContFlt(&g, 0, code, GVT_REAL, v);
  return g;
}
Grp intGroup(int code, int v) {
  Grp g{};
  setGrpContInt(&g, 0, code, GVT_INT, v);
  return g;
}
// The value is a registered string ID, not the text itself.
Grp textGroup(int code, int32_t id) {
  Grp g{};
  setGrpContInt(&g, 0, code, GVT_STR, id);
  return g;
}

}  // namespace

// A number becomes an element at its comma, and a bracket then completes the element pushed last.
// So "0.5,-0.25" gives two plain elements, and a bracket after "-0.25," turns the second into a
// text or shape.
std::vector<PitchElement> parsePitchPattern(const char* pattern, double scale, int scaleMethod) {
  std::vector<PitchElement> out;
  std::string number;
  for (const char* p = pattern; *p;) {
    if (*p == ',') {
      PitchElement e;
      e.length = std::atof(number.c_str());
      out.push_back(e);
      number.clear();
      ++p;
      continue;
    }
    if (*p == '[' && !out.empty()) {
      PitchElement& e = out.back();
      p = skipBlanks(p + 1);
      if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        e.type = 2;
        e.shapeNumber = 1;
        e.text.assign(p + 1, end ? end : p + std::strlen(p));
        // An unclosed quote takes the rest of the pattern as text and leaves p on the terminator,
        // where the later field calls return empty.
        p = end ? end + 1 : p + std::strlen(p);
        if (*p == ',') ++p;
      } else {
        e.type = 4;
        static const char kShape[] = "ｼｪｲﾌﾟ";
        const std::size_t n = std::strlen(kShape);
        if (std::strncmp(p, kShape, n) == 0) std::sscanf(p + n, "%d", &e.shapeNumber);
        field(p, ',');
      }
      e.styleName = field(p, ',');
      const std::string parameters = field(p, ']');
      // Reading stops at the first mismatch, so the parameters must come in this order; those not
      // reached keep 0.
      std::sscanf(parameters.c_str(), "S=%lg,R=%lg,X=%lg,Y=%lg", &e.S, &e.R, &e.X, &e.Y);
      p = skipBlanks(p);
      // Swallows the comma after the bracket, which would otherwise push an extra element of
      // length 0.
      if (*p == ',') ++p;
      continue;
    }
    if (number.size() < kNumberLimit) number += *p;
    ++p;
  }
  // The last number has no comma after it; a blank remainder adds nothing.
  if (number.find_first_not_of(" \t") != std::string::npos) {
    PitchElement e;
    e.length = std::atof(number.c_str());
    out.push_back(e);
  }
  // A lone "0" means no pattern at all, so the record ends up with no groups.
  if (out.size() == 1 && out[0].length < 1e-6) out.clear();
  // R is an angle and is not scaled; with any other method the scale is ignored.
  if (scaleMethod == 1)
    for (PitchElement& e : out) {
      e.length *= scale;
      e.S *= scale;
      e.X *= scale;
      e.Y *= scale;
    }
  return out;
}

// A plain element yields 2 groups, a shape 8 and a text 9.
std::vector<Grp> pitchElementGroups(const PitchElement& e) {
  std::vector<Grp> g{realGroup(49, e.length), intGroup(74, e.type)};
  if (e.type > 0) {
    g.push_back(intGroup(75, e.shapeNumber));
    g.push_back(textGroup(340, e.styleHandle));
    g.push_back(realGroup(46, e.S));
    g.push_back(realGroup(50, e.R));
    g.push_back(realGroup(44, e.X));
    g.push_back(realGroup(45, e.Y));
  }
  if (e.type == 2 || e.type == 3) g.push_back(textGroup(9, strRegister(e.text.c_str())));
  return g;
}

void applyPitchChange(const char* linetype, double scale, const char* pattern) {
  Cts* record = dbSearchCtsByName(DB_CNV, LK_LTYPE, linetype);
  if (!record || record->datCount < 1 || !record->dats[0].component) return;
  std::vector<PitchElement> elements = parsePitchPattern(pattern, scale, currentSettings().LT_SCALE_METHOD);
  const Cts* first = firstStyle();
  const char* firstName = first ? strText(first->nameId) : "";
  for (PitchElement& e : elements) {
    if (e.type == 2) {
      const Cts* style = dbSearchCtsByName(DB_CNV, LK_STYLE, e.styleName.c_str());
      if (!style) {
        appendLog(LogText("＊ 線種「%s」のピッチ指定における参照字体「%s」がありませんので、「%s」で代用します。", linetype,
                          e.styleName.c_str(), firstName)
                      .c_str());
        style = first;
      }
      e.styleHandle = handleTextOf(style);
    } else if (e.type == 4) {
      const Cts* style = shapeStyle(e.styleName.c_str());
      if (!style) {
        appendLog(LogText("＊ 線種「%s」のピッチ指定におけるシェイプ「%s」を持つ字体がありませんので、「%s」で代用します。",
                          linetype, e.styleName.c_str(), firstName)
                      .c_str());
        style = first;
      }
      e.styleHandle = handleTextOf(style);
    }
  }
  std::vector<Grp> groups;
  double total = 0;
  for (const PitchElement& e : elements) {
    const std::vector<Grp> g = pitchElementGroups(e);
    groups.insert(groups.end(), g.begin(), g.end());
    // Gaps are negative, so absolute values are summed: 0.5 and -0.25 give 0.75.
    total += std::fabs(e.length);
  }
  // The component owns its group array: the old one is freed, then pointer and count are both
  // replaced so that they agree. An empty pattern stores null and 0.
  void* c = record->dats[0].component;
  memFree(componentPointer<Grp>(c, LTYPE_GROUPS));
  Grp* copy = groups.empty() ? nullptr : memAllocArray<Grp>(groups.size());
  if (copy) std::memcpy(copy, groups.data(), sizeof(Grp) * groups.size());
  const int32_t n = static_cast<int32_t>(groups.size());
  std::memcpy(static_cast<char*>(c) + LTYPE_GROUP_COUNT, &n, sizeof n);
  setComponentPointer(c, LTYPE_GROUPS, copy);
  if (char* f = componentField(record->dats[0], 40)) lgcChgDXFVAL_FLT(f, total, 0);
  // Counts elements, not groups: two plain dashes give 2 here but 4 in LTYPE_GROUP_COUNT.
  if (char* f = componentField(record->dats[0], 73)) lgcChgDXFVAL_INT(f, static_cast<int>(elements.size()), 0);
}

// Each entry replaces the whole pattern, so of several entries for one linetype the last that
// applies wins.
void applyPitchChanges() {
  const SettingsList& list = currentSettings().CHG_PITCH;
  for (int i = 0; i < list.count; ++i) applyPitchChange(list.textAt(0, i), list.realAt(1, i), list.textAt(2, i));
}

void installPitchChanges() { explodeSteps().applyPitchChanges = applyPitchChanges; }

namespace {
// Its initializer runs the installation during static initialization; the value itself is not
// needed.
const bool gPitchChangesInstalled = (installPitchChanges(), true);
}

}  // namespace tessaly
