/*
 * Checks and mends the entities in one slot's blocks and entities lists against the rules of the
 * slot's DXF version. repairEntities walks both lists; checkEntity takes a data set through the
 * version filter, checkTypeRules, finishEntityCheck and closingChecks, and a failure marks it for
 * deletion. A record's deletions are made together, then repairSequenceStructures handles what
 * spans several data sets. On the quiet second pass holdsEveryRule and sequenceHeld predict
 * whether those steps would change anything, so a rule changed in the full check must be changed
 * in its "held" counterpart too. Version flags, name indexes and once-per-run flags live in one
 * global EntityRun that each run resets.
 */
#include "repair/entities.h"

#include <bitset>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/dat_types.h"
#include "base/engine_state.h"
#include "base/memory.h"
#include "db/components.h"
#include "db/geometry.h"
#include "dimension/dim_geometry.h"
#include "dimension/dimension_ops.h"
#include "dxf/entity_writer.h"
#include "dxf/text.h"
#include "repair/defaults.h"
#include "repair/entity_run.h"
#include "repair/spline.h"
#include "repair/viewport.h"

namespace tessaly {
namespace {

constexpr double kTwoPi = 6.283185307179586;

const char* typeName(const Dat& dat) { return datTypeName(dat.type); }
char* F(Dat& dat, int code) { return componentField(dat, code); }
// def stands in for a null field pointer alone: a field that exists without being marked present
// yields the value it stores. intOf works the same way.
double realOf(const char* f, double def = 0.0) { return f ? fieldReal(f) : def; }
int intOf(const char* f, int def = 0) { return f ? fieldInt(f) : def; }

bool checkRequiredField(EntityRun& run, const Dat& dat, const char* f) {
  // True also for a null field and for one not flagged as required, so callers may ask about any
  // group code. False means that the caller has to drop the entity.
  if (!f || fieldPresent(f) || !(fieldFlags(f) & DXFVAL_REQUIRED)) return true;
  run.logOnce(EO_MISSING_GROUP, "＊ 必須グループを持っていない要素は削除しました。（%d行目の%s要素など）", dat.line,
              typeName(dat));
  return false;
}

bool checkPointFields(EntityRun& run, const Dat& dat, char* x, char* y, char* z) {
  if (!checkRequiredField(run, dat, x) || !checkRequiredField(run, dat, y) || !checkRequiredField(run, dat, z))
    return false;
  // With x and y the point stands, z being optional. x alone gets y = 0, y or z without x drops
  // the entity, and no coordinate at all is accepted. The required test comes first, because a
  // missing required coordinate drops the entity instead of being filled in.
  bool px = present(x), py = present(y), pz = present(z);
  if (px && py) return true;
  if (px) {
    setPresentReal(y, 0.0);
    run.logOnce(EO_FIRST_ONLY,
                "＊ 多次元座標Gr.で第1座標だけしかないものは、他を値 0.0 で補充しました。（%d行目の%s要素など）",
                dat.line, typeName(dat));
    return true;
  }
  if (py || pz) {
    run.logOnce(EO_NO_FIRST,
                "＊ 多次元座標Gr.で第1座標が欠けているものは、その要素を削除しました。（%d行目の%s要素など）", dat.line,
                typeName(dat));
    return false;
  }
  return true;
}

bool checkRequiredPoint(EntityRun& run, Dat& dat, int code) {
  // The coordinates of a point have the group codes code, code + 10 and code + 20, such as 10, 20
  // and 30.
  return checkPointFields(run, dat, F(dat, code), F(dat, code + 10), F(dat, code + 20));
}

void normalizeAngleField(EntityRun& run, Dat& dat, int code) {
  char* f = F(dat, code);
  if (!f) return;
  double old = fieldReal(f);
  double now = modDeg360(old);
  setFieldReal(f, now);
  // The angle is written back in any case, but a change below 1e-6 is not worth a message.
  if (std::fabs(now - old) >= 1e-6)
    run.logOnce(EO_ANGLE,
                "＊ Gr.50からGr.58までの角度値で、絶対値が360.0度を越えるものは、範囲内に収まるよう修正しました。（%"
                "d行目からの%s要素など）",
                dat.line, typeName(dat));
}

bool checkPoints(EntityRun& run, Dat& dat, std::initializer_list<int> codes) {
  // Stops at the first point that fails, as the entity goes anyway; points before it may already
  // have been completed.
  for (int c : codes)
    if (!checkRequiredPoint(run, dat, c)) return false;
  return true;
}
bool checkRequired(EntityRun& run, Dat& dat, std::initializer_list<int> codes) {
  for (int c : codes)
    if (!checkRequiredField(run, dat, F(dat, c))) return false;
  return true;
}
void normalizeAngles(EntityRun& run, Dat& dat, std::initializer_list<int> codes) {
  for (int c : codes) normalizeAngleField(run, dat, c);
}

// Replaces a pooled text held by a field by a new pool entry (the pool is shared by both slots).
void setText(int slot, char* f, const std::string& text) {
  if (f) lgcSetDXFVAL_STR(f, dbStrRegister(slot, text.c_str()), fieldFlags(f) | DXFVAL_PRESENT);
}

// ------------------------------------------------------------------ types --

bool polylineRules(EntityRun& run, Dat& dat) {
  char* g66 = F(dat, 66);
  if (!present(g66) || fieldInt(g66) != 1) {
    setPresentInt(g66, 1);
    run.logOnce(EO_POLY_66, "＊ POLYLINE要素のGr.66が1でないものは1に修正しました。（%d行目からの要素など）", dat.line);
  }
  bool missing = false, nonZero = false;
  for (int code : {10, 20, 30}) {
    char* f = F(dat, code);
    if (!present(f)) missing = true;
    if (code != 30 && present(f) && fieldReal(f) != 0.0) nonZero = true;
    // Group 30, the elevation, is the one coordinate that carries information, so it keeps its
    // value and is merely marked present when absent. 10 and 20 are set to 0 whatever they held.
    if (code != 30 || !present(f)) setPresentReal(f, code == 30 ? realOf(f) : 0.0);
  }
  if (missing)
    run.logOnce(
        EO_POLY_ELEV_MISSING,
        "＊ POLYLINE要素で、Gr.10値を第1座標とする座標データに必要なGr.が欠けているものは、値0.0で追加しました。"
        "（%d行目からの要素など）",
        dat.line);
  if (nonZero)
    run.logOnce(EO_POLY_ELEV_NONZERO,
                "： POLYLINE要素のGr.10,20が0.0でないものは、0.0に修正しました。（%d行目からの要素など）", dat.line);
  char* g70 = F(dat, 70);
  char* g39 = F(dat, 39);
  // 0x58 joins the bits 8, 16 and 64: 3-D polyline, polygon mesh and polyface mesh, none of which
  // has a thickness.
  if (present(g70) && (fieldInt(g70) & 0x58) && present(g39)) {
    removeField(g39);
    run.logOnce(EO_POLY_THICKNESS,
                "＊ 3次元ﾎﾟﾘﾗｲﾝにはGr.39（厚さ）は不要ですので、全て削除しました。（%d行目からの要素など）", dat.line);
  }
  return true;
}

// 0 delete, 1 keep the ARC, 2 it became a CIRCLE.
int arcRules(EntityRun& run, Dat& dat) {
  char* s = F(dat, 50);
  char* e = F(dat, 51);
  // Without both angles there is no span to judge, and the ARC is left to the other checks.
  if (!present(s) || !present(e)) return 1;
  double start = fieldReal(s), end = fieldReal(e);
  // The span from start to end, counter-clockwise and brought into one turn: 350 to 10 gives -340,
  // hence 20 degrees.
  double d = normalizeDeg(normalizeDeg(end) - normalizeDeg(start));
  if (start == end || d < 1e-6) {
    run.logOnce(EO_ARC_ZERO, "＊ ARC要素で、円弧長が０や非常に小さなものは、削除しました。（%d行目からの要素など）",
                dat.line);
    return 0;
  }
  // A span within 1e-6 of a full turn, such as 0 to 359.9999999, counts as closed and goes on to
  // become a CIRCLE.
  if (360.0 - d >= 1e-6) return 1;
  void* circle = lgcNewComponent(DT_CIRCLE, 0);
  // The real-valued groups that both types share are copied as whole fields, presence flags
  // included. The two angles are left behind, as a circle has none.
  for (int code : {39, 10, 20, 30, 40, 210, 220, 230}) {
    char* from = componentField(dat.component, DT_ARC, code);
    char* to = componentField(circle, DT_CIRCLE, code);
    if (from && to) std::memcpy(to, from, sizeof(DxfRealVal));
  }
  // The ARC's component may go only after the copy, and component and type have to change
  // together, because fields are looked up by type.
  lgcClearCompoPart(DT_ARC, &dat.component);
  dat.component = circle;
  dat.type = DT_CIRCLE;
  run.logOnce(EO_ARC_CLOSED, "： ARC要素で円状に閉じているものは、CIRCLE要素に置換しました。（%d行目からの要素など）",
              dat.line);
  return 2;
}

void gx3Alignment(Dat& dat) {
  char* g72 = F(dat, 72);
  char* g73 = F(dat, 73);
  bool had73 = present(g73);
  int v73 = had73 ? fieldInt(g73) : 0;
  // Folds vertical alignment into group 72: centred (1) with middle (2) becomes 4, every other
  // pair becomes 0, left. Without a 73 the value of 72 stays.
  if (present(g72) && had73) setFieldInt(g72, fieldInt(g72) == 1 && v73 == 2 ? 4 : 0);
  removeField(g73);
  // A left-aligned text on its baseline needs no alignment point. v73 was read before group 73 was
  // removed because this test still depends on it.
  if ((!present(g72) || fieldInt(g72) == 0) && v73 == 0)
    for (int code : {11, 21, 31}) removeField(F(dat, code));
}

void blockRule(EntityRun& run, Dat& dat) {
  bool added = false;
  for (int code : {10, 20, 30, 70}) {
    char* f = F(dat, code);
    // Values already present are not touched, and a code the component has no field for is passed
    // over.
    if (!f || present(f)) continue;
    if (code == 70)
      setPresentInt(f, 0);
    else
      setPresentReal(f, 0.0);
    added = true;
  }
  if (added)
    run.logOnce(
        EO_BLOCK_DEFAULTS,
        "＊ BLOCK要素で、必須グループに不足があるものには、デフォルト値を追加しました。（%d行目からの要素など）",
        dat.line);
}

void dimensionRules(EntityRun& run, Dat& dat) {
  char* x11 = F(dat, 11);
  char* y11 = F(dat, 21);
  // The text's middle is taken from the geometry of the dimension's block. The coordinates are
  // filled one by one, so one that the drawing gives is kept.
  if (!present(x11) || !present(y11)) {
    Cts* block = nullptr;
    if (int name = presentStrId(F(dat, 2))) block = run.record(LK_BLOCK, strText(name));
    Point2D middle = analyzeDimBlockGeometry(run.slot, block);
    if (!present(x11)) setPresentReal(x11, middle.x);
    if (!present(y11)) setPresentReal(y11, middle.y);
    run.logOnce(EO_DIM_TEXT_POINT,
                "＊ DIMENSION要素で、必須のGr.11,Gr.21（寸法文字中央座標）を持っていないものには補充しました。（%d行目"
                "からの要素など）",
                dat.line);
  }
  char* g70 = F(dat, 70);
  int kind = maskedFlags(g70);
  std::vector<int> needed;
  // Definition points by kind: 13 and 14 for linear, aligned and ordinate dimensions (70 is an
  // ordinate with its X flag 64), 13 to 16 for an angle between two lines, 15 for diameter and
  // radius, 13 to 15 for an angle by three points. A missing one is reported, but neither added
  // nor a reason to drop the dimension.
  switch (kind) {
    case 0:
    case 1:
    case 6:
    case 70: needed = {13, 14}; break;
    case 2: needed = {13, 14, 15, 16}; break;
    case 3:
    case 4: needed = {15}; break;
    case 5: needed = {13, 14, 15}; break;
    default: break;
  }
  // False exactly for the kinds the switch does not list, since each listed one needs at least one
  // point.
  bool known = !needed.empty();
  for (int code : needed)
    if (!present(F(dat, code)))
      run.logOnce(EO_DIM_DEF_POINTS,
                  "＊ DIMENSION要素で、必要な定義点グループが不足しているものがあります。（%d行目からの要素など）",
                  dat.line);
  // In this slot a dimension of unknown kind is reported and its group 70 left alone; in the other
  // slot it still goes through the corrections below.
  if (!known && run.slot == DB_ORG) {
    run.logOnce(EO_DIM_KIND,
                "＊ DIMENSION要素で、Gr.70値が異常なため分類不明なものがあります。（%d行目からの要素が%d、など）",
                dat.line, intOf(g70));
  } else if (g70) {
    bool inBlock = run.listKind == LK_BLOCK;
    if (!present(g70) && !run.olderR13) {
      int value = inBlock ? 32 : 0;
      setPresentInt(g70, value);
      run.logOnce(
          EO_DIM_70_ADDED,
          "＊ R13J形式以降では、DIMENSION要素のGr.70は必須ですので、値 %d で補充しました。（%d行目からの要素など）",
          value, dat.line);
    }
    int value = fieldInt(g70);
    // Bit 0x20 ends up set for a dimension in the entities list from R13 on, and cleared for one
    // inside a block or in an older version.
    if ((value & 0x20) && (run.olderR13 || inBlock)) {
      setPresentInt(g70, value & ~0x20);
      run.logOnce(EO_DIM_BIT5_CLEARED,
                  "： DIMENSION要素で、Gr.70のビット5が1のものは0に変更しました。（%d行目からの要素など）", dat.line);
    } else if (!(value & 0x20) && !run.olderR13 && !inBlock) {
      setPresentInt(g70, value | 0x20);
      run.logOnce(EO_DIM_BIT5_SET,
                  "： DIMENSION要素で、Gr.70のビット5が0のものは1に変更しました。（%d行目からの要素など）", dat.line);
    }
    value = fieldInt(g70);
    // 64 marks an X ordinate and 128 a text placed by the user, yet the kind below them is 0.
    // Adding 6 names the ordinate kind: 64 becomes 70 and 192 becomes 198.
    if (value == 64 || value == 192) {
      setPresentInt(g70, value + 6);
      run.logOnce(EO_DIM_64, "： DIMENSION要素で、Gr.70が64か192のものには、6を加算しました。（%d行目からの要素など）",
                  dat.line);
    }
    // EX-2 has no dimension styles: a style name would name a record no reader
    // finds, so it goes and readers take STANDARD.
    if (run.version == DXF_EX2 && present(F(dat, 3))) {
      // The message quotes the style name, so it has to come before the field is removed.
      run.logConversionOnce(EO_DIM_STYLE_EX2,
                  "： EX-2 には寸法スタイルが無いため、DIMENSION要素の寸法スタイル名（Gr.3）を削除し、STANDARD "
                  "とみなします。（%d行目からの要素の「%s」など）",
                  dat.line, strText(fieldInt(F(dat, 3))));
      removeField(F(dat, 3));
    }
    // Such a dimension is reported and kept, and the corrections in the other branch are skipped
    // for it.
    if (isDegenerateDimension(dat)) {
      run.logOnce(
          EO_DIM_DEGENERATE,
          "＊ DIMENSION要素で、定義点と寸法補助線の定義点が全て重なっていて不正なものがあります。（%d行目からの要"
          "素など）",
          dat.line);
    } else {
      if (run.version == DXF_GX3) {
        removeField(F(dat, 3));
        removeField(F(dat, 53));
      }
      char* g52 = F(dat, 52);
      if (present(g52)) {
        double old = fieldReal(g52);
        // Group 52 is the angle of the extension lines. At 0 or 180 degrees they would lie along
        // the dimension line, so they are set upright to it.
        if (std::fabs(old) < 1e-6 || std::fabs(std::fabs(old) - 180.0) < 1e-6) {
          setFieldReal(g52, 90.0);
          run.logOnce(EO_DIM_52,
                      "＊ DIMENSION要素でGr.52値が不正なものは修正しました。（%d行目からの要素で %lg を %lg へ、など）",
                      dat.line, old, 90.0);
        }
      }
    }
  }
  normalizeAngles(run, dat, {52, 53, 50, 51});
}

void insertRules(EntityRun& run, Dat& dat) {
  if (run.version == DXF_GX3) {
    if (int id = presentStrId(F(dat, 2))) {
      std::string name = strText(id);
      bool changed = false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        // The second byte of a Shift_JIS pair can have the value of '|'. Skipping the pair keeps
        // such a character from being torn apart.
        if (isSjisPair(name.c_str() + i)) {
          ++i;
        } else if (name[i] == '|') {
          name[i] = '_';
          changed = true;
        }
      }
      if (changed) setText(run.slot, F(dat, 2), name);
    }
  }
  bool zero = false;
  for (int code : {41, 42, 43}) {
    char* f = F(dat, code);
    if (!f) continue;
    // A scale left out means 1 and is filled in silently; a scale given as 0 would collapse the
    // block, so its change to 1 is reported.
    if (!present(f)) {
      setPresentReal(f, 1.0);
    } else if (fieldReal(f) == 0.0) {
      setFieldReal(f, 1.0);
      zero = true;
    }
  }
  if (zero)
    run.logOnce(EO_INSERT_SCALE,
                "＊ INSERT要素の尺度Gr.で値がゼロのものは 1.0 に修正しました。（%d行目からの要素など）", dat.line);
  normalizeAngleField(run, dat, 50);
}

int sumGroupValues(const Grp* grps, int count, int code) {
  // Summed in 64 bits and then limited to 0 to INT32_MAX, so that large or negative counts from a
  // file neither overflow nor give a negative total. A null array gives 0.
  int64_t sum = 0;
  for (int i = 0; grps && i < count; ++i)
    if (grps[i].code == code) sum += grps[i].value.i;
  return static_cast<int>(std::clamp<int64_t>(sum, 0, INT32_MAX));
}

void mlineRules(EntityRun& run, Dat& dat) {
  void* c = dat.component;
  int count = componentCount(c, MLINE_GROUP_COUNT);
  Grp* grps = componentPointer<Grp>(c, MLINE_GROUPS);
  // The calls below take the array and its length by address and may change both. store puts them
  // back into the component, which would otherwise keep a stale pointer or count.
  auto store = [&] {
    std::memcpy(static_cast<char*>(c) + MLINE_GROUP_COUNT, &count, sizeof count);
    setComponentPointer(c, MLINE_GROUPS, grps);
  };
  // The number of vertices for which point (11), direction (12) and miter direction (13) are all
  // there. With 5, 5 and 4 of them n is 4, and the cut below leaves 4 of each coordinate group.
  int n =
      std::min({dbCountupSameGr(grps, count, 11), dbCountupSameGr(grps, count, 12), dbCountupSameGr(grps, count, 13)});
  for (int code : {11, 21, 31, 12, 22, 32, 13, 23, 33}) dbCutoffSameGr(run.slot, &grps, &count, code, n);
  store();
  char* g72 = F(dat, 72);
  if (intOf(g72) != n) {
    setPresentInt(g72, n);
    run.logOnce(EO_MLINE_VERTICES,
                "＊ MLINE要素にVERTEXデータ数の不整合がありましたので、最も少ない数で整合をとりました。（%d行目からの要"
                "素を%d個へ、など）",
                dat.line, n);
  }
  if (int style = presentStrId(F(dat, 2))) {
    Cts* rec = run.record(LK_MLINESTYLE, strText(style));
    // The element count is compared only when the style's record is found and holds a component;
    // otherwise group 73 stays as given.
    if (void* s = rec && rec->datCount > 0 && rec->dats ? rec->dats[0].component : nullptr) {
      int elements = componentCount(s, MLINESTYLE_ELEMENT_COUNT);
      char* g73 = F(dat, 73);
      if (intOf(g73) != elements) {
        setPresentInt(g73, elements);
        run.logOnce(EO_MLINE_ELEMENTS,
                    "＊ MLINE要素のエレメント総数(Gr.73)を、MLINESTYLEの情報に合わせました。（%d行目からの要素を%dエレ"
                    "メントへ、など）",
                    dat.line, elements);
      }
    }
  }
  // One row for each kind of per-element value: the groups countCode add up to the number of
  // groups code that must exist, and the rest names the messages for too many and too few.
  struct Params {
    int countCode, code;
    EntityOnce over, under;
    const char *overText, *underText;
  };
  const Params params[] = {
      {74, 41, EO_MLINE_PARAMS_OVER, EO_MLINE_PARAMS_UNDER,
       "＊ MLINE要素のエレメントパラメータが過剰にありましたので、超過分を削除しました。（%d行目からの要素で%d個以降を"
       "削除、など）",
       "＊ MLINE要素のエレメントパラメータが不足していましたので、値 0.0 で追加しました。（%d行目からの要素に%d個追加、"
       "など）"},
      {75, 42, EO_MLINE_FILL_OVER, EO_MLINE_FILL_UNDER,
       "＊ MLINE要素の領域充填パラメータが過剰にありましたので、超過分を削除しました。（%d行目からの要素で%d個以降を削"
       "除、など）",
       "＊ MLINE要素の領域充填パラメータが不足していましたので、値 0.0 で追加しました。（%d行目からの要素に%d個追加、"
       "など）"}};
  for (const Params& p : params) {
    // Counted after the vertex cut. Groups 74 of 2, 2 and 3 call for 7 groups 41: of 9 the last
    // two are cut, and to 5 two of value 0.0 are added.
    int expected = sumGroupValues(grps, count, p.countCode);
    int have = dbCountupSameGr(grps, count, p.code);
    if (have > expected) {
      dbCutoffSameGr(run.slot, &grps, &count, p.code, expected);
      run.logOnce(p.over, p.overText, dat.line, expected);
    } else if (have < expected) {
      Grp g;
      setGrpContFlt(&g, 0, p.code, GVT_REAL, 0.0);
      dbAddSameGr(&grps, &count, &g, expected - have);
      run.logOnce(p.under, p.underText, dat.line, expected - have);
    }
    store();
  }
}

bool ellipseRules(EntityRun& run, Dat& dat) {
  char* g40 = F(dat, 40);
  double r = realOf(g40, 1.0);
  // A ratio of 0 leaves no minor axis and so no ellipse; a negative one is usable by its
  // magnitude.
  if (r == 0.0) {
    run.logOnce(EO_ELLIPSE_ZERO,
                "＊ ELLIPSE要素でGr.40値が 0.0 のものは不正ですので、その要素を削除しました。（%d行目からの要素など）",
                dat.line);
    return false;
  }
  if (r < 0) {
    r = -r;
    setFieldReal(g40, r);
    run.logOnce(EO_ELLIPSE_NEGATIVE,
                "＊ ELLIPSE要素でGr.40値が負値のものは誤りですので、絶対値で修復しました。（%d行目からの要素など）",
                dat.line);
  }
  char* g41 = F(dat, 41);
  char* g42 = F(dat, 42);
  if (r > 1.0) {
    // The minor axis is the longer one: it becomes the major axis (the old one
    // turned a quarter about the extrusion and scaled by r), the ratio 1/r, and
    // the parameters move back a quarter turn, so that the curve stays the same.
    char* axis = F(dat, 11);
    char* normal = F(dat, 210);
    Point3D n = vecNormalize3D(dxfValVecToPoint(normal));
    Point3D major = dxfValVecToPoint(axis);
    // With the axis (2,0,0), normal +Z and ratio 2, the cross product (0,2,0) scaled by 2 gives
    // (0,4,0). The ratio then becomes 0.5, so the new minor axis is 2 long, as the old major axis
    // was.
    pointToDxfValVec(axis, vecScale3D(r, vecCross3D(n, major)));
    // A field's three coordinates lie 10 bytes apart here; this is an offset in memory, unlike the
    // + 10 on group codes.
    for (int k = 0; k < 3; ++k) setFieldFlags(axis + 10 * k, fieldFlags(axis + 10 * k) | DXFVAL_PRESENT);
    setFieldReal(g40, 1.0 / r);
    double start = realOf(g41), end = realOf(g42, kTwoPi);
    double newStart = normalizeRad(start - kTwoPi / 4);
    setPresentReal(g41, newStart);
    // normalizeRad may shift the start by a whole turn, so the end is counted from the new start
    // to keep the span.
    setPresentReal(g42, newStart + (end - start));
    run.logOnce(EO_ELLIPSE_SWAPPED, "＊ ELLIPSE要素で長軸と短軸が逆のものは修正しました。（%d行目からの要素など）",
                dat.line);
  }
  // Read again, as the swap above may have rewritten both parameters.
  double start = realOf(g41), end = realOf(g42);
  double gap = std::fabs(start - end);
  // The upper limit is one turn plus 1e-6. Equal parameters, or a span beyond a turn, are made
  // into a full ellipse: 1 to 1 becomes 1 to 1 + 2 pi.
  if (gap < 1e-6 || gap > 6.283186307179586) {
    setPresentReal(g42, gap < 1e-6 ? end + kTwoPi : start + kTwoPi);
    run.logOnce(EO_ELLIPSE_PARAMS,
                "＊ ELLIPSE要素で開始角度と終了角度との差が不正なものは修正しました。（%d行目からの要素など）",
                dat.line);
  }
  return true;
}

void mtextRules(EntityRun& run, Dat& dat) {
  char* g72 = F(dat, 72);
  if (present(g72) && (fieldInt(g72) < 1 || fieldInt(g72) > 5)) {
    int old = fieldInt(g72);
    setFieldInt(g72, 5);
    run.logOnce(EO_MTEXT_72, "＊ MTEXT要素のGr.72値 %d は不正ですので、5 に修正しました。（%d行目からの要素など）", old,
                dat.line);
  }
  if (run.olderR14) {
    // 5 leaves the writing direction to the text style. It is resolved here: a style flagged
    // vertical (bit 4) gives 3, top to bottom, and any other 1, left to right.
    if (intOf(g72) == 5) {
      int styleId = presentStrId(F(dat, 7));
      void* style = run.style(styleId ? styleId : SID_STANDARD);
      const char* s70 = componentField(style, DT_STYLE, 70);
      setFieldInt(g72, present(s70) && (fieldInt(s70) & 4) ? 3 : 1);
    }
    if (char* g1 = F(dat, 1); present(g1)) {
      std::string text = strText(fieldInt(g1));
      // The text is edited in a copy, so that a new pool entry is made only when something has
      // changed.
      std::string original = text;
      for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        // A Shift_JIS second byte may equal the backslash, so pairs are skipped before looking for
        // "\f".
        if (isSjisPair(text.c_str() + i)) {
          ++i;
        } else if (text[i] == '\\' && text[i + 1] == 'f') {
          text[i + 1] = 'F';
        }
      }
      stripMtextFontCodes(text);
      if (text != original) setText(run.slot, g1, text);
    }
  }
  char* g50 = F(dat, 50);
  // Group 50 and the direction vector 11 say the same thing twice. A given angle rewrites the
  // vector, so 90 degrees points it along Y; without one the angle is worked out from the vector.
  if (present(g50)) {
    double a = fieldReal(g50) * kDegToRad;
    char* g11 = F(dat, 11);
    setPresentReal(g11, std::cos(a));
    setPresentReal(g11 + 10, std::sin(a));
    setPresentReal(g11 + 20, 0.0);
  } else if (g50) {
    Point3D d = dxfValVecToPoint(F(dat, 11));
    setFieldReal(g50, normalizeDeg(std::atan2(d.y, d.x) * kRadToDeg));
  }
  normalizeAngleField(run, dat, 50);
}

