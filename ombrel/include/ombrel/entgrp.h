// CMxEntGrp, the ordered list of a drawing's entities: it owns them, hands out their
// identifiers, counts them by kind and keeps the regions they cover up to date as they
// come and go. The drawing (CMxBase) is such a group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ombrel/containers.h"
#include "ombrel/filter.h"
#include "ombrel/object.h"
#include "ombrel/region.h"

namespace ombrel {

struct MxOvfSaveStatus;

// 39 counters of a group's entities: kinds, construction lines, symbolised, dynamic
// symbol subs, pop-in and clip-text entities.
class CMxGrpCn {
 public:
  static constexpr int kCount = 39;
  enum : int { kCLine = 33, kSymbolized = 34, kDynSymbSub = 35, kPopin = 36, kClipText = 37 };

  // The counter of a kind code, -1 for a kind without one.
  static int s_kIndexOf(int kind);
  // The counter's new value; 0 (nothing counted) for a kind without a counter.
  int kInc(int kind);
  int kDec(int kind);
  void ckEmpty();
  int kGet(int kind) const;
  int kGetCLineCn() const { return m_cn[kCLine]; }
  int kGetClipTextCn() const { return m_cn[kClipText]; }
  int kGetSymbCn() const { return m_cn[25]; }
  int kGetDimCn() const { return Sum(10, 18); }
  int kGetParamCn() const { return m_cn[29] + m_cn[30]; }
  int kGetExLlinCn() const { return Sum(19, 22); }
  int kGetExFontCn() const { return Sum(8, 18) + Sum(20, 22); }
  int kGetExAnnotCn() const { return Sum(8, 23) + m_cn[31]; }

  std::int32_t m_cn[kCount] = {};

 private:
  int Sum(int first, int last) const;
};

// An 8-bit bottom-up device-independent bitmap: the drawing's thumbnail.
struct CKDib {
  int width = 0, height = 0;
  int xPelsPerMeter = 0, yPelsPerMeter = 0;
  int sizeImage = 0;            // height x rows of width bytes rounded up to 4
  std::uint8_t colors[256][4];  // blue, green, red, 0
  std::vector<std::uint8_t> bits;
  int Stride() const { return (width + 3) / 4 * 4; }
  // The colour of pixel (x, y), y counted from the top.
  std::uint32_t RgbAt(int x, int y) const;
};

class CMxSubGrp;
class CMxFont;
class CKFile;

class CMxEntGrp : public CKObjMix {
 public:
  CMxEntGrp();
  CMxEntGrp(const CMxEntGrp&) = delete;
  CMxEntGrp& operator=(const CMxEntGrp&) = delete;
  ~CMxEntGrp() override;

  int ckType() const override { return 200; }
  // 0 for an empty list or one of construction lines only; else the region and 1.
  int ckGetReg2D(CKDReg2D* out) override;

  CMxEntGrp* ckGetCMxEntGrp() { return this; }
  CMxEnt** ckGetEntData() { return m_ents.data(); }
  int ckGetEntCn() const { return static_cast<int>(m_ents.size()); }
  int ckIsEmpty() const { return m_ents.empty(); }
  CMxEnt* ckGetEntPtr(int i) const {
    return i >= 0 && i < ckGetEntCn() ? m_ents[static_cast<std::size_t>(i)] : nullptr;
  }
  CMxEnt* ckGetEntPtrLast() const { return m_ents.empty() ? nullptr : m_ents.back(); }
  void ckSetEntTmp(CMxEnt* e) { m_pTmpEnt = e; }
  int ckIsTmpEnt(const CMxEnt* e) const { return e && e == m_pTmpEnt; }
  int ckGetReg2DCline(CKDReg2D* out) const;
  int ckIsFilterDispOn() const { return m_layerFilter || m_spareFilter || m_kindFilter; }
  // 1 while no kind filter is set; else the filter's answer with only its pen switches in force.
  int ckExIsEnableDispEnt(const CMxEnt* e) const;
  // The kind filter switch from the display filter, the layer switch from the drawing's layers.
  void ckSetFilterDisp();

