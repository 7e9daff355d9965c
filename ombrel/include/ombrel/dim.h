// Dimensions: the packed attribute record (CMxDimAttr), the flat exchange record through
// which callers read and set a dimension's style (CMxDimExAttr), the abstract dimension
// (CMxDim) and its nine kinds with their point and size arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ombrel/object.h"
#include "ombrel/region.h"
#include "ombrel/subents.h"
#include "ombrel/text.h"

namespace ombrel {

enum : int {
  kTypeDiml = 12,
  kTypeDima = 13,
  kTypeDimo = 14,
  kTypeDimr = 15,
  kTypeDimb = 16,
  kTypeDimd = 17,
  kTypeDimc = 18,
  kTypeDimk = 19,
  kTypeDims = 20
};

#pragma pack(push, 1)
class CMxDimAttr {
 public:
  int ckGetDimKind() const { return m_kind; }
  // Where a dimension of the kind can be inserted: 3 for 2; 1 for 0, 1, 3, 4 and 7; 2 for 5; else 0.
  unsigned ckGetEnableInsDimStatus() const;
  int kmIsRunDim() const { return m_kind == 3 || m_kind == 4; }
  int kmDimA_zomit() const { return Bit(0); }
  int kmDimA_sw1() const { return Bit(1); }
  int kmDimA_sw2() const { return Bit(2); }
  int kmDimA_dir() const { return Bit(3); }
  int kmDimA_atype() const { return Bit(4); }
  int kmDimA_bflag() const { return Bit(5); }
  int kmDimA_textFlag() const { return Bit(6); }
  void ckSetDimA_zomit(int on) { SetBit(0, on != 0); }
  void ckSetDimA_sw1(int on) { SetBit(1, on != 0); }
  void ckSetDimA_sw2(int on) { SetBit(2, on != 0); }
  void ckSetDimA_bflag(int on) { SetBit(5, on != 0); }
  void ckSetDimA_textFlag(int on) { SetBit(6, on != 0); }
  // Only an argument of exactly 1 sets these.
  void ckSetDimA_SideDir(int v) { SetBit(3, v == 1); }
  void ckSetDimA_atype(int v) { SetBit(4, v == 1); }
  void kmDimA_SetInsideDir() { SetBit(3, true); }
  void kmDimA_SetOutsideDir() { SetBit(3, false); }
  int ckIsDimBreakableKind() const { return m_kind < 8; }
  int ckIsDimScaleableKind() const { return m_kind != 8 && m_kind != 9; }
  CMxDimAttr* ckGet_CMxDimAttr() { return this; }

  std::uint8_t m_flags = 0, m_kind = 0, m_decimals = 0, m_levels = 0, m_leaderMode = 0;
  std::uint8_t m_term1 = 0, m_term2 = 0, m_termLeader = 0, m_sequence = 0, m_separator = 0;

 private:
  int Bit(int i) const { return (m_flags >> i) & 1; }
  void SetBit(int i, bool on) {
    m_flags = static_cast<std::uint8_t>(on ? (m_flags | (1u << i)) : (m_flags & ~(1u << i)));
  }
};
#pragma pack(pop)

class CMxBase;
struct tyTEXTVOL;

// The tolerance of dimension layouts.
constexpr double kDimTol = 1e-6;

// The exchange record; the doubles are numbered first to twelfth.
struct CMxDimExAttr {
  double m_d1 = 0, m_tierOffset = 0, m_d3 = 0, m_d4 = 0, m_angle = 0, m_d6 = 0, m_d7 = 0, m_termSize = 0, m_d9 = 0,
         m_breakLength = 0, m_outsideArrow = 0, m_valueScale = 0;
  char m_scaleText[12] = {};
  std::uint8_t m_kind = 0, m_term1 = 0, m_term2 = 0, m_one = 0, m_leaderMode = 0, m_termLeader = 0, m_break = 0,
               m_atype = 0, m_sw1 = 0, m_sw2 = 0, m_side = 0, m_decimals = 0, m_zomit = 0, m_separator = 0,
               m_byte51 = 0, m_textFlag = 0, m_sequence = 0, m_levels = 0;