bool leaderRules(EntityRun& run, Dat& dat) {
  int c = componentCount(dat.component, LEADER_VERTEX_COUNT);
  char* vertices = componentPointer<char>(dat.component, LEADER_VERTICES);
  for (int i = 0; vertices && i < c; ++i) {
    // Vertices are an array of DxfValVec, each with its coordinates 10 bytes apart. One vertex
    // that fails drops the whole LEADER.
    char* v = vertices + i * static_cast<int>(sizeof(DxfValVec));
    if (!checkPointFields(run, dat, v, v + 10, v + 20)) return false;
  }
  char* g76 = F(dat, 76);
  if (present(g76) || c < 1) {
    // Group 76 has to agree with the vertices actually stored; the array decides, not the number
    // in the file.
    if (intOf(g76) != c) {
      setPresentInt(g76, c);
      run.logOnce(
          EO_LEADER_76,
          "＊ LEADER要素でVERTEX総数(Gr.76)が実際のVERTEX数と異なっているものは、実際数で修正しました。（%d行目か"
          "らの要素など）",
          dat.line);
    }
  } else {
    setPresentInt(g76, c);
    run.logOnce(EO_LEADER_76_ADDED,
                "＊ LEADER要素でVERTEX総数(Gr.76)を持っていないものは、実際数で追加しました。（%d行目からの要素など）",
                dat.line);
  }
  return true;
}

