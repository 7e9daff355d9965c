#include "convert/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "dimension/text_width.h"
#include "dxf/name_index.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/defaults.h"

namespace tessaly {
namespace {

bool isSingleLineText(int type) { return type == DT_TEXT || type == DT_ATTDEF || type == DT_ATTRIB; }
int heightCode(int type) { return type == DT_ARCALIGNEDTEXT ? 42 : 40; }

// Calls f(record, dat) for every data set of BLOCK, then ENTITIES.
template <class F>
void forEachEntity(F f) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) forEachDat(DB_CNV, kind, f);
}

std::string formatCode(char code, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\%c%lg;", code, value);
  return buf;
}

void clearField(const Dat& dat, int code) {
  if (char* f = componentField(dat, code)) setFieldFlags(f, 0);
}

// A height or width factor far from what the text's points give takes that value,
// marked present so that the writer writes it (an absent width factor would
// otherwise keep its new value unseen in the file). A candidate of zero or no
// number (points that coincide, a zero height or width) is no measure and
// changes nothing: taken, it would make the text vanish.
void replaceIfFar(char* field, double candidate) {
  if (!field || !std::isfinite(candidate) || candidate <= 0) return;
  double value = fieldReal(field);
  if (value < 0.3 * candidate || value > 3.0 * candidate) lgcChgDXFVAL_FLT(field, candidate, 0);
}

double realOrZero(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  return f && fieldPresent(f) ? fieldReal(f) : 0.0;
}

struct TextProperties {
  std::string style;
  double height, width, oblique;
  int flags;
};

// The style field of a text (null for other data sets) and its properties.
char* readTextProperties(TextProperties& out, const Dat& dat) {
  if (!isSingleLineText(dat.type) && dat.type != DT_MTEXT) return nullptr;
  char* style = componentField(dat, 7);
  out.style = strText(presentStrId(style));
  out.height = fieldReal(componentField(dat, 40));
  if (dat.type == DT_MTEXT) {
    out.width = 1.0;
    out.oblique = 0.0;
    out.flags = 0;
  } else {
    const char* width = componentField(dat, 41);
    out.width = fieldPresent(width) ? fieldReal(width) : 1.0;
    out.oblique = fieldReal(componentField(dat, 51));
    out.flags = fieldInt(componentField(dat, 71));
  }
  return style;
}

struct StyleEntry {
  std::string name;
  int32_t id;
  std::string base;  // the name texts are matched by
  double height, width, oblique;
  int flags;
  int ordinal;  // of the base style in the table as it began
  int variants;
  int record;  // the STYLE record
};

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// 1 and the entry when a style of the text's base fits all its properties;
// else 0 with the base entry. count: entries of the base with the text's
// height and width factor that were met.
int findMatchingStyle(int& index, int& count, const TextProperties& p, const std::vector<StyleEntry>& table) {
  int base = -1;
  count = 0;
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const StyleEntry& e = table[i];
    if (acadStricmp(e.base.c_str(), p.style.c_str()) != 0) continue;
    base = i;
    if (!near(e.height, p.height) || !near(e.width, p.width)) continue;
    ++count;
    if (near(e.oblique, p.oblique) && e.flags == p.flags) {
      index = i;
      return 1;
    }
  }
  index = base < 0 ? 0 : base;
  return 0;
}

// A STYLE record for a text's properties: the base style's record under a new name.
int32_t addDerivedStyle(std::vector<StyleEntry>& table, int base, int count, const TextProperties& p, bool fewStyles) {
  const StyleEntry& b = table[base];
  std::string name = formatStyleNumber(p.height) + "W" + formatStyleNumber(p.height * p.width);
  if (count > 0) name += "Z" + std::to_string(count);
  if (!fewStyles) name += "S" + std::to_string(b.ordinal);
  std::string unique = name;
  if (static_cast<int>(name.size()) > db().nameLengthLimit) {
    unique = "DERIVED_STYLE";
    makeUniqueName(DB_CNV, LK_STYLE, unique, "DERIVED_STYLE");
    appendLog(LogText("＊ 字体名生成において、新しい字体名 %s が文字数過多のため、%s に変更しました。", name.c_str(),
                      unique.c_str())
                  .c_str());
  } else if (makeUniqueName(DB_CNV, LK_STYLE, unique, name.c_str())) {
    appendLog(LogText("＊ 字体名生成において、新しい字体名 %s が既存のものと重複するため、%s に変更しました。",
                      name.c_str(), unique.c_str())
                  .c_str());
  }
  int32_t id = strRegister(unique.c_str());
  DbListEntry* styles = listOf(DB_CNV, LK_STYLE);
  Dat copy = styles->records[b.record].dats[0];
  copy.line = 0;
  copy.handleLow = copy.handleHigh = 0;
  Cts rec{};
  setCtsContents(&rec, id, 1, 1, &copy, id, 0, 0, 0);
  dbInsert(DB_CNV, 2, styles, styles->count, &rec, 1);
  table.push_back({unique, id, b.base, p.height, p.width, p.oblique, p.flags, b.ordinal, count, styles->count - 1});
  return id;
}

}  // namespace

