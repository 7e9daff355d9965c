/*
 * Breaks TOLERANCE data sets into frame lines, texts and INSERTs of symbol blocks. The text is cut
 * into tokens, laid out row by row from an origin at (0, 0), and the resulting items are built in
 * the work array, either turned and moved into place or, in mode 1, left unturned inside a new
 * block whose INSERT does that. makeGdtSymbolBlocks has to run before, since it fills
 * gSymbolNames, from which the symbol INSERTs take their block names; removeUnusedGdtSymbolBlocks
 * has to run after, because it deletes the symbol blocks that no INSERT names.
 */
#include "convert/explode_tolerance.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_support.h"
#include "db/model.h"
#include "dimension/dimstyle_override.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// The advance of each symbol, a to z, in units of the symbol scale.
constexpr double kSymbolWidths[26] = {0.745, 1.005, 1.035, 1.0,  0.75, 0.725, 1.0,   0.745, 0.75,
                                      0.755, 1.0,   0.75,  0.75, 0.5,  0.5,   0.75,  0.25,  0.75,
                                      0.75,  1.29,  1.0,   1.0,  1.0,  0.5,   2.375, 1.875};

// The symbols' primitives in their own units: "L x1 y1 x2 y2", "C x y r", "A x y r start end" (degrees).
const char* const kSymbolGeometry[26] = {
    "L .745 .18 0 -.25;L 0 -.25 .745 -.25",
    "L .505 .375 .505 -.375;L 0 -.375 1.005 -.375",
    "L .285 .25 0 -.25;L .75 -.25 0 -.25;L 1.035 .25 .75 -.25;L 1.035 .25 .285 .25",
    "A .5 -.25 .5 0 180;L 0 -.25 1 -.25",
    "C .375 0 .375",
    "L .43 .37 0 -.38;L .725 .37 .295 -.38",
    "L .43 .37 0 -.38;C .5 0 .25;L 1 .37 .57 -.38",
    "L .57 -.015 .745 .37;L .745 .37 .36 .195;L .36 .195 .57 -.015;L 0 -.375 .465 .09",
    "L 0 0 .75 0;L .23 -.25 .52 -.25;L .23 .25 .52 .25",
    "L .375 -.375 .375 .38;C .375 0 .25;L 0 0 .755 0",
    "A .5 -.25 .5 0 180",
    "C .375 0 .375;L .25 .205 .25 -.195;L .25 -.195 .48 -.195",
    "C .375 0 .375;L .22 .205 .375 -.195;L .22 -.195 .22 .205;L .53 .205 .53 -.195;L .375 -.195 .53 .205",
    "C .25 0 .25;L .035 -.38 .465 .37",
    "L 0 .25 0 -.25;L .5 -.25 .5 .25;L 0 -.25 .5 -.25;L .5 .25 0 .25",
    "C .375 0 .375;L .245 -.195 .245 .21;L .415 .21 .475 .19;L .415 -.005 .475 .015;L .245 .21 .415 .21;"
    "L .245 -.005 .415 -.005;L .475 .19 .495 .17;L .515 .13 .515 .075;L .495 .035 .515 .075;"
    "L .475 .015 .495 .035;L .495 .17 .515 .13",
    "L .085 .25 .085 -.25;A .085 -.08 .085 180 0;L .085 -.25 .25 -.25;L 0 .08 0 -.08;A .085 .08 .085 0 180",
    "C .375 0 .375;C .375 0 .25",
    "L .495 -.135 .455 -.175;L .265 -.175 .225 -.135;C .375 0 .375;L .455 -.175 .395 -.195;"
    "L .395 -.195 .325 -.195;L .325 -.195 .265 -.175;L .495 .15 .455 .19;L .455 .19 .395 .21;"
    "L .395 .21 .33 .21;L .33 .21 .27 .19;L .27 .19 .23 .15;L .23 .11 .245 .075;L .245 .075 .265 .055;"
    "L .265 .055 .305 .035;L .305 .035 .425 -.005;L .425 -.005 .455 -.02;L .455 -.02 .475 -.04;"
    "L .475 -.04 .495 -.08;L .495 -.08 .495 -.135;L .23 .15 .23 .11",
    "L 0 -.375 .465 .09;L .545 -.375 1.01 .09;L 0 -.375 .545 -.375;L .745 .37 .36 .195;L .36 .195 .57 -.015;"
    "L 1.29 .37 .905 .195;L .905 .195 1.115 -.015;L .57 -.015 .745 .37;L 1.115 -.015 1.29 .37",
    "L 0 0 1 0",
    "L 1 -.25 1 .25;L 0 .25 0 -.25;L 0 -.25 1 -.25",
    "L .5 -.25 0 .25;L .5 -.25 1 .25",
    "L .25 -.25 .42 .05;L .25 .25 .25 -.25;L .25 -.25 .08 .05;L 0 .25 .5 .25",
    "L 0 0 2.375 0;L .25 -.5 .25 .5;L 2.125 0 .25 -.5;L 2.125 0 .25 .5",
    "L 0 -.25 0 .25;L 0 .25 1.875 -.25;L 1.875 -.25 0 -.25",
};