  // From the drawing's dimension defaults, for the sub-kind, as the first of a chain.
  void ckLoadDef(std::uint8_t kind, const CMxBase* db);
  // The continuation rules: the first dimension of a chain (continuing 0) or a following one.
  void ckDefOnOpeInc(int levels, int continuing);
};

class CMxDim : public CMxEnt {
 public:
  CMxDim() = default;
  // Copies take the values and own a copy of the text; the drawing cache is not copied.
  CMxDim(const CMxDim& other);
  CMxDim& operator=(const CMxDim& other);
  ~CMxDim() override { ckInvalidTmp(); }

  int ckIsDimEnt() const override { return 1; }
  _CMxFont* ckVGet_CMxFont() override { return &m_text; }
  _CMxStr* ckVGet_CMxStr() override { return &m_text; }
  int ckIsClipText() const override { return m_text.ckChkString() ? m_text.ckIsClipText() : 0; }
  void ckInvalidTmp() override { m_fig.reset(); }
  int ckGetReg2D(CKDReg2D* region) override {
    *region = m_reg;
    return 1;
  }

  // The style through the exchange record: the base fills the sizes from the drawing's
  // dimension defaults, and the kinds that keep sizes of their own override them.
  virtual void ckPutCMxDimExAttr(const CMxDimExAttr* x);
  virtual void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const;
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override;
  void ckSaveDefAttr(CMxBase* db) override;
  void ckLoadDefText(const CMxBase* db);
  void ckSaveDefText(CMxBase* db) const;

  // Whether the figure part (colour and pen, remembered in the figure switch) and the text
  // part (second colour and pen) pass the device's drawing filter; construction lines always do.
  int ckIsDrawFig(CKDC* dc);
  int ckIsDrawStr(CKDC* dc) const;

  // Lengths of the dimension line layout (paper millimetres) and the terminal marks.
  struct DimLineLengths {
    double gap = 0, span = 0, overshoot = 0;
  };
  struct TermSizes {
    int kind1 = 0, kind2 = 0;
    double first = 0, second = 0;
  };
  // The linear layout kind: a record shorter than the 13 points of the length dimension is
  // laid out as kind 5, so that no layout writes past it.
  int LayoutKind() const { return ckGetDimPointCount() < 13 ? 5 : m_dimAttr.m_kind; }

  // Terminal marks: the length a mark of the kind and size (model units) takes along its
  // line; drawn at the tip pointing away from from, or added to a region.
  static double s_ckTermMarkLen(int kind, double size);
  static void ckDrawTermMark(CKDC* dc, int kind, tagDVT2D tip, tagDVT2D from, double size);
  static void ckExpandReg2D_TermMark(CKDReg2D* region, int kind, tagDVT2D tip, tagDVT2D from, double size);

  // The dependent points of a linear dimension's array: extension-line starts and ends, the
  // text point, the series reference and the leader end (kind 5: points 5, 6 and 8 only).
  void ckCalDimLnVts(CMxBase* db, tagDVT2D* p);
  // 1 (and the inside flag set) when marks and text fit between the extension lines.
  int ckCalDimLnSideDir(CMxBase* db, const tagDVT2D* p, double textLength, double width);
  double _ckCalDimLnSideLen(CMxBase* db, double length, tagDVT2D v, double textLength, double width);

  // The text direction from the line a to b, readable and by the drawing's modes; 0 and
  // unchanged for coincident points.
  int ckCalDimTextAngle(const CMxBase* db, tagDVT2D a, tagDVT2D b, tagDVT2D* out);
  // The unit vector from the dimension line to the text's side.
  void _ckCalDimLnTextDirV(const CMxBase* db, const tagDVT2D* p, double textLength, tagDVT2D* out) const;
  // Stores the text offset (paper) and placement code of a text on the dimension line;
  // answers the code.
  int ckCalDimLnTextRefOffset(const CMxBase* db, const tagDVT2D* p, double textLength, double* x, double* y);
  int _ckCalDimLnStdTextRefOffset(const CMxBase* db, const tagDVT2D* p, double textLength, tagDVT2D v,
                                  tagDVT2D* off) const;
  int _ckCalDimLnRunTextRefOffset(const CMxBase* db, const tagDVT2D* p, double charWidth, tagDVT2D v,
                                  tagDVT2D* off) const;
  // The foot of p on the line a-b, the nearer end's mode (4 for b, 5 for a) and the
  // direction toward it; 1 when the foot lies on the segment.
  static int s_ckCalLlinParlVt(tagDVT2D a, tagDVT2D b, tagDVT2D p, tagDVT2D* foot, tagDVT2D* dir, std::uint8_t* mode);
  // A text on a free leader whose last segment runs along d to end.
  static void s_ckCalRefOffset_LlinFree(const CMxBase* db, tagDVT2D d, tagDVT2D end, tagDVT2D textPoint, _CMxFont* font,
                                        std::uint8_t* mode);

