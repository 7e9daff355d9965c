// The conversion settings file ("dxfcv.chg", "VIEWER.TRN"): command blocks of
// keywords and value lines, parsed into CnvSettings records.
#pragma once

#include <cstdint>

#include "tessaly/tessaly.h"

namespace tessaly {

enum SettingsBlockKind { CMD_ALL = 0, CMD_PART = 1, CMD_UNDO = 2 };

// Scalar keywords in record order: X(kind, name, default). Kinds: I integer,
// R real, T(size) text; a trailing P marks a keyword with a presence flag.
#define TESSALY_SCALAR_SETTINGS(I, R, T, IP, RP, TP)                                                                   \
  T(PRM_VER, 257, "")                                                                                                  \
  I(VER_CNV, 0) I(ORG_VER, -1) I(CNV_VER, -1) I(VER_DOWN, 3) I(ATR_SEL_CNV, 0) I(ENTI_SEL_CNV, 0) I(FILTER_POLICY, 1)  \
      I(BLOCK_CNV, 0) I(BLKCNV_GENERAL, 0) I(BLKCNV_DISTORT, 0) I(BLKCNV_MIRROR, 0) I(POLYLINE_CNV, 0) I(DONUT_CNV, 0) \
          I(SOLID_CNV, 0) I(ATTRIB_CNV, 0) I(POINT_CNV, 0) R(PNTCNV_R, 0.1) I(DIM_CNV, 0) R(DIM_ACC_LNG, 0.0) R(       \
              DIM_ACC_ANG, 0.0) I(DECIMAL_NUM, 0) I(INS_2_DIM, 0) I(FOREIGN_CNV, 0) I(NEWLINE_MODE, 0)                 \
              I(NEWLINE_CNV, 0) I(KANJI_MODE, 0) I(KANJI_CNV, 1) I(COMMENT_CNV, 0) I(OEMSPEC, 0) T(                    \
                  ADD_COMMENT, 257, "") I(SPACE_CNV, 0) I(SPACE_COMBINE, 0) I(DEL_UNUSED_TBL, 0) R(SPLINE_PARA, 0.05)  \
                  I(BY_TO_DIRECT, 0) I(LTYPE_REPAIR_ID, 1) R(HATCH_LDIST, 1.0) R(SOLID_LDIST, 1.0) I(SOLID_LNUMMIN, 3) \
                      I(SHRINKLINE_CNV, 0) RP(VAR_LTSCALE, 0.0) RP(VAR_DIMLFAC, 0.0) RP(VAR_DIMSCALE, 0.0) TP(         \
                          DWGCDPG_R14, 257, "") TP(DWGCDPG_R13J, 257, "") RP(VAR_EXTMIN_X, 0.0) RP(VAR_EXTMIN_Y, 0.0)  \
                          RP(VAR_EXTMIN_Z, 0.0) RP(VAR_EXTMAX_X, 0.0) RP(VAR_EXTMAX_Y, 0.0) RP(VAR_EXTMAX_Z, 0.0) RP(  \
                              VAR_LIMMIN_X, 0.0) RP(VAR_LIMMIN_Y, 0.0) RP(VAR_LIMMAX_X, 0.0) RP(VAR_LIMMAX_Y, 0.0)     \
                              IP(VAR_MEASUREMENT, 0) RP(VAR_TDCREATE, 0.0) RP(VAR_TDUPDATE, 0.0) I(UNICODE_CNV, 0)     \
                                  I(SPECIALCHAR_CNV, 0) I(TEXT_MAGNI_TRG, 0) R(TEXT_MAGNI_H, 0.0) R(TEXT_MAGNI_W, 0.0) \
                                      I(ADJUST_TEXTLEN, 0) I(DISABLE_TXTFIT, 0) R(ADJ_FIX_FULL_S, 1.0)                 \
                                          R(ADJ_FIX_HALF_S, 1.0) R(ADJ_FIX_FULL_D, 1.0) R(ADJ_FIX_HALF_D, 1.0)         \
                                              I(ADJ_EACH_FONT, 0) T(ACADFONT_DEF, 260, "TXT") T(RTH_PATH, 260, "") I(  \
                                                  TEXT_UNFIT, 0) I(STYLE_CREATE, 0) I(STYLE_NECESSARY, 0)              \
                                                  T(ATR_CHG_LAY, 63, "") T(ATR_CHG_LTYPE, 63, "") I(ATR_CHG_COL, 9999) \
                                                      I(LAY_ADD, 0) I(LAY_MOD, 0) I(LAY_CNV, 0) I(LAY_SORT, 0)         \
                                                          I(ENTI_LAY_CNV, 0) I(LTYPE_LAY_CNV, 0) I(COL_LAY_CNV, 0)     \
                                                              I(COL_CNV, 0) I(COL_CNV_TRGT, 0) I(COL_DECL_BYLY, -1)    \
                                                                  I(LTYPE_ADD, 0) I(LTYPE_MOD, 0) I(LTYPE_CNV, 0)      \
                                                                      I(LTYPE_DECL_BYLY, -1) I(LT_SCALE_METHOD, 0)     \
                                                                          I(STYLE_ADD, 0) I(STYLE_MOD, 0)              \
                                                                              I(STYLE_CNV, 0) I(FONT_CNV, 0)           \
                                                                                  I(FONT_CHG, 0) I(PITCH_CHG, 0)

// List keywords: X(name, dropEqualPairs, element kinds as a string of i, r, t).
#define TESSALY_LIST_SETTINGS(L)                                                                         \
  L(SEL_LAY, 0, "t")                                                                                     \
  L(SEL_COL, 0, "i") L(SEL_LTYPE, 0, "t") L(SEL_ENTI, 0, "t") L(ADD_LTYPE, 0, "t") L(ADD_STYLE, 0, "t")  \
      L(CNV_LAY, 1, "tt") L(SORT_LAY, 0, "t") L(CNV_ENTI_LAY, 0, "tt") L(CNV_LTYPE_LAY, 0, "tt")         \
          L(CNV_COL_LAY, 0, "it") L(CNV_COL_COL, 1, "ii") L(CNV_ENTI_COL, 0, "ti") L(MOD_LTYPE, 1, "tt") \
              L(CNV_LTYPE, 1, "tt") L(MOD_STYLE, 1, "tt") L(CNV_STYLE, 1, "tt") L(CNV_FONT1, 1, "tt")    \
                  L(CNV_FONT2, 1, "tt") L(CHG_FONT1, 0, "tt") L(CHG_FONT2, 0, "tt") L(ADD_LAY, 0, "tti") \
                      L(MOD_LAY, 0, "ttti") L(CHG_PITCH, 0, "trt")

// One list keyword's entries: per element an array of pointers to the separately
// allocated values (int32, double, or a zero-terminated text), and the count.
struct SettingsList {
  void** elements[4];
  int32_t count;
  int32_t capacity;