int32_t gSymbolNames[26] = {};  // string IDs of the symbol blocks, set by makeGdtSymbolBlocks
bool gUndefinedSymbolLogged = false;

// Appends a new data set's colour BYBLOCK.
int byBlock(int next) {
  // next is the index after the data set just added, hence next - 1. Colour 0 lets the symbol show
  // in the colour of the INSERT that places it, which is the text colour.
  lgcSetDXFVAL_INT(&workDat(next - 1).attr.color, 0, DXFVAL_PRESENT);
  return next;
}

}  // namespace

// The symbol's primitives appended to the work array from index a; the next index.
int buildGdtSymbol(int a, int letter) {
  if (letter < 0 || letter >= 26) return a;
  const CommonAttr* attr = &db().blockCommonAttr;
  for (const char* p = kSymbolGeometry[letter]; *p;) {
    char kind = *p;
    double v[5] = {};
    // %n stores how many characters were read, which moves p on: in "L 0 0 1 0" the part after L
    // takes 8, so p advances by 9. It is reached only when every number converts, so an entry
    // needs its full set of numbers.
    int used = 0;
    if (kind == 'L') {
      std::sscanf(p + 1, "%lf %lf %lf %lf%n", &v[0], &v[1], &v[2], &v[3], &used);
      a = byBlock(addLine(a, {v[0], v[1], 0}, {v[2], v[3], 0}, nullptr, nullptr, attr, 0, 0, nullptr));
    } else if (kind == 'C') {
      std::sscanf(p + 1, "%lf %lf %lf%n", &v[0], &v[1], &v[2], &used);
      a = byBlock(addCircle(a, {v[0], v[1], 0}, v[2], nullptr, nullptr, attr, 0, 0, nullptr));
    } else {
      std::sscanf(p + 1, "%lf %lf %lf %lf %lf%n", &v[0], &v[1], &v[2], &v[3], &v[4], &used);
      a = byBlock(addArc(a, {v[0], v[1], 0}, v[2], v[3], v[4], nullptr, nullptr, attr, 0, 0, nullptr));
    }
    p += 1 + used;
    if (*p == ';') ++p;
  }
  return a;
}

int makeGdtSymbolBlocks(int slot) {
  bool any = false;
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) { any = any || dat.type == DT_TOLERANCE; });
  gUndefinedSymbolLogged = false;
  if (!any) return 0;
  // All 26 are made without looking at which letters the texts use; removeUnusedGdtSymbolBlocks
  // later deletes the ones left over.
  for (int k = 0; k < 26; ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "GDTSYMBOL_%c", 'A' + k);
    std::string name = buf;
    makeUniqueName(slot, LK_BLOCK, name, "GDTSYMBOL_");
    // The name may have been changed to make it unique, so later code goes by this ID and not by
    // the pattern GDTSYMBOL_A to GDTSYMBOL_Z.
    int32_t nameId = strRegister(name.c_str());
    gSymbolNames[k] = nameId;
    // Index 0 is left for BLOCK, and the index returned is where ENDBLK goes. For e, a single
    // circle, n is 2: BLOCK at 0, CIRCLE at 1, ENDBLK at 2, which gives n + 1 = 3 data sets.
    int n = buildGdtSymbol(1, k);
    Dat& block = workDat(0);
    std::memset(&block, 0, sizeof block);
    lgcSetDatCont(&block, 0, 0, 0, DT_BLOCK, &db().blockCommonAttr, lgcNewComponent(DT_BLOCK, 1), 0, nullptr, nullptr,
                  nullptr, nullptr, 0);
    if (char* f = componentField(block, 70)) lgcSetDXFVAL_INT(f, 64, DXFVAL_PRESENT);
    Dat& end = workDat(n);
    std::memset(&end, 0, sizeof end);
    lgcSetDatCont(&end, 0, 0, 0, DT_ENDBLK, &db().blockCommonAttr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    Cts rec{};
    setCtsContents(&rec, nameId, 1, n + 1, db().workDats, nameId, 0, 0, 0);
    DbListEntry* blocks = listOf(slot, LK_BLOCK);
    dbInsert(slot, 2, blocks, blocks->records ? blocks->count : 0, &rec, 1);
    lgcClearDATs(db().workDats, n + 1);
  }
  return 1;
}