  // The break points of the dimension line (layout kind, mode in force) around a text of
  // width w and height h at tp; extension is the run-on past the ends (paper).
  void _ckGetLineBreaks(const tagDVT2D* p, int kind, int mode, const tagDVT2D* tp, double charGap, double w, double h,
                        double s, double extension, tagDVT2D* out) const;
  // The value text measured (on the device when given); answers its length plus one.
  int ckGetDimTextVol(CMxBase* db, tyTEXTVOL* vol, int slant, CKDC* dc);
  // The text box of the value text at pos moved by the text offset.
  void ckCalDimTextBox(CMxBase* db, const tagDVT2D* pos, CKDC* dc);
  int ckDraw(CKDC* dc) override;
  int ckDrawFig(CKDC* dc);
  int ckDrawStr(CKDC* dc);
  int ckVGetClipTextBox(CKDC* dc, tagDVT2D* out) override;
  // Draws the text for an operation in progress in the operation pen and grows the region
  // by its box (in leader modes 2 and 3 the box becomes its axis-parallel bounds).
  void czDrawAsOpTx(CKDC& dc);
  // The point where the text's leader meets the text; 0 for an unknown sub-kind or mode.
  int ckGetDimnLlin(CMxBase* db, tagDVT2D* p, tagDVT2D* out, std::uint8_t* mode, double extra);
  static int s_ckGetTextDirVts(int kind, const tagDVT2D* p, tagDVT2D* from, tagDVT2D* to);
  int ckSetTextDir(CMxBase* db, const tagDVT2D* p);
  // Turns a moved text's offset with its dimension line (pairs of line ends before and after).
  static void s_ckCalDimnLlinOffset(int kind, double* x, double* y, std::uint8_t* placement, const tagDVT2D* before,
                                    const tagDVT2D* after, int);
  int ckOnEnvTextOffsetChx(double before, double after);
  void _ckMirrorDimFontLfText(double sine, double cosine);
  void _ckMirrorDimFontLfFree(double sine, double cosine);
  // The radius family: point edit (new points copied by kind), text builder and the
  // offset and placement of a text on the dimension line.
  int _ckChxEntPntDimbdr(CMxBase* db, const tagDVT2D* given, int, tagDVT2D* own);
  void _ckMakeDimrText(CMxBase* db, tagDVT2D* p, double markSize);
  int _ckCalDimrStdTextRefOffset(const CMxBase* db, double* x, double* y, const tagDVT2D* p) const;
  // A text on a leader (modes 2 and 3) takes its side, placement and direction from the
  // leader's last direction.
  void FollowLeaderDirection(tagDVT2D d);
  // Releases the figure, recomputes the points while the drawing updates (a led text keeps
  // its direction), builds the figure and the text box at the text point; the region is the
  // figure's with the text box, or the text box alone. False without a figure.
  bool RebuildFigure(CKDC* dc, CMxBase* db, const tagDVT2D* textPoint);
  // The radius family's transforms of a text on a leader from the knee k along the direction
  // at d: the leader direction toward the moved tip, the text reading left to right, and
  // (with offset set) the text offset from the text point t with the gap along its normal.
  void LeaderTurned(const CMxBase* db, tagDVT2D* k, tagDVT2D* d, const tagDVT2D* t, tagDVT2D tip, bool offset);
  // Turns the text offset pair as a vector.
  void TurnOffset(double sine, double cosine);
  // Alignments 1 to 3 become 7 to 9 and back.
  void SwapPlacementColumns();
  // 1 when the text on the dimension line is wider than the room between the marks.
  static int s_ckIsNeedOutTerm(CMxDim* d, double scale);
  void ckUpdateEnt(CKDReg2D* region, CMxBase* db) override;
  // Refreshes the figure, the text box and the region; the base keeps its region.
  virtual void ckCalReg2DckDC(CKDC*, CMxBase*) {}
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override {
    ckCalReg2DckDC(nullptr, db);
    if (region) *region = m_reg;
  }
  virtual int ckChxEntPnt(CMxBase*, tagDVT2D, int, const tagDVT2D*) { return 0; }
  // Recomputes the dimension after an edit: from the given points (a complete set with
  // whole), or from its own with none; appended tells that it is the drawing's last entity.
  virtual int ckChxEntPnt(CMxBase*, tagDVT2D*, int, const tagDVT2D*) { return 0; }
  virtual void ckMakeDimText(CMxBase*) {}