  int32_t intAt(int element, int entry) const { return *static_cast<int32_t*>(elements[element][entry]); }
  double realAt(int element, int entry) const { return *static_cast<double*>(elements[element][entry]); }
  const char* textAt(int element, int entry) const { return static_cast<const char*>(elements[element][entry]); }
};

// One block of the settings file. Fields take their natural alignment rather
// than being packed, each presence flag stands just before its own value (the
// extents' and limits' flags too) and a list keeps its capacity beside its
// count: no caller outside the engine reads the record in place.
struct CnvSettings {
  int32_t kind;  // SettingsBlockKind
#define TESSALY_FIELD_I(name, def) int32_t name;
#define TESSALY_FIELD_R(name, def) double name;
#define TESSALY_FIELD_T(name, size, def) char name[size];
#define TESSALY_FIELD_IP(name, def) \
  int32_t has_##name;               \
  int32_t name;
#define TESSALY_FIELD_RP(name, def) \
  int32_t has_##name;               \
  double name;
#define TESSALY_FIELD_TP(name, size, def) \
  int32_t has_##name;                     \
  char name[size];
  TESSALY_SCALAR_SETTINGS(TESSALY_FIELD_I, TESSALY_FIELD_R, TESSALY_FIELD_T, TESSALY_FIELD_IP, TESSALY_FIELD_RP,
                          TESSALY_FIELD_TP)
#undef TESSALY_FIELD_I
#undef TESSALY_FIELD_R
#undef TESSALY_FIELD_T
#undef TESSALY_FIELD_IP
#undef TESSALY_FIELD_RP
#undef TESSALY_FIELD_TP
#define TESSALY_FIELD_L(name, drop, kinds) SettingsList name;
  TESSALY_LIST_SETTINGS(TESSALY_FIELD_L)
#undef TESSALY_FIELD_L
};

// The settings a CMD_ALL block hands on to later CMD_PART blocks.
struct CarriedSettings {
  int32_t DECIMAL_NUM;
  int32_t NEWLINE_CNV;
  int32_t KANJI_CNV;
  int32_t COMMENT_CNV;
  char ADD_COMMENT[257];
};

// The blocks of the settings file read last, in file order (accounted memory).
struct SettingsBlocks {
  CnvSettings* blocks = nullptr;
  int count = 0;
};

// Reads the file into the engine's block list (replacing the previous blocks)
// and applies the fix-ups. 1 on success; 0 when the file cannot be opened (the
// previous blocks stay) or a keyword's value lines are missing (the blocks read
// so far stay, fixed up).
int readSettingsFile(const char* path);
// Frees every block of the list; the list becomes empty.
void freeSettings();
void freeSettings(SettingsBlocks& list);
// A block of defaults (with fresh, empty lists of capacity 100).
void resetSettingsBlock(CnvSettings& block);
// The lists of one block, freed.
void freeSettingsBlock(CnvSettings& block);
// A deep copy: dst receives its own lists (dst's previous lists are freed).
void copySettingsBlock(CnvSettings& dst, const CnvSettings& src);

// carrySettings direction 1: settings -> carried; 0: carried -> settings.
void carrySettings(CnvSettings& settings, CarriedSettings& carried, int direction);

// The version given to ORG_VER / CNV_VER of -1 by the fix-ups: the version of the
// last analysed drawing (-1 while none).
int lastAnalysedVersion();
void setLastAnalysedVersion(int version);

}  // namespace tessaly