void removeUnusedGdtSymbolBlocks(int slot) {
  bool used[26] = {};
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      if (dat.type != DT_INSERT) return;
      const char* f = componentField(dat, 2);
      if (!f || !fieldPresent(f)) return;
      // Names are compared as text, so an INSERT that names the block through another string ID
      // still keeps it.
      for (int k = 0; k < 26; ++k)
        if (gSymbolNames[k] != 0 && acadStricmp(strText(fieldInt(f)), strText(gSymbolNames[k])) == 0) used[k] = true;
    });
  for (int k = 0; k < 26; ++k)
    if (!used[k] && gSymbolNames[k] != 0) dbDeleteCts(slot, LK_BLOCK, strText(gSymbolNames[k]));
}

namespace {

// The dimension style values a tolerance is drawn with.
struct ToleranceStyle {
  double h;            // DIMSCALE x DIMTXT
  int32_t lineColour;  // DIMCLRD
  int32_t textColour;  // DIMCLRT
  int32_t textStyle;   // string ID, 0 none
};

ToleranceStyle toleranceStyle(int slot, const Dat& dat) {
  void* style = getDimStyleCompo(slot, dat);
  void* override = readDimStyleOverride(slot, dat);
  // A value comes from the override if present there, else from the style, else from the default
  // given with the call. With DIMTXT 2.5 only in the override and DIMSCALE 2 only in the style, h
  // is 5; with neither set anywhere it is 0.18.
  auto field = [&](int code) -> const char* {
    const char* o = override ? componentField(override, DT_DIMSTYLE, code) : nullptr;
    if (o && fieldPresent(o)) return o;
    return style ? componentField(style, DT_DIMSTYLE, code) : nullptr;
  };
  ToleranceStyle out{lgcGetDVal(field(40), 1.0) * lgcGetDVal(field(140), 0.18), lgcGetIVal(field(176), 0),
                     lgcGetIVal(field(178), 0), 0};
  if (const char* handle = field(340); handle && fieldPresent(handle)) {
    uint64_t h = handleStr2Val(strText(fieldInt(handle)));
    if (Cts* rec = dbSearchCtsByHandle(slot, LK_STYLE, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)))
      out.textStyle = rec->nameId;
  }
  // Cleared only now, since the pointers that field returns lead into these two components.
  if (style) lgcClearCompoPart(DT_DIMSTYLE, &style);
  if (override) lgcClearCompoPart(DT_DIMSTYLE, &override);
  return out;
}

enum class Token { Character, Symbol, Separator, LineBreak };
struct CleanToken {
  Token kind;
  std::string text;  // the byte of a character, the letter of a symbol
};