  virtual tagDVT2D* ckGetVtVal() { return nullptr; }
  virtual CMxSubGrp* ckCalcDrawFig(CMxBase*, CKDC*) { return nullptr; }
  virtual void ckDecDimLay(int, double) {}
  // The virtual operations the library adds after the eight above, whose order is kept.
  virtual DimLineLengths ckGetDimLineLengths() const { return {}; }
  // The number of points the kind's record holds.
  virtual int ckGetDimPointCount() const { return 0; }
  virtual TermSizes ckGetTermSizes() const { return {m_dimAttr.m_term1, m_dimAttr.m_term2, 0, 0}; }

  // The measured value of the sub-kind from the points (0 for a kind that measures nothing).
  static double s_ckGetDimnAutoValue(std::uint8_t kind, const tagDVT2D* pts);
  // The points the value is measured between; untouched for the kinds without two.
  static void s_ckGetDimVtIts(std::uint8_t kind, const tagDVT2D* pts, tagDVT2D* a, tagDVT2D* b);
  double ckGetDimnAutoValue();
  void ckGetDimVtIts(tagDVT2D* a, tagDVT2D* b);
  int ckParamChxEntPnt(CMxBase* db, tagDVT2D p);

  // Value texts (at most 254 bytes, cut on a whole character). The dimension's text made
  // from its measured value; a template text stays stored. Answers the length.
  int ckCalDimnValueStr(CMxBase* db, std::string& text);
  // The text of one value into text (which holds the template when the template flag is set).
  int ckDimValueToText(CMxBase* db, double value, std::string& text, const CMxDimExAttr* x, double factor) const;
  // Expands the value placeholder (0x1C "v") of the template; 1.
  int _ckDimValueToText(CMxBase* db, double value, const std::string& tmpl, std::string& out,
                        const CMxDimExAttr* x) const;
  // One number: mode 0 and 2 plain, 1 with the unit's suffix, 3 degrees, minutes and seconds.
  // Values that are not finite or below 1e-6 count as 0; halves round up in magnitude.
  static std::string _kNumberToText(int unit, double x, int decimals, int mode);
  static void _kOmitZero(std::string& text);
  static void _kOmitZeroDms(std::string& text);
  // Groups of three digits before the point, separated by a comma (mode 1) or a blank; a
  // leading sign stays in front of the groups.
  static void _kInsertComma(std::string& text, unsigned char mode);

  CMxDimAttr m_dimAttr;
  CMxStrAttr m_text;

 protected:
  // The flag and byte writes of the kinds' puts: arrow type, break, template, sub-kind,
  // decimals, one level, the text leader mode and no sequence.
  void PutKindBytes(const CMxDimExAttr* x);

 public:
  CKDReg2D m_reg;
  tagDVT2D m_box[4];
  std::unique_ptr<CMxSubGrp> m_fig;
  double m_valueScale = 1.0;

 private:
  static constexpr double kOne = 1.0;
};

// A kind's points and sizes, zero when made.
template <int NP, int ND>
struct _CMxDimGeom {
  static constexpr int kPoints = NP, kDoubles = ND;
  tagDVT2D m_vts[NP] = {};
  double m_ds[ND] = {};
};
using _CMxDiml = _CMxDimGeom<14, 10>;
using _CMxDima = _CMxDimGeom<12, 8>;
using _CMxDimo = _CMxDimGeom<9, 6>;
using _CMxDims = _CMxDimGeom<9, 6>;
using _CMxDimr = _CMxDimGeom<5, 2>;
using _CMxDimd = _CMxDimGeom<5, 2>;
using _CMxDimb = _CMxDimGeom<5, 2>;
using _CMxDimc = _CMxDimGeom<6, 1>;

// A dimension kind: its type code, geometry, the points its moves take and its value point.
template <int Type, class Geom, int Moved, int Value>
class CMxDimKind : public CMxDim, public Geom {
 public:
  int ckType() const override { return Type; }
  int ckGetDimPointCount() const override { return Geom::kPoints; }
  void ckMove(double dx, double dy) override {
    for (int i = 0; i < Moved; ++i) this->m_vts[i].x += dx, this->m_vts[i].y += dy;
  }
  tagDVT2D* ckGetVtVal() override { return &this->m_vts[Value]; }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) override {
    if (count) *count = Geom::kPoints;
    if (closed) *closed = 0;
    return this->m_vts;
  }
};