bool isStyledText(int type) {
  return type == DT_TEXT || type == DT_ATTDEF || type == DT_ATTRIB || type == DT_MTEXT || type == DT_ARCALIGNEDTEXT ||
         type == DT_RTEXT;
}

void unfitTexts() {
  const int version = currentSettings().CNV_VER;
  forEachEntity([&](Cts&, Dat& dat) {
    if (!isSingleLineText(dat.type)) return;
    char* justification = componentField(dat, 72);
    if (!justification || !fieldPresent(justification)) return;
    int horizontal = fieldInt(justification);
    if (horizontal != 3 && horizontal != 5) return;
    int n = std::max(1, countTextChars(strText(fieldInt(componentField(dat, 1))), version));
    double dx = fieldReal(componentField(dat, 11)) - fieldReal(componentField(dat, 10));
    double dy = fieldReal(componentField(dat, 21)) - fieldReal(componentField(dat, 20));
    double distance = std::hypot(dx, dy);
    double angle = std::atan2(dy, dx) * 180.0 / M_PI;
    if (angle < 0) angle += 360.0;
    if (angle >= 360.0) angle -= 360.0;
    char* height = componentField(dat, 40);
    char* width = componentField(dat, 41);
    if (horizontal == 3)
      replaceIfFar(height, distance / (n * fieldReal(width)));
    else
      replaceIfFar(width, distance / (n * fieldReal(height)));
    setFieldInt(justification, 0);
    lgcChgDXFVAL_FLT(componentField(dat, 50), angle, 0);
    clearField(dat, dat.type == DT_TEXT ? 73 : 74);
    for (int code : {11, 21, 31}) clearField(dat, code);
  });
}

int copyCodeValue(std::string& out, const char* text) {
  const char* end = std::strchr(text, ';');
  if (!end) return static_cast<int>(std::strlen(text));
  out.append(text, end);
  return static_cast<int>(end - text) + 1;
}

std::string scaledMtextCodes(const char* text, double ratio, double heightScale) {
  std::string out;
  int depth = 0;
  bool braceSeen = false;
  bool leadingWidth = false;
  for (const char* p = text; *p;) {
    if (isSjisPair(p)) {  // a trail byte may look like "\", "{" or "}"
      out.append(p, 2);
      p += 2;
      continue;
    }
    if (*p == '{' || *p == '}') {
      depth += *p == '{' ? 1 : -1;
      braceSeen = true;
      out += *p++;
      continue;
    }
    if (*p == '\\' && (p[1] == 'W' || p[1] == 'H')) {
      char code = p[1];
      std::string value;
      p += 2 + copyCodeValue(value, p + 2);
      if (code == 'H' && !value.empty() && (value.back() == 'x' || value.back() == 'X')) {
        // A height relative to the text's own ("\H0.7x;") follows that height,
        // which is magnified already: it stays as written. Made absolute, it
        // would lose the text's height (0.7 units instead of 0.7 times).
        out += "\\H" + value + ";";
        continue;
      }
      double v = std::strtod(value.c_str(), nullptr);
      out += formatCode(code, v * (code == 'W' ? ratio : heightScale));
      if (code == 'W' && !braceSeen && depth == 0) leadingWidth = true;
      continue;
    }
    if (*p == '\\' && (p[1] == '{' || p[1] == '}' || p[1] == '\\')) {
      out.append(p, 2);
      p += 2;
      continue;
    }
    out += *p++;
  }
  return leadingWidth ? out : formatCode('W', ratio) + out;
}

void scaleMtextWidthCodes(Dat& mtext, double ratio) {
  char* field = componentField(mtext, 1);
  if (!field) return;
  std::string text = scaledMtextCodes(strText(fieldInt(field)), ratio, currentSettings().TEXT_MAGNI_H);
  // A text of its own: slot 0 shares the old one.
  setFieldInt(field, strRegister(text.c_str()));
}

void magnifyTexts() {
  CnvSettings& s = currentSettings();
  if (s.TEXT_MAGNI_H == 0.0) s.TEXT_MAGNI_H = 1.0;
  if (s.TEXT_MAGNI_W == 0.0) s.TEXT_MAGNI_W = 1.0;
  double ratio = s.TEXT_MAGNI_W / s.TEXT_MAGNI_H;
  forEachEntity([&](Cts& rec, Dat& dat) {
    if (!isStyledText(dat.type) || !(s.TEXT_MAGNI_TRG & ((rec.blockRefMarks & 1) ? 2 : 1))) return;
    if (char* height = componentField(dat, heightCode(dat.type)))
      setFieldReal(height, fieldReal(height) * s.TEXT_MAGNI_H);
    if (dat.type == DT_MTEXT) {
      scaleMtextWidthCodes(dat, ratio);
    } else if (dat.type != DT_RTEXT) {
      if (char* width = componentField(dat, 41))
        lgcChgDXFVAL_FLT(width, fieldPresent(width) ? fieldReal(width) * ratio : ratio, 0);
    }
  });
}