// The text's end matches no prefix character, so a short text stops the loop before anything past
// its end is read.
bool startsWithNoCase(const char* p, const char* prefix) {
  for (; *prefix; ++p, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

// The text as tokens: a run of cell separators becomes one, kept only after a
// character; a separator before a line break or at the end goes.
std::vector<CleanToken> cleanToleranceText(const char* text) {
  std::vector<CleanToken> out;
  for (const char* p = text; *p;) {
    // A separator is dropped at the start, after a line break or after another separator. In
    // "%%v{\Fgdt;j}%%v%%v0.1%%v" the first goes, the pair becomes one and the last is removed
    // after the loop. Braces count as characters here and are dropped by layoutTolerance.
    if (startsWithNoCase(p, "%%v")) {
      if (!out.empty() && (out.back().kind == Token::Character || out.back().kind == Token::Symbol))
        out.push_back({Token::Separator, ""});
      p += 3;
    } else if (startsWithNoCase(p, "^J")) {
      if (!out.empty() && out.back().kind == Token::Separator) out.pop_back();
      out.push_back({Token::LineBreak, ""});
      p += 2;
    } else if (startsWithNoCase(p, "\\Fgdt;") && p[6] != '\0') {
      out.push_back({Token::Symbol, std::string(1, p[6])});
      p += 7;
    } else {
      out.push_back({Token::Character, std::string(1, *p)});
      ++p;
    }
  }
  if (!out.empty() && out.back().kind == Token::Separator) out.pop_back();
  return out;
}

// Positions are relative to the TOLERANCE's insertion point, before any rotation. For a Symbol or
// Text, at is the left end at the row's middle height; for a Line it is one end. to serves only a
// Line, letter only a Symbol and text only a Text.
struct LayoutItem {
  enum Kind { Symbol, Text, Line } kind;
  Point2D at, to;
  int letter;
  std::string text;
};

std::vector<LayoutItem> layoutTolerance(const std::vector<CleanToken>& tokens, double h, int line) {
  // A row reaches half above and below y, 1.65 h in all, which is also the step down to the next
  // row, so neighbouring rows share an edge.
  const double gap = 0.5 * h, half = 0.825 * h;
  std::vector<LayoutItem> items;
  double x = 0, y = 0;
  bool runOpen = false;
  LayoutItem run{LayoutItem::Text, {0, 0}, {0, 0}, -1, ""};
  // Characters gather into one text item until a symbol, separator, line break or the end closes
  // it; a brace is skipped without closing it.
  auto endRun = [&] {
    if (runOpen) items.push_back(run);
    runOpen = false;
  };
  auto frame = [&] {
    // The right-hand gap is added before the box is drawn. With h = 2 the text 0.1 starts at x =
    // 1, moves x from 0 to 6 and gets a box from 0 to 7; an empty text still gets a box 1 wide.
    x += gap;
    const Point2D corners[4] = {{0, y - half}, {x, y - half}, {x, y + half}, {0, y + half}};
    for (int i = 0; i < 4; ++i) items.push_back({LayoutItem::Line, corners[i], corners[(i + 1) % 4], -1, ""});
  };
  for (const CleanToken& t : tokens) {
    if (t.kind == Token::Character) {
      if (t.text == "{" || t.text == "}") continue;
      if (!runOpen) {
        run = {LayoutItem::Text, {x + gap, y}, {0, 0}, -1, ""};
        runOpen = true;
      }
      run.text += t.text;
      x += h;
      continue;
    }
    endRun();
    if (t.kind == Token::Symbol) {
      char c = t.text[0];
      if (c < 'a' || c > 'z') {
        if (!gUndefinedSymbolLogged)
          appendLog(LogText("＊ "
                            "幾何公差要素で、定義外の公差シンボル指定がありましたが無視します。（%d行目からの要素で「%"
                            "c」、など）",
                            line, c)
                        .c_str());
        gUndefinedSymbolLogged = true;
        continue;
      }
      x += gap;
      items.push_back({LayoutItem::Symbol, {x, y}, {0, 0}, c - 'a', ""});
      // The factor 1.4 h has to match the scale explodeTolerance gives the symbol's INSERT. For j
      // and h = 2 the advance is 2.8 x 0.755 = 2.114.
      x += 1.4 * h * kSymbolWidths[c - 'a'];
    } else if (t.kind == Token::Separator) {
      x += gap;
      items.push_back({LayoutItem::Line, {x, y + half}, {x, y - half}, -1, ""});
    } else {
      frame();
      x = 0;
      y -= 1.65 * h;
    }
  }
  endRun();
  frame();
  return items;
}

}  // namespace

void explodeTolerance(int slot, int listKind, int record, int index, int mode) {
  Dat* dat = explodeDatAt(slot, listKind, record, index);
  if (!dat || dat->type != DT_TOLERANCE) return;
  const Point3D insertion = fieldPoint(*dat, 10);
  const Point3D direction = fieldPoint(*dat, 11, {1, 0, 0});
  const bool hasExtrusion = fieldPointPresent(*dat, 210);
  const Point3D extrusion = fieldPoint(*dat, 210, {0, 0, 1});
  const char* textField = componentField(*dat, 1);
  const std::string text = textField && fieldPresent(textField) ? strText(fieldInt(textField)) : "";
  const ToleranceStyle style = toleranceStyle(slot, *dat);
  const double h = style.h;
  std::vector<LayoutItem> items = layoutTolerance(cleanToleranceText(text.c_str()), h, dat->line);

  // In place the pieces are put where the block's INSERT would put them.
  const double angle = std::atan2(direction.y, direction.x);
  // Outside mode 1 a point is turned about the origin, then moved: with insertion (10, 5) and
  // direction (0, 1), the point (2, 0) becomes (0, 2) and then (10, 7).
  auto place = [&](Point2D p) -> Point3D {
    if (mode == 1) return {p.x, p.y, 0};
    Point2D r = vecRotate2DExact(angle, p);
    return {insertion.x + r.x, insertion.y + r.y, insertion.z};
  };
  // In mode 1 the INSERT's direction turns the whole block, so a rotation here would be applied
  // twice.
  const double rotation = mode == 1 ? 0.0 : normalizeDeg(angle * kRadToDeg);
  CommonAttr attr = dat->attr;
  // The pieces carry no linetype of their own; in mode 1 the INSERT still has the TOLERANCE's,
  // since it takes its attributes from the data set itself.
  setFieldFlags(&attr.linetype, 0);
  auto coloured = [&](int32_t colour) {
    CommonAttr a = attr;
    lgcSetDXFVAL_INT(&a.color, colour, DXFVAL_PRESENT);
    return a;
  };
  const CommonAttr textAttr = coloured(style.textColour), lineAttr = coloured(style.lineColour);
  const Point3D* extr = hasExtrusion ? &extrusion : nullptr;
  int n = 0;
  for (const LayoutItem& item : items) {
    switch (item.kind) {
      case LayoutItem::Symbol: {
        if (gSymbolNames[item.letter] == 0) break;  // no symbol blocks were made
        InsertSpec spec;
        spec.blockName = gSymbolNames[item.letter];
        spec.insertion = place(item.at);
        spec.scale = {1.4 * h, 1.4 * h, 1.0};
        spec.rotation = rotation;
        n = addInsert(n, spec, extr, &textAttr, 0, 0, nullptr);
        break;
      }
      case LayoutItem::Text: {
        // The first point lies half a text height below the row's middle and the second on it: for
        // h = 2 and y = 0, at -1 and 0 before placing.
        TextSpec spec{place({item.at.x, item.at.y - 0.5 * h}),
                      place(item.at),
                      h,
                      strRegister(item.text.c_str()),
                      1.0,
                      rotation,
                      0.0,
                      0,
                      2,
                      style.textStyle,
                      0};
        n = addText(n, spec, nullptr, extr, &textAttr, 0, 0, nullptr);
        break;
      }
      case LayoutItem::Line: n = addLine(n, place(item.at), place(item.to), nullptr, extr, &lineAttr, 0, 0, nullptr);
    }
  }
  if (mode == 1) {
    std::string name = nextBlockName(slot, "TOLERANCE_", blockNameCounters().tolerance++);
    const Dat& tolerance = explodeRecordAt(slot, listKind, record)->dats[index];
    // A copy, because the INSERT takes the place of the data set these attributes come from.
    CommonAttr insertAttr = tolerance.attr;
    growWorkDats(n);
    addBlockWithInsert(slot, db().workDats, n, name.c_str(), tolerance.handleLow, tolerance.handleHigh, listKind,
                       record, index, insertion, {1, 1, 1}, {direction.x, direction.y}, extr, &insertAttr, 1);
    lgcClearDATs(db().workDats, n);
  } else {
    // Even an empty text has given four frame lines, so n is not 0 here and the TOLERANCE is
    // replaced, not merely deleted.
    replaceByWork(slot, listKind, record, index, n);
  }
}

void installToleranceExplosion() {
  ExplodeSteps& steps = explodeSteps();
  steps.makeGdtSymbolBlocks = makeGdtSymbolBlocks;
  steps.removeUnusedGdtSymbolBlocks = removeUnusedGdtSymbolBlocks;
  steps.explodeTolerance = explodeTolerance;
}

}  // namespace tessaly