// The kinds whose dimension line can be broken: the break length is their double B.
template <int Type, class Geom, int Moved, int Value, int B>
class CMxDimBreakable : public CMxDimKind<Type, Geom, Moved, Value> {
 public:
  // 0, outputs untouched, for a sub-kind above 7.
  int ckGetDimBreak(double* length, unsigned char* flag) const {
    if (this->m_dimAttr.m_kind > 7) return 0;
    *length = this->m_ds[B];
    *flag = static_cast<unsigned char>(this->m_dimAttr.kmDimA_bflag());
    return 1;
  }
  void ckSetDimBreak(double length, int flag) {
    this->m_ds[B] = length;
    this->m_dimAttr.ckSetDimA_bflag(flag);
  }
};

// The length dimension. Points 0 to 12 of the linear layout and the leader direction as
// point 13; the doubles: extension gap, span, overshoot, the two ends' mark sizes, the
// leader mark size, slant angle, break length and the dimension-line extension twice.
class CMxDiml : public CMxDimBreakable<kTypeDiml, _CMxDiml, 13, 10, 7> {
 public:
  CMxDiml() = default;
  CMxDiml(const CMxDiml& other);
  CMxDiml& operator=(const CMxDiml& other);
  CKObjMix* ckDup() override { return DupOf(*this); }
  // P4 or P5 for a text led to the first or second reference point, else P10.
  tagDVT2D* ckGetVtVal() override;
  // Lowers by tiers, keeping the tier offset from before.
  void ckDecDimLay(int count, double step) override;

  DimLineLengths ckGetDimLineLengths() const override;
  TermSizes ckGetTermSizes() const override;
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override;
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override;
  // A text led along the dimension line toward the leader point q: the nearer end's mode,
  // the leader's end (out) and point 12, the offset and placement of the text.
  void ckCalRefOffset_LlinParl(const CMxBase* db, tagDVT2D q, tagDVT2D* out);
  // A text on a free leader whose last segment runs along d: the side's mode and
  // placement, the text direction and the offset from point 12 (the leader's end) to the
  // text point 10.
  void ckCalRefOffset_LlinFree(const CMxBase* db, tagDVT2D d) {
    s_ckCalRefOffset_LlinFree(db, d, m_vts[12], m_vts[10], &m_text, &m_dimAttr.m_leaderMode);
  }
  // Sets the dimension up as a member of a series: level index, continuing or first, span.
  void _ckRePutCMxDimAttr(int index, int continuation, double span);
  int ckGetFeatureVts(tagDVT2D* out) const override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;