bool lwpolylineRules(EntityRun& run, Dat& dat) {
  int count = componentCount(dat.component, LWPOLYLINE_VERTEX_COUNT);
  char* vertices = componentPointer<char>(dat.component, LWPOLYLINE_VERTICES);
  for (int i = 0; vertices && i < count; ++i) {
    char* v = vertices + i * LWPOLYLINE_VERTEX_SIZE;
    if (!checkPointFields(run, dat, v, v + 10, v + 20)) return false;
  }
  char* g70 = F(dat, 70);
  if (present(g70)) {
    int old = fieldInt(g70);
    // Bit 1 (closed) and bit 128 (linetype generation) are the flags kept: 0x85 becomes 0x81.
    if (old & ~0x81) {
      setFieldInt(g70, old & 0x81);
      run.logOnce(EO_LWP_70,
                  "＊ LWPOLYLINE要素のGr.70が不正なものは修正しました。（%d行目からの要素が%dから%dへ、など）",
                  dat.line, old, old & 0x81);
    }
  } else {
    setPresentInt(g70, 0);
    run.logOnce(EO_LWP_70_ADDED,
                "＊ LWPOLYLINE要素でGr.70を持っていないものは、値0で追加しました。（%d行目からの要素など）", dat.line);
  }
  // One vertex draws nothing, so the entity goes before its counts and widths are looked at.
  if (count < 2) {
    run.logOnce(
        EO_LWP_VERTICES,
        "＊ LWPOLYLINE要素で頂点数が2点未満のものは、不正ですので要素ごと削除しました。（%d行目からの要素など）",
        dat.line);
    return false;
  }
  char* g90 = F(dat, 90);
  if (!present(g90) || fieldInt(g90) != count) {
    setPresentInt(g90, count);
    run.logOnce(EO_LWP_90,
                "＊ LWPOLYLINE要素でGr.90が無いか実際の頂点数と異なっているものは補充・修正しました。（%d行目からの要素"
                "など）",
                dat.line);
  }
  char* g43 = F(dat, 43);
  if (present(g43) && fieldReal(g43) < 0) {
    setFieldReal(g43, 0.0);
    run.logOnce(EO_LWP_43,
                "＊ LWPOLYLINE要素のGr.43（一定幅値）が負値のものは0.0に修正しました。（%d行目からの要素など）",
                dat.line);
  }
  for (int i = 0; i < count; ++i) {
    char* v = vertices + i * LWPOLYLINE_VERTEX_SIZE;
    // Start and end width of the vertex, 30 and 40 bytes into it.
    for (char* w : {v + 30, v + 40})
      if (present(w) && fieldReal(w) < 0) {
        setFieldReal(w, 0.0);
        run.logOnce(EO_LWP_WIDTHS,
                    "＊ LWPOLYLINE要素のGr.40（開始幅）やGr.41（終了幅）が負値のものは0.0に修正しました。（%d行目からの"
                    "要素など）",
                    dat.line);
      }
  }
  return true;
}