  // Index lists of entities (idx null: the first n of ents; else the n indices in idx); each
  // answers 1 when its list is not empty.
  int ckLayerClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, std::uint16_t layer) const;
  int ckTypeClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, int nKinds, const int* kinds, int clineMode,
                 int dispCheck) const;
  int ckDispClip(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out) const;
  // Entities whose boxes overlap the view (and, but for lines, the inner region); clipped
  // tells whether the view cut anything off.
  int ckRegClipEx(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, const CKDReg2D* view, const CKDReg2D* inner,
                  int dispCheck, int* clipped) const;
  // Drawing passes: images under (5, 6) and over (7, 8), ordinary entities (12), construction lines (14).
  int ckSplitGrp(CMxEnt* const* ents, int n, const int* idx, CKIntAr lists[16]) const;
  int ckSplitGrpClipTxt(CMxEnt* const* ents, int n, const int* idx, CKIntAr& texts, CKIntAr& spare) const;
  int ckSplitGrpClipTxt(CMxEnt* const* ents, int n, const int* idx, CKIntAr& out, int none) const;
  // Copies of the texts drawn last, over their background boxes.
  void ckClipStack(CKDC* dc, std::vector<CMxEnt*>& stack, int, int, int mark, int layerKey);
  static void ckClipStackFree(std::vector<CMxEnt*>& stack);
  // Draws the group in its passes; with imagesOnly only the images.
  void _ckDrawDIB(CKDC* dc, int imagesOnly);
  int ckDrawLayerEnts(CKDC* dc, CMxEnt* const* ents, int n, const int* idx);
  int ckDrawClipArea(CKDC* dc, CMxEnt* const* ents, int n, const int* idx);
  // The group drawn to fit a bitmap of the library's fixed 256 colours (the old-version
  // table with oldColors); null for an empty group or a box of one point.
  std::unique_ptr<CKDib> ckDrawToDIB(int width, int height, int oldColors = 0);
  std::unique_ptr<CKDib> ckDrawToDIBOldV(int width, int height) { return ckDrawToDIB(width, height, 1); }
  // Moves entities off layer 0 or above 255 to layer 1, marks the layers in use; 1 when
  // some entity lies on a shown layer.
  int ckReSetLayerStatus();

  // Appends the entity (the group owns it from then on) and answers its index; calc
  // recomputes its box, keepId keeps its identifier.
  int ckInc(CMxEnt* e, int calc, int keepId, CKDReg2D* out);
  // Appends an entity made of each piece of the group with the attribute record; the number added.
  int ckIncMxSubGrp(CMxSubGrp& group, const _CMxEntAttr* attr, CKDReg2D* out);
  // Inserts at the index (0..count); 0 for an index outside. No identifier is handed out.
  int ckInsert(int index, CMxEnt* e, int calc);
  // Destroys the last n entities, the last first; 0 (nothing changed) when n is not 1..count.
  int ckDec(int n, CKDReg2D* out);
  int _ckInc(CMxEnt*) { return 0; }

  int ckGetNewEntID() { return ++m_lastID; }
  void ckAppendEntID_Begin(int);
  void ckAppendEntID_End();
  void ckDelEntsParams(int, int) {}

  void ckReBuildGrpCnAr();
  void _ckIncGrpCnAr(const CMxEnt* e, int inc);
  const CMxGrpCn& ckGetGrpCn() const { return m_cn; }
  int ckGetCLineCn() const { return m_cn.kGetCLineCn(); }
  int ckGetClipTextCn() const { return m_cn.kGetClipTextCn(); }
  int ckGetDimCn() const { return m_cn.kGetDimCn(); }
  int ckGetExLlinCn() const { return m_cn.kGetExLlinCn(); }
  int ckGetExFontCn() const { return m_cn.kGetExFontCn(); }

  int ckReGetReg2D(CKDReg2D* out, int withCLines);
  int ckCalReg2D(int noRecalc, CKDReg2D* out);
  // Recomputes the listed boxes (a negative index stands for ~index); 0, nothing
  // recomputed, when n exceeds the count or an index lies outside the list.
  int ckCalReg2D(int n, const int* indices, CKDReg2D* out);
  int ckGetReg2D(int first, int last, CKDReg2D* out) const;
  int ckGetReg2D(int n, const int* indices, CKDReg2D* out) const;
  int ckGetReg2D(int n, const int* firsts, const int* counts, CKDReg2D* out) const;
  int ckGetReg2D_DrawLayer(CKDReg2D* out) const;
  int ckGetReg2D_ZoomAll(CKDReg2D* out, int withCLines) const;
  void ckUpdateAllEnts() { ckUpdateEnts(0, nullptr); }
  int ckUpdateEnts(int noRecalc, CKDReg2D* out);
  int ckUpdateEnts(int n, const int* indices, CKDReg2D* out);

  // Sets the layer of entities first to last; 0, nothing changed, for a range outside the list.
  int ckSetLayer(int first, int last, std::uint16_t layer);
  int ckIsEnableRegSymb() const;
  int ckIsEnableDynaRegSymb() const;
  // Font ids of entities with a font: -1 without one or for id 0; else the id, reset to 0
  // when the drawing's table has no such entry.
  int ckModifyMixFont(CMxEnt* e);
  // The id moved to the given table by name (0 when it lacks the name); the old id, or -1.
  int ckModifyV4Font(CMxEnt* e, CMxFont* table);
  void ckModifyBakV4Font(CMxEnt* e, const int* saved);
  void ckModifyBakMixFont(CMxEnt* e, const int* saved) { ckModifyBakV4Font(e, saved); }
  // A font id of the global table replaced by the drawing's id for that name (added when missing).
  void _ckOnIncMxEntWithFont(_CMxFont* font);
  // The entity records of the list as the drawing's entity section holds them: native
  // records (a drawing below revision 4 leaves its images out), or with mixed set the
  // mixed-format records; with oldFonts (native) font ids move to that older table for the
  // write, with fontCheck (mixed) ids past the drawing's table are written as 0. 0 when a
  // write fails or a record's length does not fit its frame (the reason in error).
  int ckWrite(CKFile* file, std::string* error = nullptr, CMxFont* oldFonts = nullptr);
  int ckWriteMix(CKFile* file, std::string* error = nullptr, int fontCheck = 0);
  // The records of the older "V3.0/Win" format, one per entity the format knows (a spline
  // as its pieces), back to back at the file's position, coded by the export settings;
  // texts are logged while the history log is open. Needs the drawing (m_pBase) for the
  // measures of leader texts. 0 without it, or when a write fails or a record's length
  // does not fit its 16-bit word (the reason in error).
  int ckWriteOldV(CKFile* file, const MxOvfSaveStatus& settings, std::string* error = nullptr);
  // Unframed mixed-format records (type byte and body) of entities first to last: 1, or 0
  // when last is not below the count (nothing written) or a write fails.
  int ckWriteMixEnts(CKFile* file, int first, int last, int);
  // The same for the n listed entity indexes, each below the count.
  int ckWriteMixEnts(CKFile* file, int n, const int* indexes, int);

  // Moves every entity (and the temporary one) and recomputes the regions.
  void ckChxMxEntGrpOrgVt(double dx, double dy);

  CMxBase* m_pBase = nullptr;
  CKDReg2D m_reg;
  std::vector<CMxEnt*> m_ents;
  std::int32_t m_markID = 0, m_markCount = 0, m_markSpare = 0;
  std::int32_t m_lastID = 0;
  std::int32_t m_idMode = 0;
  CKDReg2D m_dispReg;
  CMxGrpCn m_cn;
  int m_layerFilter = 0, m_spareFilter = 0;
  CMxEnt* m_pTmpEnt = nullptr;
  int m_kindFilter = 0;
  _CMxFilterECPLLG m_filter;
  std::vector<CMxEnt*> m_clipStack;

 private:
  // The box of an entity for the regions: recomputed or read.
  CKDReg2D BoxOf(CMxEnt* e, int calc);
  void Grow(CMxEnt* e, const CKDReg2D& box);
  int Update(int delta);
};

}  // namespace ombrel