  // The feet of points 0 and 1 on the base line through b in direction d.
  static void s_ckCalDimlBasePoint(tagDVT2D* p, tagDVT2D d, tagDVT2D b);
  // The span's sign on the axis (0 vertical base line, 1 horizontal, 2 sloped) by the side
  // of the reference r, and the base line's sine and cosine for axis 2.
  static void s_ckCalDimlSpan(int kind, int axis, const tagDVT2D* p, tagDVT2D r, double* span, double* sine,
                              double* cosine, const double* previous);
  // The dimension-line ends (points 4 and 5; kind 5 point 4) moved off the base line by the span.
  static void s_ckCalDimlSpanPoint(const CMxBase* db, int kind, tagDVT2D* p, tagDVT2D r, double* span,
                                   const double* previous);
  // Turns the extension lines of an oblique dimension by the angle about points 0 and 1.
  static void s_ckCalSsltPnts(tagDVT2D* p, double angle);
  // 1 when the base-line offsets of points 2 and 3 from points 0 and 1 agree within 1e-6.
  static int s_ckIsSameDist_Mr_It(const tagDVT2D* p);
  // 1 when point 8 lies left of the line from point 0 to point 1.
  static int s_ckGetDstSsltDirFg(const tagDVT2D* p);
  // Turns the extension lines upright on the measured line: by the angle at point 0 from
  // point 4 to the left (left non-zero) or right normal, or to the opposite normal when
  // that angle lies between a quarter and three quarters of a turn.
  static void s_ckGetDstSsltPnts(tagDVT2D* p, int left);
  // Carries the base points of b over from a by the turn between them (about their shared
  // point 0, else about a's point 1): a's points 2 and 3 are turned, b's points 2 and 3,
  // held relative, made absolute, and the series point of the kind (11 for kind 2, 7 for
  // kinds 5 and 7; kinds 3 and 4 shift b's point 11) follows.
  static void s_reSetDimnDistBasePoint(int kind, tagDVT2D* a, tagDVT2D* b);

  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D* appended) override;
  // The text offset and placement (modes 0 and 1), the leader point and the text direction.
  void ckMakeDimText(CMxBase* db) override;

  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;

  // The two break points of the dimension line around a text of width w and height h at tp.
  void ckGetDimentionVt(const CMxBase* db, int mode, const tagDVT2D* tp, double charGap, double w, double h, double s,
                        tagDVT2D* out) const;
  // A new figure of lines and terminal marks; null when nothing was stacked.
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;

  std::unique_ptr<double> m_savedOffset;

 private:
  // The mode that decides how the dimension line meets its text (kind 44 stored back as 0).
  int ModeInForce(const CMxBase* db);
  // Rotations and mirrors run with the drawing's text gap taken out of moved texts.
  void TransformFrame(CMxBase* db, const std::function<void()>& transform);
  void LeaderFromPoints(const CMxBase* db, tagDVT2D leaderTip);
  // The offset of a text led from a line end turned with the line from its ends before.
  void TurnLeaderOffset(const tagDVT2D* before);
  // An outer level of a parallel stack continues the extension line of the level below.
  void JoinLowerLevel(CMxBase* db, bool last);
};

// Angle (type 13) and arc-length (type 19) dimensions: P0 the vertex or centre, P1 and P2
// the origins, P3 and P4 the dimension arc's ends, P5 to P8 the extension lines, P9 the
// text anchor, P10 the leader end and P11 the leader direction; the doubles: gap, unused,
// overshoot, the two terminal sizes, the leader terminal size and the two outside tails.
template <int Type>
class CMxDimAngle : public CMxDimKind<Type, _CMxDima, 11, 9> {
 public:
  using CMxDim::ckGetReg2D;
  // With the centre set, the box also holds P0.
  int ckGetReg2D(CKDReg2D* region, int withCentre) {
    *region = this->m_reg;
    if (withCentre) region->kExpand(this->m_vts[0]);
    return 1;
  }
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override {
    CMxDim::ckGetCMxDimExAttr(db, x);
    const double* d = this->m_ds;
    x->m_d1 = d[0], x->m_tierOffset = d[1], x->m_d4 = d[2], x->m_termSize = d[3], x->m_d9 = d[5],
    x->m_outsideArrow = d[6];
  }
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override {
    CMxDim::ckPutCMxDimExAttr(x);
    this->PutKindBytes(x);
    double* d = this->m_ds;
    d[0] = x->m_d1, d[1] = x->m_tierOffset, d[2] = x->m_d4, d[3] = d[4] = x->m_termSize, d[5] = x->m_d9;
    d[6] = d[7] = x->m_outsideArrow;
  }
  CMxDim::TermSizes ckGetTermSizes() const override {
    return {this->m_dimAttr.m_term1, this->m_dimAttr.m_term2, this->m_ds[3], this->m_ds[4]};
  }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) override {
    if (count) *count = 9;
    if (closed) *closed = 0;
    return this->m_vts;
  }
  // P3 and P4 on the rays P0-P1 and P0-P2 at the pick point's distance from P0.
  static void s_ckDimaBasePoint(tagDVT2D* p, tagDVT2D pick);
  // The extension lines, the text anchor P9 and the leader end P10 (angle rules). With
  // reference segments (two points for the first side, then two for the second: the
  // segments the sides were measured on) each origin is first fitted to its segment: 1
  // past the segment's far end when the arc ends beyond it, 1 from P0 toward it when the
  // arc ends short of it, and the side's extension line switched off when the arc ends on
  // it.
  void ckCalDimaVts(CMxBase* db, tagDVT2D* p, const tagDVT2D* refs = nullptr);
  // As ckCalDimaVts with the arc-length rules for the extension lines.
  void ckCalDimkVts(CMxBase* db, tagDVT2D* p);
  // The arc-length base points: radial extension lines, or (radial 0) lines parallel to the
  // arc's bisector meeting the dimension circle; 0 when one misses it.
  static int s_ckDimkBasePoint(unsigned char radial, tagDVT2D* p, tagDVT2D pick);
  using CMxDim::ckChxEntPnt;
  // The first five points from given; the angle takes its reference segments (as
  // ckCalDimaVts) in pick, the arc length its pick point.
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int flag, const tagDVT2D* pick) override;
  int _ckCalDimaStdTextRefOffset(const CMxBase* db, double* x, double* y, const tagDVT2D* p) const;
  void _ckSetDimaTextDir(const CMxBase* db, const tagDVT2D* p);
  void ckMakeDimText(CMxBase* db) override;
  // The gap points around the text and the terminal-direction points of the arc's ends.
  void ckGetDimentionVt(int mode, double w, double h, double g, tagDVT2D* gap, tagDVT2D* term) const;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;

 private:
  // After a turn or mirror of a led text: the leader direction toward the moved tip, and
  // the offset from it with the drawing's paper scale and text gap (without a drawing,
  // those of the last layout).
  void LeaderFromTip(const CMxBase* db, tagDVT2D tip);
  void RememberLayout(const CMxBase* db);
  // The paper scale and text gap the dimension was last laid out with: a mirror in a
  // horizontal line comes without the drawing, and a led text's offset holds both.
  double layoutScale_ = 1.0, layoutGap_ = 0.0;
  // A mirror reverses the angle's sense: the two sides change places.
  void SwapSides();
  // Fits the origin of side 0 or 1 to its reference segment ref[0]..ref[1].
  void FitOriginToReference(tagDVT2D* p, int side, const tagDVT2D* ref);
};