// ------------------------------------------------- types without component --

bool contains(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
bool hasCode(const Dat& dat, int code) { return dbSearchGrpByCode(&dat, code) != nullptr; }

bool checkEntityGroups(EntityRun& run, Dat& dat, const std::vector<int>& required, const std::vector<int>& allowed,
                       const std::vector<int>& repeatable, const std::vector<int>& points, bool removeExtra) {
  // For types held as a plain list of groups. A missing required group drops the entity at once,
  // before anything is changed.
  for (int code : required)
    if (!hasCode(dat, code)) {
      run.logOnce(EO_MISSING_GROUP,
                  "＊ 必須グループを持っていない要素は削除しました。（%d行目の%s要素がGr.%dを持っていない、など）",
                  dat.line, typeName(dat), code);
      return false;
    }
  for (int c : points) {
    bool x = hasCode(dat, c);
    if (x && !hasCode(dat, c + 10)) {
      Grp g;
      setGrpContFlt(&g, 0, c + 10, GVT_REAL, 0.0);
      // Put right behind the first coordinate, because readers expect a point's groups in
      // sequence.
      dbInsertGrpAfter(run.slot, &dat, c, &g, 1);
      run.logOnce(
          EO_FIRST_ONLY,
          "＊ 多次元座標Gr.で第1座標だけしかないものは、他を値 0.0 で補充しました。（%d行目からの%s要素はGr.%dが"
          "あってGr.%dが無い、など）",
          dat.line, typeName(dat), c, c + 10);
    } else if (!x && (hasCode(dat, c + 10) || hasCode(dat, c + 20))) {
      run.logOnce(
          EO_NO_FIRST,
          "＊ 多次元座標Gr.で第1座標が欠けているものは、その要素を削除しました。（%d行目からの%s要素にGr.%dが無い"
          "、など）",
          dat.line, typeName(dat), c);
      return false;
    }
  }
  if (!removeExtra) return true;
  const bool cnv = run.slot == DB_CNV;
  // Tells which groups the two loops below may judge. Extended data (1000 and up) is exempt unless
  // the converted version is older than GX-5, and reactor groups unless it is older than R13.
  auto checked = [&](int code) {
    if (code >= 1000 && !(cnv && run.olderGX5)) return false;
    return !isCodeForReactor(code) || (cnv && run.olderR13);
  };
  // i moves on only when the group stays: a deletion brings the next one to the same index.
  for (int i = 0; i < dat.grpCount;) {
    int code = dat.grps[i].code;
    // These groups are bound to versions and go even if the lists passed in allow them, so this
    // test has to come before the one below.
    if (cnv &&
        ((code == 67 && run.olderGX5) || (code == 48 && run.olderR13) || (code == 90 && run.version != DXF_R13J))) {
      removeEntityGroup(run, dat, i, code);
      continue;
    }
    if (contains(required, code) || contains(allowed, code) || !checked(code)) {
      ++i;
      continue;
    }
    if (code == 39)
      run.logOnce(EO_GROUP_39, "＊ 不要なGr.39（厚さ）は、全て削除しました。（%d行目からの%s要素など）", dat.line,
                  typeName(dat));
    else if (code >= 1000)
      run.logOnce(
          EO_GROUP_XDATA,
          "＊ 拡張エンティティコード（Gr.1000以上）はこのDXFバージョンには不要ですので全て削除しました。（%d行目"
          "からの%s要素のGr.%dなど）",
          dat.line, typeName(dat), code);
    else
      run.logOnce(EO_GROUP_EXTRA, "＊ 余計なGr.は全て削除しました。（%d行目からの%s要素のGr.%dなど）", dat.line,
                  typeName(dat), code);
    lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
  }
  std::vector<int> seen;
  for (int i = 0; i < dat.grpCount;) {
    int code = dat.grps[i].code;
    if (checked(code) && !contains(repeatable, code)) {
      // The first group of a code that may not repeat is kept, and later ones go.
      if (contains(seen, code)) {
        run.logOnce(EO_GROUP_DUPLICATE,
                    "＊ 不正に重複して現れたGr.は全て削除しました。（%d行目からの%s要素のGr.%dなど）", dat.line,
                    typeName(dat), code);
        lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
        continue;
      }
      seen.push_back(code);
    }
    ++i;
  }
  return true;
}

bool rebuildSpline(EntityRun& run, Dat& dat) {
  auto real = [&](int code, double def) { return dbGetDVal(&dat, code, def); };
  // Without a normal the spline lies in the x/y plane: a zero vector names no plane.
  const bool hasNormal = dbSearchGrpByCode(&dat, 210) || dbSearchGrpByCode(&dat, 220) || dbSearchGrpByCode(&dat, 230);
  SplinePoint normal{real(210, 0), real(220, 0), real(230, hasNormal ? 0 : 1)};
  int flags = dbGetIVal(&dat, 70, 0);
  int fitCount = std::max(0, dbGetIVal(&dat, 74, 0));
  double g42 = real(42, 1e-7), g43 = real(43, 1e-7), g44 = real(44, 1e-10);
  SplinePoint start{0, 0, 0}, end{0, 0, 0};
  // Bit 1: a start tangent was given; bit 2: an end tangent.
  int tangents = 0;
  std::vector<SplinePoint> fit;
  for (int i = 0; i < dat.grpCount; ++i) {
    const Grp& g = dat.grps[i];
    double v = g.valueType == GVT_REAL ? g.value.d : 0.0;
    switch (g.code) {
      case 12: tangents |= 1, start.x = v; break;
      case 22: start.y = v; break;
      case 32: start.z = v; break;
      case 13: tangents |= 2, end.x = v; break;
      case 23: end.y = v; break;
      case 33: end.z = v; break;
      case 11:
        // Points beyond the number in group 74 are ignored, and without a group 74 none is taken.
        // Groups 21 and 31 complete the point pushed last.
        if (static_cast<int>(fit.size()) < fitCount) fit.push_back({v, 0, 0});
        break;
      case 21:
        if (!fit.empty()) fit.back().y = v;
        break;
      case 31:
        if (!fit.empty()) fit.back().z = v;
        break;
      default: break;
    }
  }
  // Coinciding consecutive fit points would make the system singular.
  std::vector<SplinePoint> points;
  // Compared with the last point kept, so a run of equal points shrinks to one, while a closed
  // curve may still return to its first point.
  for (const SplinePoint& p : fit)
    if (points.empty() || p.x != points.back().x || p.y != points.back().y || p.z != points.back().z)
      points.push_back(p);
  std::vector<SplinePoint> control;
  std::vector<double> knots;
  // Fewer than two distinct points, or a system that stays singular, leaves no
  // curve to draw: the SPLINE goes instead of keeping control points all at 0.
  if (points.size() < 2 || !buildSplineChordParams(control, knots, points, tangents, start, end)) {
    run.logOnce(EO_MISSING_GROUP, "＊ 必須グループを持っていない要素は削除しました。（%d行目の%s要素など）", dat.line,
                typeName(dat));
    return false;
  }
  int n = static_cast<int>(points.size());
  // Replaces the whole group list, so a group not added below is lost with the old one. A rebuild
  // that fails has returned by now with dat untouched.
  std::vector<Grp> out;
  auto addInt = [&](int code, int v) {
    Grp g;
    // Codes 90 to 99 hold 32-bit integers and need the long type.
    setGrpContInt(&g, 0, code, code >= 90 && code <= 99 ? GVT_LONG : GVT_INT, v);
    out.push_back(g);
  };
  auto addReal = [&](int code, double v) {
    Grp g;
    setGrpContFlt(&g, 0, code, GVT_REAL, v);
    out.push_back(g);
  };
  auto addPoint = [&](int code, const SplinePoint& p) {
    addReal(code, p.x);
    addReal(code + 10, p.y);
    addReal(code + 20, p.z);
  };
  Grp subclass;
  setGrpContStr(&subclass, 0, 100, GVT_STR, dbStrRegister(run.slot, "AcDbSpline"));
  out.push_back(subclass);
  addPoint(210, normal);
  addInt(70, flags);
  // A cubic through n points has n + 2 control points and n + 6 knots: 4 points give 6 and 10. The
  // counts come from n, so buildSplineChordParams has to deliver control and knots in just these
  // numbers.
  addInt(71, 3);
  addInt(72, n + 6);
  addInt(73, n + 2);
  addInt(74, n);
  addReal(42, g42);
  addReal(43, g43);
  addReal(44, g44);
  if (tangents & 1) addPoint(12, start);
  if (tangents & 2) addPoint(13, end);
  for (double k : knots) addReal(40, k);
  for (const SplinePoint& p : control) addPoint(10, p);
  for (const SplinePoint& p : points) addPoint(11, p);
  // Freed only now that every value has been read from the old groups.
  freeGroups(dat.grps);
  dat.grps = memAllocArray<Grp>(out.size());
  std::memcpy(dat.grps, out.data(), sizeof(Grp) * out.size());
  dat.grpCount = static_cast<int>(out.size());
  return true;
}

bool splineRules(EntityRun& run, Dat& dat) {
  if (!checkEntityGroups(run, dat, {70, 71, 72, 73},
                         {8,  5,  6,  48, 60, 62, 67, 90, 100, 210, 220, 230, 999, 74, 40, 41,
                          42, 43, 44, 10, 20, 30, 11, 21, 31,  12,  22,  32,  13,  23, 33},
                         {40, 41, 10, 20, 30, 11, 21, 31, 100, 999}, {10, 11, 12, 13, 210}, true))
    return false;
  // Without knots or control points the fit points are all that describes the curve, and it is
  // computed from them.
  if (dbGetIVal(&dat, 72, 0) == 0 || dbGetIVal(&dat, 73, 0) == 0) return rebuildSpline(run, dat);
  return true;
}

// --------------------------------------------------------- closing checks --

bool radiusCheck(EntityRun& run, Dat& dat) {
  char* r = F(dat, 40);
  // An absent radius passes, a negative one is turned positive and noted, and 0 drops the entity.
  if (!present(r)) return true;
  if (fieldReal(r) < 0) {
    const double old = fieldReal(r);
    setFieldReal(r, -old);
    noteChange(ChangeKind::Repair,
               LogText("%d行目の%s要素の半径 %lg を %lg に", dat.line, typeName(dat), old, -old).c_str());
    run.logOnce(EO_RADIUS_NEGATIVE,
                "＊ CIRCLE/ARC要素のGr.40値が負値のものは、絶対値で修復しました。（%d行目からの%s要素など）", dat.line,
                typeName(dat));
  } else if (fieldReal(r) == 0.0) {
    run.logOnce(
        EO_RADIUS_ZERO,
        "＊ CIRCLE/ARC要素のGr.40値が 0.0 のものは不正ですので、その要素を削除しました。（%d行目からの%s要素など）",
        dat.line, typeName(dat));
    return false;
  }
  return true;
}

// What the size groups 40 and 41 of a text or shape hold, in the words of a repair note.
const char* sizeName(const Dat& dat, int code) {
  if (dat.type == DT_SHAPE) return code == 40 ? "大きさ" : "幅尺度";
  if (dat.type == DT_MTEXT) return code == 40 ? "文字高さ" : "参照枠の幅";
  return code == 40 ? "文字高さ" : "文字幅尺度";
}

// Makes a negative size positive, which is a change of what the drawing holds: said.
void mendNegative(EntityRun& run, Dat& dat, int code, char* field) {
  // Expects a value below 0, as the field simply gets the opposite sign. The old value is kept for
  // both messages.
  const double old = fieldReal(field);
  setFieldReal(field, -old);
  noteChange(
      ChangeKind::Repair,
      LogText("%d行目の%s要素の%s %lg を %lg に", dat.line, typeName(dat), sizeName(dat, code), old, -old).c_str());
  run.logOnce(EO_NEGATIVE_VALUE,
              "＊ Gr.値が正値であるべきなのに負値のものは、絶対値で修正しました。（%d行目からの%s要素のGr.%dなど）",
              dat.line, typeName(dat), code);
}

void sizeCheck(EntityRun& run, Dat& dat) {
  bool zero = false;
  for (int code : {40, 41}) {
    char* f = F(dat, code);
    if (!present(f)) continue;
    double v = fieldReal(f);
    if (std::fabs(v) < 1e-6) {
      // 0 as the width of an MTEXT's frame means that lines are not wrapped, so it stays.
      if (dat.type == DT_MTEXT && code == 41) continue;
      setFieldReal(f, 1.0);
      noteChange(ChangeKind::Repair,
                 LogText("%d行目の%s要素の%s 0 を 1 に", dat.line, typeName(dat), sizeName(dat, code)).c_str());
      zero = true;
    } else if (v < 0) {
      mendNegative(run, dat, code, f);
    }
  }
  if (zero)
    run.logOnce(
        EO_ZERO_SIZE,
        "： MTEXTのGr.40値やSHAPE要素のGr.40・41値がゼロのものは、1.0に修正しました。（%d行目からの%s要素など）",
        dat.line, typeName(dat));
}

void textChecks(EntityRun& run, Dat& dat) {
  char* g72 = F(dat, 72);
  // TEXT keeps its vertical alignment in group 73, ATTDEF and ATTRIB in 74.
  char* vertical = F(dat, dat.type == DT_TEXT ? 73 : 74);
  // Any alignment but left on the baseline is placed by the second point. Without that point both
  // alignments fall back to 0, and the text stands at its first point.
  if (((present(g72) && fieldInt(g72) != 0) || (present(vertical) && fieldInt(vertical) != 0)) &&
      (!present(F(dat, 11)) || !present(F(dat, 21)))) {
    if (present(g72)) setFieldInt(g72, 0);
    if (present(vertical)) setFieldInt(vertical, 0);
    noteChange(
        ChangeKind::Repair,
        LogText("%d行目の%s要素の位置合わせを、位置合わせ点が無いため「左」に", dat.line, typeName(dat)).c_str());
    run.logOnce(
        EO_TEXT_ALIGNMENT,
        "＊ 位置合わせのために必要なGr.11,21を持っていない文字要素は、「左」に修正しました。（%d行目からの%s要素"
        "など）",
        dat.line, typeName(dat));
  }
  // At least 1, because the character count is a divisor below.
  int n = std::max(1, countTextChars(strText(presentStrId(F(dat, 1))), run.version));
  int styleId = presentStrId(F(dat, 7));
  // The fixed height of the text's style, or 1 when the style is missing or leaves its height
  // open.
  double s = 1.0;
  if (void* style = run.style(styleId ? styleId : SID_STANDARD)) {
    const char* f = componentField(style, DT_STYLE, 40);
    if (present(f) && std::fabs(fieldReal(f)) >= 1e-6) s = std::fabs(fieldReal(f));
  }
  int a = intOf(g72);
  double dist = vecDistance3D(dxfValVecToPoint(F(dat, 10)), dxfValVecToPoint(F(dat, 11)));
  char* g40 = F(dat, 40);
  char* g41 = F(dat, 41);
  double h;
  if (present(g40) && std::fabs(fieldReal(g40)) >= 1e-6) {
    h = fieldReal(g40);
    if (h < 0) {
      mendNegative(run, dat, 40, g40);
      h = -h;
    }
  } else {
    double w = present(g41) && std::fabs(fieldReal(g41)) >= 1e-6 ? std::fabs(fieldReal(g41)) : 1.0;
    // An aligned text (3) fills the distance between its points, each character taken to be as
    // wide as high: 10 units for 5 characters at width factor 1 give a height of 2. Others take
    // the style's height.
    h = a == 3 ? dist / (n * w) : s;
    // Points that coincide would give a height of 0.
    if (h < 1e-6) h = 1.0;
    // A height given as 0 (which readers refuse) is a repair of what the drawing holds: said.
    if (present(g40))
      noteChange(ChangeKind::Repair, LogText("%d行目の%s要素の文字高さ 0 を %lg に", dat.line, typeName(dat), h).c_str());
    setPresentReal(g40, h);
    run.logOnce(
        EO_TEXT_HEIGHT,
        "＊ TEXT/ATTRIB/ATTDEF要素で必須であるGr.40（文字高さ）を持たないか値がゼロのものは、補充・修復しました。"
        "（%d行目からの%s要素に値%lgで、など）",
        dat.line, typeName(dat), h);
  }
  if (present(g41) && std::fabs(fieldReal(g41)) >= 1e-6) {
    if (fieldReal(g41) < 0) mendNegative(run, dat, 41, g41);
  } else {
    bool was = present(g41);
    // A fitted text (5) keeps its height and stretches: 20 units for 5 characters of height 2 give
    // a factor of 2. This needs h, so the height is settled first.
    double w = a == 5 ? dist / (n * h) : 1.0;
    // A fitted text between points that coincide has no width to fit: 1, as any other.
    if (!(w >= 1e-6)) w = 1.0;
    setPresentReal(g41, w);
    // A factor that was absent is filled in silently; one given as 0 is reported as a repair.
    if (was) {
      noteChange(ChangeKind::Repair,
                 LogText("%d行目の%s要素の文字幅尺度 0 を %lg に", dat.line, typeName(dat), w).c_str());
      run.logOnce(
          EO_TEXT_WIDTH,
          "＊ TEXT/ATTRIB/ATTDEF要素でGr.41（文字幅尺度）の値がゼロのものは、計算して修復しました。（%d行目からの"
          "%s要素に値%lgで、など）",
          dat.line, typeName(dat), w);
    }
  }
  char* g51 = F(dat, 51);
  if (present(g51)) {
    double old = fieldReal(g51);
    double o = normalizeDeg(old);
    // Within 5 degrees of 90 or 270 the slant would draw the letters out almost flat: 87 becomes
    // 0. Other angles stay as they are.
    if (std::fabs(o - 90) <= 5 || std::fabs(o - 270) <= 5) {
      setFieldReal(g51, 0.0);
      noteChange(ChangeKind::Repair,
                 LogText("%d行目の%s要素の文字傾斜角 %lg 度を 0 に", dat.line, typeName(dat), old).c_str());
      run.logOnce(
          EO_TEXT_OBLIQUE,
          "： 文字要素でGr.51（文字傾斜角）が強すぎるものは、0.0に修正しました。（%d行目からの%s要素が%lg度だった、"
          "など）",
          dat.line, typeName(dat), old);
    }
  }
}

bool closingChecks(EntityRun& run, Dat& dat) {
  switch (dat.type) {
    case DT_ARC:
    case DT_CIRCLE: return radiusCheck(run, dat);
    case DT_SHAPE: sizeCheck(run, dat); return true;
    default: break;
  }
  bool text = dat.type == DT_TEXT || dat.type == DT_ATTDEF || dat.type == DT_ATTRIB;
  if (!text && dat.type != DT_MTEXT) return true;
  // A text without a style name relies on STANDARD, which is made sure of once per run. An index
  // already built has to be told of the new record; one built later finds it in the table.
  if (!present(F(dat, 7)) && !run.standardStyleEnsured) {
    if (repairAddStyle(run.slot, SID_STANDARD, SID_STANDARD, 1) && run.styleIndex) run.styleIndex->addLast();
    run.standardStyleEnsured = true;
  }
  if (dat.type == DT_MTEXT)
    sizeCheck(run, dat);
  else
    textChecks(run, dat);
  return true;
}

// Groups that writers leave out, with the value readers take for them (the
// documented defaults): an entity without one keeps it with that value instead
// of going as incomplete. The MLINE's counts are set by its rules from its
// vertices and style; its style name and handle each follow from the other.
struct DefaultGroup {
  int type, code;
  char kind;  // 'i', 'r' or 's'
  // The value for kinds 'r' and 'i', cut to an integer for the latter; 's' takes text instead.
  double value;
  const char* text;
};
// A group that has no sensible default, such as the tag of an ATTRIB (2) or the block name of an
// INSERT, is not listed, so that its absence is still judged by the required check.
constexpr DefaultGroup kDefaultGroups[] = {
    {DT_CIRCLE, 40, 'r', 1.0, nullptr},   {DT_SHAPE, 40, 'r', 1.0, nullptr},
    {DT_ATTDEF, 1, 's', 0, ""},           {DT_ATTDEF, 3, 's', 0, ""},         {DT_ATTDEF, 70, 'i', 0, nullptr},
    {DT_ATTRIB, 1, 's', 0, ""},           {DT_ATTRIB, 70, 'i', 0, nullptr},   {DT_VIEWPORT, 40, 'r', 1.0, nullptr},
    {DT_VIEWPORT, 41, 'r', 1.0, nullptr}, {DT_VIEWPORT, 68, 'i', 0, nullptr}, {DT_VIEWPORT, 69, 'i', 2, nullptr},
    {DT_MLINE, 40, 'r', 1.0, nullptr},    {DT_MLINE, 70, 'i', 0, nullptr},    {DT_MLINE, 71, 'i', 1, nullptr},
    {DT_MLINE, 72, 'i', 0, nullptr},      {DT_MLINE, 73, 'i', 0, nullptr},    {DT_ELLIPSE, 40, 'r', 1.0, nullptr},
    {DT_ELLIPSE, 41, 'r', 0.0, nullptr},  {DT_ELLIPSE, 42, 'r', kTwoPi, nullptr}, {DT_MTEXT, 40, 'r', 2.5, nullptr},
    {DT_MTEXT, 71, 'i', 1, nullptr},      {DT_LEADER, 3, 's', 0, "STANDARD"}, {DT_TOLERANCE, 1, 's', 0, ""},
};

// The MLINE's style name from its handle, or its handle from its name; the
// name STANDARD when neither names a style.
void mlineStyleDefaults(EntityRun& run, Dat& dat) {
  char* name = F(dat, 2);
  char* handle = F(dat, 340);
  // With both present there is nothing to derive, even if they name different styles.
  if (!name || !handle || (present(name) && present(handle))) return;
  const DbListEntry* styles = listOf(run.slot, LK_MLINESTYLE);
  if (!present(name)) {
    // 0 stands for no handle and skips the search.
    const uint64_t h = present(handle) ? handleStr2Val(strText(fieldInt(handle))) : 0;
    for (int r = 0; h && styles && styles->records && r < styles->count; ++r) {
      const Cts& rec = styles->records[r];
      // The high half is widened before the shift, which would otherwise leave the range of 32
      // bits.
      if (rec.datCount > 0 && (static_cast<uint64_t>(rec.dats[0].handleHigh) << 32 | rec.dats[0].handleLow) == h) {
        lgcSetDXFVAL_STR(name, rec.nameId, fieldFlags(name) | DXFVAL_PRESENT);
        break;
      }
    }
    if (!present(name)) lgcSetDXFVAL_STR(name, SID_STANDARD, fieldFlags(name) | DXFVAL_PRESENT);
  }
  // The name is present by now, so the style can be found through it. Without a record the handle
  // stays absent and the required check decides.
  if (!present(handle)) {
    const Cts* rec = run.record(LK_MLINESTYLE, strText(fieldInt(name)));
    if (rec && rec->datCount > 0)
      lgcSetDXFVAL_STR(handle, handleVal2StrID(run.slot, rec->dats[0].handleLow, rec->dats[0].handleHigh),
                       fieldFlags(handle) | DXFVAL_PRESENT);
  }
}

// Gives the groups of kDefaultGroups that the entity lacks their defaults, with a note once.
void supplyDefaultGroups(EntityRun& run, Dat& dat) {
  // Built once from the table, so that an entity of a type without defaults leaves after a single
  // bit test. The range check comes first because test throws for an index out of range.
  static const std::bitset<DAT_TYPE_COUNT> kTypes = [] {
    std::bitset<DAT_TYPE_COUNT> types;
    for (const DefaultGroup& d : kDefaultGroups) types.set(static_cast<std::size_t>(d.type));
    return types;
  }();
  if (dat.type < 0 || dat.type >= DAT_TYPE_COUNT || !kTypes.test(static_cast<std::size_t>(dat.type))) return;
  if (dat.type == DT_MLINE) mlineStyleDefaults(run, dat);
  for (const DefaultGroup& d : kDefaultGroups) {
    if (d.type != dat.type) continue;
    char* f = F(dat, d.code);
    if (!f || fieldPresent(f)) continue;
    if (d.kind == 'r')
      setPresentReal(f, d.value);
    else if (d.kind == 'i')
      setPresentInt(f, static_cast<int32_t>(d.value));
    else
      setText(run.slot, f, d.text);
    run.logOnce(EO_DEFAULT_GROUP, "： 省略されたグループには、既定値を補いました。（%d行目の%s要素のGr.%dなど）",
                dat.line, typeName(dat), d.code);
  }
}

// The type rules; false when the entity goes.
bool checkTypeRules(EntityRun& run, Dat& dat) {
  // Defaults go in first, so that a group merely left out does not make checkRequired drop the
  // entity.
  supplyDefaultGroups(run, dat);
  switch (dat.type) {
    case DT_3DLINE:
      // From GX-5 on a 3DLINE is an ordinary LINE; older versions keep the type. Both are then
      // checked alike.
      if (!run.olderGX5) dat.type = DT_LINE;
      [[fallthrough]];
    case DT_LINE: return checkPoints(run, dat, {10, 11, 210});
    case DT_POLYLINE: return checkPoints(run, dat, {210}) && polylineRules(run, dat);
    case DT_VERTEX:
      if (!checkPoints(run, dat, {10})) return false;
      normalizeAngles(run, dat, {50});
      return true;
    case DT_ARC: {
      // Comes before the point checks, as it may exchange component and type. An ARC that became a
      // CIRCLE is then checked by a circle's fields and has no angles to normalise.
      int arc = arcRules(run, dat);
      if (arc == 0) return false;
      if (arc == 2) return checkPoints(run, dat, {10, 210}) && checkRequired(run, dat, {40});
      if (!checkPoints(run, dat, {10, 210})) return false;
      normalizeAngles(run, dat, {50, 51});
      return true;
    }
    case DT_CIRCLE: return checkPoints(run, dat, {10, 210}) && checkRequired(run, dat, {40});
    case DT_TEXT:
      if (!checkPoints(run, dat, {10, 11, 210}) || !checkRequired(run, dat, {1})) return false;
      // Follows the point checks because it may remove the alignment point that they complete.
      if (run.version == DXF_GX3) gx3Alignment(dat);
      normalizeAngles(run, dat, {50, 51});
      return true;
    case DT_POINT:
      if (!checkPoints(run, dat, {10, 210})) return false;
      normalizeAngles(run, dat, {50});
      return true;
    case DT_TRACE:
    case DT_SOLID: return checkPoints(run, dat, {10, 11, 12, 13, 210});
    case DT_SHAPE:
      if (!checkPoints(run, dat, {10, 210}) || !checkRequired(run, dat, {40, 2})) return false;
      normalizeAngles(run, dat, {50, 51});
      return true;
    case DT_BLOCK: blockRule(run, dat); return true;
    case DT_DIMENSION:
      if (!checkPoints(run, dat, {10, 13, 14, 15, 16, 11, 12, 210}) || !checkRequired(run, dat, {2})) return false;
      dimensionRules(run, dat);
      return true;
    case DT_INSERT:
      if (!checkPoints(run, dat, {10, 210}) || !checkRequired(run, dat, {2})) return false;
      insertRules(run, dat);
      return true;
    case DT_ATTDEF:
    case DT_ATTRIB:
      if (!checkPoints(run, dat, {10, 11, 210})) return false;
      if (!checkRequired(
              run, dat,
              dat.type == DT_ATTDEF ? std::initializer_list<int>{1, 3, 2, 70} : std::initializer_list<int>{1, 2, 70}))
        return false;
      normalizeAngles(run, dat, {50, 51});
      return true;
    case DT_3DFACE: return checkPoints(run, dat, {10, 11, 12, 13});
    case DT_VIEWPORT:
      // Versions before GX-5 hold no extended data, so no VIEWPORT's settings.
      if (run.version == DXF_GX3 || run.version == DXF_EX2) return false;
      // For versions before 2000 the extended data is read before the checks and written after
      // them, so that it reflects the repaired fields; a viewport that fails returns before the
      // writing.
      if (run.older2000) readViewportXData(run.slot, dat);
      repairViewportFrozenLayers(run.slot, dat);
      if (!checkPoints(run, dat, {10}) || !checkRequired(run, dat, {40, 41, 68, 69})) return false;
      if (run.older2000) writeViewportXData(run.slot, dat);
      return true;
    case DT_MLINE:
      if (!checkPoints(run, dat, {10, 210}) || !checkRequired(run, dat, {2, 340, 40, 70, 71, 72, 73})) return false;
      mlineRules(run, dat);
      return true;
    case DT_RAY:
    case DT_XLINE: return checkPoints(run, dat, {10, 11});
    case DT_ELLIPSE:
      return checkPoints(run, dat, {10, 11, 210}) && checkRequired(run, dat, {40, 41, 42}) && ellipseRules(run, dat);
    case DT_SPLINE: return splineRules(run, dat);
    case DT_MTEXT:
      if (!checkPoints(run, dat, {10, 11, 210}) || !checkRequired(run, dat, {40, 41, 71, 72})) return false;
      mtextRules(run, dat);
      return true;
    case DT_LEADER:
      return checkPoints(run, dat, {210, 211, 212, 213}) && checkRequired(run, dat, {3}) && leaderRules(run, dat);
    case DT_TOLERANCE: return checkPoints(run, dat, {10, 210, 11}) && checkRequired(run, dat, {1});
    case DT_3DSOLID: return checkEntityGroups(run, dat, {1}, {3, 70, 100}, {1, 3, 100}, {}, true);
    case DT_BODY: return checkEntityGroups(run, dat, {1}, {3, 100}, {1, 3, 100}, {}, true);
    case DT_REGION: return checkEntityGroups(run, dat, {1, 70}, {3, 100}, {1, 3, 100}, {}, true);
    // The final false leaves groups outside the lists in place, so they serve here as a record of
    // what may occur.
    case DT_OLEFRAME: return checkEntityGroups(run, dat, {310, 1}, {70, 100}, {310, 100}, {210}, false);
    case DT_OLE2FRAME:
      return checkEntityGroups(run, dat, {310, 1}, {3, 70, 10, 20, 30, 11, 21, 31, 71, 72, 100}, {310, 100}, {10, 11},
                               false);
    case DT_LWPOLYLINE: return checkPoints(run, dat, {210}) && lwpolylineRules(run, dat);
    default: return true;
  }
}

// The DXF name of an entity: its type's, or for a type the engine does not know the
// name its group 0 gave.
std::string entityKindName(const Dat& dat) {
  // The same range of types that checkEntity accepts as known.
  if (dat.type >= 1 && dat.type <= 42) return typeName(dat);
  for (int i = 0; dat.grps && i < dat.grpCount; ++i)
    if (dat.grps[i].code == 0 && (dat.grps[i].valueType == GVT_STR || dat.grps[i].valueType == GVT_STR_VERBATIM))
      return strText(dat.grps[i].value.i);
  return "?";
}

// 1 keep, 0 delete.
int checkEntity(EntityRun& run, Cts& rec, int index) {
  Dat& dat = rec.dats[index];
  if (run.slot == DB_CNV) {
    int introduced = datTraits(dat.type).introduced;
    // A negative value means that the type is bound to no version.
    if (introduced >= 0 && isOlderVersion(run.version, introduced)) {
      run.logOnce(EO_VERSION_TYPE, "＊ %sの規約に無い要素は削除しました。（%d行目からの要素「%s」など）",
                  VersionNames[run.version], dat.line, typeName(dat));
      return 0;
    }
    // Versions before R14 cannot hide an entity, so a hidden one is dropped; kept, it would become
    // visible.
    if (run.olderR14 && present(reinterpret_cast<const char*>(&dat.attr.visibility)) &&
        fieldInt(&dat.attr.visibility) == 1)
      return 0;
  }
  if (dat.type < 1 || dat.type > 42) {
    run.logOnce(EO_UNKNOWN_TYPE, "＊ 未知の要素と判断されたDXF記述は削除しました。（%d行目からのDXF記述など）",
                dat.line);
    return 0;
  }
  if (!checkTypeRules(run, dat)) return 0;
  finishEntityCheck(run, dat);
  checkStopRequest();
  // Judged by the type as it now stands, after the type rules may have changed it.
  return closingChecks(run, dat) ? 1 : 0;
}

// ------------------------------------------------ data sets already sound --

// The second pass meets mostly data sets that the conversion has just built
// (exploded hatches, texts and curves), and these hold every rule already.
// holdsEveryRule tells, from the fields checkEntity reads, that checkEntity
// would keep the data set exactly as it is: nothing dropped, no field changed
// or added, no table record made and no state of the run changed but the
// flipped polyline's end. A type not handled here, or any doubt, answers
// false and the data set goes through the full check.

bool requiredHeld(const char* f) { return !f || fieldPresent(f) || !(fieldFlags(f) & DXFVAL_REQUIRED); }
// == takes -0.0 and 0.0 for equal, but writing one over the other would change the data, so the
// bits are compared.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// normalizeAngleField would write back the same value, sign of zero included.
// A value inside the turn and off its tolerances is kept as it is, and so is
// a positive zero (most angles are absent, and read as one).
bool angleKept(double v) {
  const double size = std::fabs(v);
  if ((size >= 1e-6 && size < 360.0 - 1e-6) || (v == 0.0 && !std::signbit(v))) return true;
  // Values near 0 or a full turn and beyond, such as 359.9999999 or 370, are settled by running
  // the normalisation itself.
  return sameBits(modDeg360(v), v);
}

// The text checks keep an oblique angle more than 5 degrees off upright.
bool obliqueKept(double degrees) {
  // The exact complement of the test in textChecks: an angle 5 degrees off upright is reset there
  // and so must not pass here.
  const double o = normalizeDeg(degrees);
  return std::fabs(o - 90) > 5 && std::fabs(o - 270) > 5;
}

// A data set's component fields by group code, through its type's row of the
// offset table (componentField's lookup without its checks, for the many data
// sets this meets).
struct Fields {
  const Dat& dat;
  const std::int16_t* offsets;
  // Takes the row of d.type unchecked, so the type must be one the table knows, and the component
  // must not be null when a field is read.
  explicit Fields(const Dat& d) : dat(d), offsets(componentFields().offsets[d.type]) {}
  const char* operator()(int code) const {
    // A negative offset means that the type has no field for the code.
    const int offset = offsets[code];
    return offset < 0 ? nullptr : static_cast<const char*>(dat.component) + offset;
  }

  // checkPointFields would neither drop nor complete the point.
  bool point(int code) const {
    const char* x = (*this)(code);
    const char* y = (*this)(code + 10);
    const char* z = (*this)(code + 20);
    if (!requiredHeld(x) || !requiredHeld(y) || !requiredHeld(z)) return false;
    const bool px = present(x), py = present(y), pz = present(z);
    // x alone would be completed with a 0, and y or z without x would drop the entity, so neither
    // counts as held.
    return (px && py) || (!px && !py && !pz);
  }
  bool angle(int code) const {
    const char* f = (*this)(code);
    // Reads the value without asking whether it is present, just as normalizeAngleField does.
    return !f || angleKept(fieldReal(f));
  }
  // resetFlippedExtrusion would keep the extrusion.
  bool extrusion() const {
    const char* x = (*this)(210);
    if (!x) return true;
    const char* y = x + 10;
    const char* z = x + 20;
    // Fails only for a direction of (0,0,-1) within 1e-6: x and y absent or near 0, and z present
    // and near -1.
    return (present(x) && std::fabs(fieldReal(x)) >= 1e-6) || (present(y) && std::fabs(fieldReal(y)) >= 1e-6) ||
           !present(z) || std::fabs(fieldReal(z) + 1.0) >= 1e-6;
  }
  // A size the text checks keep: present, positive and not below their tolerance.
  bool size(int code) const {
    const char* f = (*this)(code);
    return present(f) && fieldReal(f) >= 1e-6;
  }
};

bool textHeld(const EntityRun& run, const Fields& f) {
  if (run.version == DXF_GX3) return false;  // its alignment groups are rewritten
  if (!f.point(10) || !f.point(11) || !f.point(210) || !requiredHeld(f(1)) || !f.angle(50) || !f.angle(51) ||
      !f.extrusion())
    return false;
  // The full check would make sure of the STANDARD style here, which may add a table record, so
  // the first such text has to go through it.
  if (!present(f(7)) && !run.standardStyleEnsured) return false;
  const char* g72 = f(72);
  const char* g73 = f(73);
  const bool aligned = (present(g72) && fieldInt(g72) != 0) || (present(g73) && fieldInt(g73) != 0);
  // Without its second point an aligned text would be reset to left.
  if (aligned && (!present(f(11)) || !present(f(21)))) return false;
  // An absent height or width factor fails too, since textChecks would fill it in.
  if (!f.size(40) || !f.size(41)) return false;
  if (const char* g51 = f(51); present(g51) && !obliqueKept(fieldReal(g51))) return false;
  return true;
}

bool insertHeld(const EntityRun& run, const Fields& f) {
  if (run.version == DXF_GX3) return false;  // its block names are rewritten
  if (!f.point(10) || !f.point(210) || !requiredHeld(f(2)) || !f.angle(50) || !f.extrusion()) return false;
  for (int code : {41, 42, 43}) {
    const char* scale = f(code);
    // Negative scales mirror the block and are kept; absent and zero ones would be rewritten.
    if (scale && (!fieldPresent(scale) || fieldReal(scale) == 0.0)) return false;
  }
  return true;
}

// radiusCheck would keep the radius: none, or a positive one.
bool radiusHeld(const Fields& f) {
  const char* r = f(40);
  return requiredHeld(r) && (!present(r) || fieldReal(r) > 0.0);
}

// arcRules would keep the ARC as it is, and its angles stay as they are.
bool arcHeld(const Fields& f) {
  if (!f.point(10) || !f.point(210) || !f.angle(50) || !f.angle(51) || !f.extrusion() || !radiusHeld(f)) return false;
  const char* s = f(50);
  const char* e = f(51);
  if (!present(s) || !present(e)) return true;
  const double start = fieldReal(s), end = fieldReal(e);
  if (start == end) return false;
  // For angles within the turn normalizeDeg is off by far less than this
  // margin, so a span well inside it needs no exact normalising.
  if (start >= 0.0 && start < 360.0 && end >= 0.0 && end < 360.0) {
    // 350 to 10 gives -340 + 360 = 20. The margin of 1e-5 is ten times the limit in arcRules, so
    // spans near that limit go on to the exact formula below.
    const double span = end >= start ? end - start : end - start + 360.0;
    if (span > 1e-5 && span < 360.0 - 1e-5) return true;
  }
  // The same expression as in arcRules, so that both decide alike at the limits.
  const double d = normalizeDeg(normalizeDeg(end) - normalizeDeg(start));
  return d >= 1e-6 && 360.0 - d >= 1e-6;  // neither deleted nor made a CIRCLE
}

// polylineRules would write nothing: 66 is 1, the elevation point present at
// (0, 0, z) with a positive zero, and no thickness on a 3-D polyline or mesh.
bool polylineHeld(const Fields& f) {
  if (!f.point(210) || !f.extrusion()) return false;
  const char* g66 = f(66);
  if (!present(g66) || fieldInt(g66) != 1) return false;
  const char* x = f(10);
  const char* y = f(20);
  // Bits are compared because polylineRules writes a positive zero over a negative one.
  if (!present(x) || !present(y) || !present(f(30)) || !sameBits(fieldReal(x), 0.0) || !sameBits(fieldReal(y), 0.0))
    return false;
  const char* g70 = f(70);
  return !(present(g70) && (fieldInt(g70) & 0x58) && present(f(39)));
}

bool attributesHeld(const EntityRun& run, const CommonAttr& a) {
  auto has = [](const auto& field) { return present(reinterpret_cast<const char*>(&field)); };
  // checkEntity drops a hidden entity in these versions, so it cannot pass here.
  if (run.olderR14 && has(a.visibility) && fieldInt(&a.visibility) == 1) return false;
  if (run.olderGX5 && has(a.space)) return false;
  if (run.olderR13 && has(a.ltscale)) return false;
  // The colour value has a place in R13J alone; for any other version it has to be absent.
  return run.version == DXF_R13J || !has(a.colorValue);
}

// The version's flags of a run, as repairEntities sets them.
void setVersion(EntityRun& run, int version) {
  run.version = version;
  // isOlderVersion answers with an int, and only 1 is taken as older.
  run.olderGX5 = isOlderVersion(run.version, DXF_GX5) == 1;
  run.olderR13 = isOlderVersion(run.version, DXF_R13J) == 1;
  run.olderR14 = isOlderVersion(run.version, DXF_R14) == 1;
  run.older2000 = isOlderVersion(run.version, DXF_ACAD2000) == 1;
}

bool holdsEveryRule(EntityRun& run, const Dat& dat) {
  switch (dat.type) {
    case DT_LINE:
    case DT_VERTEX:
    case DT_SEQEND:
    case DT_ENDBLK:
    case DT_BLOCK:
    case DT_TEXT:
    case DT_INSERT:
    case DT_CIRCLE:
    case DT_ARC:
    case DT_POLYLINE: break;
    // A HATCH or MTEXT left for the writer stands for lines or texts that
    // hold every rule: it is left only when they do.
    case DT_HATCH:
    case DT_MTEXT: return explodesWhenWritten(dat);
    // A curve left for the writer stands for a POLYLINE whose rules the writer
    // applies, and for VERTEXes and a SEQEND that hold them; the SEQEND ends
    // any flipped polyline.
    case DT_SPLINE:
    case DT_ELLIPSE:
      if (!explodesWhenWritten(dat)) return false;
      // Keeps the run's state in step with a full pass, in which the SEQEND of the written
      // polyline would end the flipping.
      run.flipped = false;
      return true;
    default: return false;
  }
  // A SEQEND or ENDBLK may have no component: no field of it is looked at.
  const bool bare = dat.type == DT_SEQEND || dat.type == DT_ENDBLK;
  // Data sets with extended data or 102 groups are left to the full check, and so is one without
  // the component that Fields would read from.
  if ((!dat.component && !bare) || dat.xdata.count != 0 || dat.xdata.grps || dat.struc102.count != 0 ||
      dat.struc102.grps)
    return false;
  const int introduced = datTraits(dat.type).introduced;
  if (introduced >= 0 && isOlderVersion(run.version, introduced)) return false;
  if (!attributesHeld(run, dat.attr)) return false;
  const Fields f(dat);
  switch (dat.type) {
    case DT_LINE: return f.point(10) && f.point(11) && f.point(210);
    // The vertices of a flipped polyline are still to be changed. run.flipped carries over from
    // one data set to the next, so they must be met in their order in the record.
    case DT_VERTEX: return !run.flipped && f.point(10) && f.angle(50);
    case DT_SEQEND: run.flipped = false; return true;
    case DT_BLOCK:
      // The codes that blockRule fills, with the same pass for a code without a field.
      for (int code : {10, 20, 30, 70})
        if (const char* field = f(code); field && !fieldPresent(field)) return false;
      return true;
    case DT_TEXT: return textHeld(run, f);
    case DT_INSERT: return insertHeld(run, f);
    case DT_CIRCLE: return f.point(10) && f.point(210) && f.extrusion() && radiusHeld(f);
    case DT_ARC: return arcHeld(f);
    case DT_POLYLINE: return polylineHeld(f);
    default: return true;  // ENDBLK
  }
}

int spaceOf(const Dat& dat) {
  const char* s = reinterpret_cast<const char*>(&dat.attr.space);
  return present(s) && fieldInt(s) == 1 ? 1 : 0;
}

// The end of a polyline sequence from d that repairSequenceStructures keeps
// as it is (at least two VERTEXes and a SEQEND, each on the POLYLINE's layer
// and in its space), or -1.
int heldPolylineEnd(const Cts& rec, int d, int layer) {
  const int space = spaceOf(rec.dats[d]);
  auto member = [&](const Dat& dat) {
    const char* s = reinterpret_cast<const char*>(&dat.attr.space);
    const char* l = reinterpret_cast<const char*>(&dat.attr.layer);
    // In paper space each member must carry the flag 1 itself; in model space an absent flag and a
    // 0 are equally good.
    const bool spaceKept = space == 1 ? present(s) && fieldInt(s) == 1 : !(present(s) && fieldInt(s) != 0);
    return spaceKept && present(l) && fieldInt(l) == layer;
  };
  int e = d + 1;
  while (e < rec.datCount && rec.dats[e].type == DT_VERTEX)
    if (!member(rec.dats[e++])) return -1;
  // e - d - 1 is the number of vertices passed: POLYLINE at 4 and SEQEND at 7 leave 2, the least
  // that is accepted.
  if (e - d - 1 < 2 || e >= rec.datCount || rec.dats[e].type != DT_SEQEND || !member(rec.dats[e])) return -1;
  return e;
}

// Whether repairSequenceStructures would keep the record as it is and make no
// layer: no attribute sequence in it and every polyline sequence whole, no
// BLOCK flagging attributes, no INSERT announcing them, every layer present and
// each ENDBLK on its BLOCK's layer, and the layers "0" and "DEFAULT" met only
// once the walk has made sure of them.
bool sequenceHeld(const EntityRun& run, const Cts& rec) {
  bool inBlock = false, named = false;
  int blockLayer = 0, lastNamed = 0;
  for (int d = 0; d < rec.datCount; ++d) {
    const Dat& dat = rec.dats[d];
    const char* layerField = reinterpret_cast<const char*>(&dat.attr.layer);
    if (!present(layerField)) return false;
    const int layer = fieldInt(layerField);
    switch (dat.type) {
      case DT_LINE:
      case DT_CIRCLE:
      case DT_ARC:
      case DT_TEXT: break;
      case DT_POLYLINE:  // its members are on its layer
        // Jumps to the SEQEND, from which the loop goes on; the members' layers need no look,
        // being equal to this one.
        d = heldPolylineEnd(rec, d, layer);
        if (d < 0) return false;
        break;
      case DT_HATCH:  // its lines (an MTEXT's texts and bars), on its layer, when written
      case DT_MTEXT:
      case DT_SPLINE:  // a POLYLINE sequence all on its layer, when written
      case DT_ELLIPSE:
        if (!explodesWhenWritten(dat)) return false;
        break;
      case DT_INSERT:
        if (present(componentField(dat, 66))) return false;
        break;
      case DT_BLOCK:
        if (const char* g70 = componentField(dat, 70); present(g70) && (fieldInt(g70) & 2)) return false;
        inBlock = true;
        blockLayer = layer;
        break;
      case DT_ENDBLK:
        if (inBlock && layer != blockLayer) return false;
        inBlock = false;
        break;
      default: return false;
    }
    // Neighbours mostly share a layer, so remembering the last name ID spares the string
    // comparisons.
    if (named && layer == lastNamed) continue;
    const char* name = strText(layer);
    // Until the run has made sure of these two layers, meeting one of them would make the full
    // walk do so, which may add a layer.
    if ((!run.layer0Ensured && std::strcmp(name, "0") == 0) ||
        (!run.defaultEnsured && std::strcmp(name, "DEFAULT") == 0))
      return false;
    named = true;
    lastNamed = layer;
  }
  return true;
}

// Serves one run at a time: repairEntities resets it, and entityRun hands it out by reference.
EntityRun gRun;

}  // namespace