void adjustTextWidths() {
  const CnvSettings& s = currentSettings();
  // A value other than 1 or 2 adjusts as 0 does: fixed lengths, the converted drawing's styles.
  const int mode = s.ADJ_EACH_FONT == 1 || s.ADJ_EACH_FONT == 2 ? s.ADJ_EACH_FONT : 0;
  struct Fonts {
    std::string font, bigFont;
  };
  std::unordered_map<std::string, Fonts> styles;
  forEachDat(mode == 2 ? DB_ORG : DB_CNV, LK_STYLE, [&](Cts& rec, Dat& dat) {
    styles.emplace(foldName(strText(rec.nameId)),
                   Fonts{strText(presentStrId(componentField(dat, 3))), strText(presentStrId(componentField(dat, 4)))});
  });
  const double full[2] = {s.ADJ_FIX_FULL_S, s.ADJ_FIX_FULL_D};
  const double half[2] = {s.ADJ_FIX_HALF_S, s.ADJ_FIX_HALF_D};
  const bool debug = rthDebugEnabled();
  forEachEntity([&](Cts&, Dat& dat) {
    if (!isSingleLineText(dat.type)) return;
    char* width = componentField(dat, 41);
    double w = fieldPresent(width) ? fieldReal(width) : 1.0;
    const char* style = componentField(dat, 7) && fieldPresent(componentField(dat, 7))
                            ? strText(fieldInt(componentField(dat, 7)))
                            : "STANDARD";
    const char* font = "TXT";
    const char* bigFont = "BIGFONT";
    if (auto it = styles.find(foldName(style)); it != styles.end()) {
      font = it->second.font.c_str();
      bigFont = it->second.bigFont.c_str();
    }
    TextLength len = getTextLen(strText(fieldInt(componentField(dat, 1))), mode != 0, font, bigFont, full, half, 0);
    double ratio = mode == 0   ? len.fixed[0] / len.fixed[1]
                   : mode == 1 ? len.fixed[0] / len.proportional
                               : len.proportional / len.fixed[1];
    // An empty text (or zero scales) gives no ratio; a width factor of 0 is no width.
    if (!std::isfinite(ratio) || ratio == 0.0 || std::fabs(std::fabs(ratio) - 1.0) < 1e-6) return;
    lgcChgDXFVAL_FLT(width, ratio * w, 0);
    if (debug) appendLog(LogText("  ---> Gr.41 Changed : %lg -> %lg", w, ratio * w).c_str());
  });
}

void ensureTextStyles() {
  Cts* standard = dbSearchCtsByName(DB_CNV, LK_STYLE, "STANDARD");
  int32_t id = standard ? standard->nameId : SID_STANDARD;
  bool changed = false;
  forEachEntity([&](Cts&, Dat& dat) {
    if (!isStyledText(dat.type)) return;
    if (char* style = componentField(dat, 7); style && !fieldPresent(style)) {
      lgcChgDXFVAL_STR(style, id, 0);
      changed = true;
    }
  });
  if (changed) repairAddStyle(DB_CNV, SID_STANDARD, SID_STANDARD, 1);
}

void createDerivedStyles() {
  std::vector<StyleEntry> table;
  if (DbListEntry* styles = listEntry(DB_CNV, LK_STYLE))
    for (int r = 0; r < styles->count; ++r) {
      const Cts& rec = styles->records[r];
      if (rec.datCount < 1 || !rec.dats) continue;
      const Dat& dat = rec.dats[0];
      const char* flags = componentField(dat, 71);
      table.push_back({strText(rec.nameId), rec.nameId, strText(rec.nameId), realOrZero(dat, 40), realOrZero(dat, 41),
                       realOrZero(dat, 50), flags && fieldPresent(flags) ? fieldInt(flags) : 0, r + 1, 0, r});
    }
  if (table.empty()) return;
  const bool fewStyles = table.size() < 2;
  forEachEntity([&](Cts&, Dat& dat) {
    TextProperties p;
    char* style = readTextProperties(p, dat);
    if (!style || !fieldPresent(style)) return;
    int index, count;
    if (findMatchingStyle(index, count, p, table))
      setFieldInt(style, table[index].id);
    else
      setFieldInt(style, addDerivedStyle(table, index, count, p, fewStyles));
  });
}

std::string formatStyleNumber(double value) {
  std::string s(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3f", value)), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.3f", value);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  for (char& c : s)
    if (c == '.') c = 'P';
  return s;
}

}  // namespace tessaly