// Radius-family dimensions: the terminal-mark size in D0 and the outside-arrow length in D1.
template <int Type, class Geom, int Moved>
class CMxDimRadius : public CMxDimKind<Type, Geom, Moved, 2> {
 public:
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override {
    CMxDim::ckGetCMxDimExAttr(db, x);
    x->m_termSize = this->m_ds[0], x->m_outsideArrow = this->m_ds[1];
  }
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override {
    CMxDim::ckPutCMxDimExAttr(x);
    this->PutKindBytes(x);
    this->m_ds[0] = x->m_termSize, this->m_ds[1] = x->m_outsideArrow;
  }
};

class CMxDima : public CMxDimAngle<kTypeDima> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
};

// The ordinate dimension: P0 the first defining point, P1 the measured point, P2 and P3 the
// base line, P4 the leader's end at the dimension level, P5 its start, P6 the jog's end, P7
// the span reference and P8 the text point; the doubles: gap, span, text run-in, leader
// run-out, jog shift and break length. The first-end mark byte holds the integer-digit
// columns and the byte before the series index the fraction-digit columns.
class CMxDimo : public CMxDimBreakable<kTypeDimo, _CMxDimo, 9, 8, 5> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  TermSizes ckGetTermSizes() const override { return {}; }
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override;
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  // The leader's points, the jog and the text point; 0 (P6 and P8 kept) when the leader has no direction.
  int ckCalDimoVts(CMxBase* db, tagDVT2D* p);
  // The text point P8 lined up on the decimal point along the leader v; answers the
  // placement code with the offset (paper) in x and y.
  int ckCalDimoTextPoint(CMxBase* db, tagDVT2D* p, tagDVT2D v, double* x, double* y);
  static tagDVT2D s_ckCalDimoExtend(const CMxBase* db, tagDVT2D u, tagDVT2D start, int cells, double width,
                                    double pitch, int found, int code);
  // The figure's last vertex: the text point, or past it by the text's length.
  void ckGetDimentionVt(int mode, tagDVT2D dir, double length, tagDVT2D* out) const;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D* appended) override;
  void ckMakeDimText(CMxBase* db) override;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;

 protected:
  // The jog shift's sign from the side of the jog's end.
  void _ckMovDimoSftH();

 private:
  // The leader's direction: P4 - P5, or from P7's foot on the normal line through P3.
  tagDVT2D LeaderVector() const;
};