EntityRun& entityRun() { return gRun; }

bool attributesHeldFor(int version, const CommonAttr& attr) {
  // A run of its own, so that asking does not disturb the state of a repair in progress.
  EntityRun run;
  setVersion(run, version);
  return attributesHeld(run, attr);
}

void holdPolylineRules(Dat& polyline) {
  EntityRun run;
  run.quiet = 1;
  polylineRules(run, polyline);
}

bool builtTextHeldFor(int version, const CommonAttr& attr, const BuiltTextValues& text) {
  if (version == DXF_GX3 || !attributesHeldFor(version, attr)) return false;
  // Written as negated comparisons so that a NaN is refused as well.
  if (!(text.height >= 1e-6) || !(text.widthFactor >= 1e-6)) return false;
  // Angles within 1e-6 of 0 are not written, and read as a positive zero.
  for (double angle : {text.rotation, text.oblique})
    if (std::fabs(angle) > 1e-6 && !angleKept(angle)) return false;
  return !(std::fabs(text.oblique) > 1e-6) || obliqueKept(text.oblique);
}

void* EntityRun::style(int id) {
  if (auto it = styles.find(id); it != styles.end()) return it->second;
  Cts* rec = record(LK_STYLE, strText(id));
  void* s = rec && rec->datCount > 0 && rec->dats ? rec->dats[0].component : nullptr;
  // Only styles that were found are remembered, because a missing one, such as STANDARD, may still
  // be added during the run.
  if (s) styles.emplace(id, s);
  return s;
}