// The single-arrow dimension, laid out as kind 5 on points 0 to 8; the doubles: gap, span,
// overshoot, mark size, break length and the dimension-line extension.
class CMxDims : public CMxDimBreakable<kTypeDims, _CMxDims, 9, 8, 4> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckDecDimLay(int count, double step) override;
  DimLineLengths ckGetDimLineLengths() const override { return {m_ds[0], m_ds[1], m_ds[2]}; }
  TermSizes ckGetTermSizes() const override { return {m_dimAttr.m_term1, m_dimAttr.m_term2, m_ds[3], m_ds[3]}; }
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override;
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override;
  // Span, series index and state (2 for the first level, else 1).
  void _ckRePutCMxDimAttr(int index, int, double span);
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D* appended) override;
  void ckMakeDimText(CMxBase* db) override;
  void ckGetDimentionVt(const CMxBase* db, int mode, const tagDVT2D* tp, double charGap, double w, double h, double s,
                        tagDVT2D* out) const;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
};

// The radius dimension: centre P0, the arc point P1 with the mark, the text point P2, the
// leader knee P3 and the leader direction as P4; D0 the mark size, D1 the dimension-line extension.
class CMxDimr : public CMxDimRadius<kTypeDimr, _CMxDimr, 4> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  TermSizes ckGetTermSizes() const override { return {m_dimAttr.m_term1, m_dimAttr.m_term1, m_ds[0], m_ds[0]}; }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  // The dimension line for a text of length a: from the centre (kind 10) or the arc point.
  void ckGetDimentionVt(double a, double s, tagDVT2D* out) const;
  // The tip and from point of the mark on the arc, or at the opposite end of the diameter.
  void ckGetDimTermVt(int opposite, tagDVT2D* out) const;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D* appended) override;
  void ckMakeDimText(CMxBase* db) override { _ckMakeDimrText(db, m_vts, m_ds[0]); }
};
// The large-arc radius dimension: the true centre P0, the mark's point P1 on the arc, the
// text point P2 and the jogged line's last vertices P3 and P4; D0 the mark size.
class CMxDimb : public CMxDimRadius<kTypeDimb, _CMxDimb, 5> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  TermSizes ckGetTermSizes() const override { return {m_dimAttr.m_term1, m_dimAttr.m_term1, m_ds[0], m_ds[0]}; }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int, const tagDVT2D*) override {
    return _ckChxEntPntDimbdr(db, given, 0, m_vts);
  }
  void ckMakeDimText(CMxBase* db) override { _ckMakeDimrText(db, m_vts, m_ds[0]); }
};
// The diameter dimension: centre P0, the first end P1 on the circle, the text point P2, the
// leader knee P3 and the leader direction P4; D0 the mark size, D1 the outside tail.
class CMxDimd : public CMxDimRadius<kTypeDimd, _CMxDimd, 4> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  TermSizes ckGetTermSizes() const override { return {m_dimAttr.m_term1, m_dimAttr.m_term1, m_ds[0], m_ds[0]}; }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int, const tagDVT2D*) override {
    return _ckChxEntPntDimbdr(db, given, 0, m_vts);
  }
  void ckMakeDimText(CMxBase* db) override { _ckMakeDimrText(db, m_vts, m_ds[0]); }
  // The diameter line for a text of width w.
  void ckGetDimentionVt(double w, double s, tagDVT2D* out) const;
  // The tip and from point of the mark at P1, or at the opposite end.
  void ckGetDimTermVt(int opposite, tagDVT2D* out) const;
};
// The chamfer dimension: the chamfer line P0-P1, the arrow's tip P2, the text point P3,
// the leader knee P4 and the leader direction P5; D0 the mark size.
class CMxDimc : public CMxDimKind<kTypeDimc, _CMxDimc, 5, 3> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const override;
  void ckPutCMxDimExAttr(const CMxDimExAttr* x) override;
  TermSizes ckGetTermSizes() const override { return {m_dimAttr.m_term1, m_dimAttr.m_term1, m_ds[0], m_ds[0]}; }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  CMxSubGrp* ckCalcDrawFig(CMxBase* db, CKDC* dc) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  using CMxDim::ckChxEntPnt;
  int ckChxEntPnt(CMxBase* db, tagDVT2D* given, int, const tagDVT2D*) override {
    return _ckChxEntPntDimbdr(db, given, 0, m_vts);
  }
  void ckMakeDimText(CMxBase* db) override { _ckMakeDimrText(db, m_vts, m_ds[0]); }
  // The arrow line's two or three points for a text of width w.
  void ckGetDimentionVt(double w, int* count, tagDVT2D* out);
};
class CMxDimk : public CMxDimAngle<kTypeDimk> {
 public:
  CKObjMix* ckDup() override { return DupOf(*this); }
};

}  // namespace ombrel