Cts* EntityRun::record(int kind, const char* name) {
  // Every kind but LK_STYLE and LK_BLOCK lands on the MLINE style index, so no fourth kind may be
  // asked for. An index is built on first use; records added later must be announced to it, as
  // closingChecks does with addLast.
  std::unique_ptr<NameIndex>& index = kind == LK_STYLE ? styleIndex : kind == LK_BLOCK ? blockIndex : mlineStyleIndex;
  if (!index) index = std::make_unique<NameIndex>(slot, kind, false);
  return index->record(name);
}

void noteVersionGroupRemoval(EntityRun& run, const Dat& dat, int kind) {
  switch (kind) {
    case 67:
      run.logOnce(EO_REMOVE_67,
                  "＊ Gr.67（空間フラグ）は、GX-3 には不要ですので全て削除しました。（%d行目からの%s要素など）",
                  dat.line, typeName(dat));
      break;
    case 48:
      run.logOnce(EO_REMOVE_48,
                  "＊ Gr.48（個別線種尺度）は、R13J以前には不要ですので全て削除しました。（%d行目からの%s要素など）",
                  dat.line, typeName(dat));
      break;
    // Any other code is reported as group 90, so callers must pass 67, 48 or 90.
    default:
      run.logOnce(EO_REMOVE_90,
                  "＊ Gr.90（ADEロック）は、R13J以外では不要ですので全て削除しました。（%d行目からの%s要素など）",
                  dat.line, typeName(dat));
      break;
  }
}

void removeEntityGroup(EntityRun& run, Dat& dat, int i, int kind) {
  noteVersionGroupRemoval(run, dat, kind);
  // The groups behind i move down by one, so a caller in a loop must look at i again.
  lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
}

void repairEntities(int slot, int quiet) {
  EntityRun& run = gRun;
  // Drops the indexes, the cached style pointers and the messages already given, which belong to
  // the slot and drawing of the previous run.
  run = EntityRun{};
  run.slot = slot;
  run.quiet = quiet;
  const CnvSettings& s = currentSettings();
  const int version = slot == DB_ORG ? s.ORG_VER : s.CNV_VER;
  // A version outside the range from EX-2 to 2000 is treated as 2000.
  setVersion(run, version < DXF_EX2 || version > DXF_ACAD2000 ? DXF_ACAD2000 : version);
  // The second pass (slot 1, quiet) logs nothing and repairs no colour, so a
  // data set that holds every rule can be passed over.
  const bool sound = slot == DB_CNV && quiet;
  if (sound) {
    // Making sure of a layer the table holds changes nothing.
    run.layer0Ensured = dbSearchCtsByName(slot, LK_LAYER, strText(SID_LAYER0)) != nullptr;
    run.defaultEnsured = dbSearchCtsByName(slot, LK_LAYER, strText(SID_DEFAULT)) != nullptr;
  }
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    run.listKind = kind;
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r) {
      Cts& rec = list->records[r];
      // The data sets that fail go in one compaction of the record.
      std::vector<char> drop(static_cast<std::size_t>(rec.datCount));
      bool any = false;
      for (int d = 0; d < rec.datCount; ++d) {
        if (sound && holdsEveryRule(run, rec.dats[d])) {
          // checkEntity, which polls for a stop, is skipped here, so the poll is repeated to keep
          // a long pass interruptible.
          checkStopRequest();
          continue;
        }
        if (checkEntity(run, rec, d) != 1) {
          drop[static_cast<std::size_t>(d)] = any = true;
          // The name has to be taken now, while the data set is still there.
          noteDeletion(entityKindName(rec.dats[d]));
        }
      }
      if (any) {
        // The marks go by position, which is worked out from a data set's address. deleteDatsWhere
        // therefore has to ask about each one while it is at its old place.
        const Dat* base = rec.dats;
        deleteDatsWhere(slot, rec, [&](const Dat& dat) { return drop[static_cast<std::size_t>(&dat - base)] != 0; });
      }
      // Comes after the deletions, because they may have taken vertices or an end out of a
      // sequence.
      if (!sound || !sequenceHeld(run, rec)) repairSequenceStructures(run, rec);
    }
  }
}

}  // namespace tessaly
