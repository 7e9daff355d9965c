// CMxDef, the drawing's default attribute record: a packed block of a six-byte head,
// nineteen sub-records and the image byte, copied, pushed and popped as a whole. A
// "switch" byte holds 1 for off and 2 for on; lengths are millimetres, angles radians.
#pragma once

#include <cstdint>

namespace ombrel {

// Gathers an entity's starting attributes in one object of plain bytes, doubles and char arrays,
// with no pointers, so that a plain assignment duplicates it. Data goes in and out by three
// routes: bit functions for the packed head word, single-byte accessors, and getter/setter sets
// that hand out a sub-record's address or replace it whole. The default member initialisers supply
// the values of a fresh record. With one-byte packing, the order and width of the fields are the
// memory layout, so inserting, widening or reordering one moves everything after it; with 8-byte
// doubles the record takes 775 bytes.
class CKFile;

#pragma pack(push, 1)
// The default slant is pi/2, a right angle, so a zero-filled block is not the same as a default
// one. Packed, this takes 1 + 6 * 8 + 6 = 55 bytes.
struct MxDefText {
  std::uint8_t align = 5;
  double height = 5.0, width = 5.0, spacing = 1.0, lineGap = 1.0, slant = 1.5707963267948966, angle = 0.0;
  std::uint8_t byte8 = 8, lineLength = 0x50, font = 0, bold = 1, italic = 1, clip = 1;
};
struct MxDefDimTx {
  std::uint8_t pen = 1, color = 1;
  double height = 5.0, width = 5.0, spacing = 0.0, lineGap = 1.0, slant = 1.5707963267948966;
  std::uint8_t font = 0, bold = 1, italic = 1, clip = 1;
};
struct tagNvDefDIM {
  std::uint8_t figColor = 2, figPen = 2;
  double tierOffset = 10.0, d1 = 1.0, d4 = 1.0, outsideArrow = 6.0, d6 = 5.0, angle = 0.5235987755982988;
  std::uint8_t decimals = 3, b28 = 3;
  double termSize = 3.0;
  std::uint8_t termKind = 1;
  double valueScale = 1.0;
  // Room for eleven characters and the terminator; the elements after "1/1" are zero as well.
  char scaleText[12] = {'1', '/', '1', '\0'};
  std::uint8_t leaderTermKind = 0;
  double d9 = 5.0;
};
// Nine bytes when packed, so the five items of MxDefEntTx take 45 bytes, and value is usually not
// aligned for a double.
struct MxDefEntTxItem {
  std::uint8_t kind = 0;
  double value = 0.0;
};
struct MxDefEntTx {
  MxDefEntTxItem items[5];
};
struct MxDefCdiff {
  double v[3] = {0.0, 0.1, -0.1};
};
// The second pair runs colour then pen, the reverse of the first pair and of MxDefHole, so a
// positional initialiser must follow this order.
struct MxDefPointer {
  std::uint8_t pen = 2, color = 2, color2 = 1, pen2 = 1;
  double height = 5.0, width = 5.0, spacing = 1.0, lineGap = 1.0, slant = 1.5707963267948966;
  std::uint8_t font = 0, bold = 1, italic = 1;
  double termSize = 3.0;
  std::uint8_t termKind = 1;
  double balloonSize = 10.0;
};
struct MxDefHole {
  std::uint8_t pen2 = 2, color2 = 1;
};
struct MxDefSymTx {
  std::uint8_t align = 5;
  double height = 10.0, width = 10.0, slant = 1.5707963267948966, angle = 0.0;
  std::uint8_t font = 0, clip = 1;
};
struct MxDefTI {
  double v[2] = {0.5235987755982988, 0.5235987755982988};
};
struct MxDefCline {
  std::uint8_t color = 18;
  double value = 2.0;
};
struct MxDefPListGroup {
  double v[5] = {5.0, 5.0, 1.0, 1.0, 1.5707963267948966};
  double d = 0.0;
  std::uint8_t b[3] = {0, 1, 1};
};
struct MxDefPList {
  // Not every byte here follows the 1/2 switch convention: the last two start at 0 and 31.
  std::uint8_t flags[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 0, 31};
  MxDefPListGroup group[2];
};
// Angles of plus and minus pi/4, each followed by a length of 5.
struct MxDefFillSingle {
  double v[4] = {0.7853981633974483, 5.0, -0.7853981633974483, 5.0};
};
struct MxDefFillCross {
  double v[8] = {0.7853981633974483, 5.0,  -0.7853981633974483, 5.0,
                 0.7853981633974483, 10.0, -0.7853981633974483, 10.0};
};
struct MxDefFillDouble {
  double v[3] = {0.7853981633974483, 10.0, 3.0};
};
struct MxDefFillEarth {
  double v[2] = {0.0, 16.0};
};
struct MxDefFillCylinder {
  double v[3] = {0.0, 1.6, 1.6};
};
struct MxDefFillStkBrick {
  double v[5] = {0.0, 18.0, 28.0, 2.0, 2.0};
};
struct MxDefFillRunBrick {
  double v[5] = {0.0, 18.0, 28.0, 2.0, 2.0};
};
struct MxDefFillTriple {
  double v[3] = {0.7853981633974483, 15.0, 3.0};
};
// The record itself is packed too: its fields follow one another without gaps.
class CMxDef {
 public:
  // Head flag word: bits 0-1 line mode, 2 dimension side, 3 zero omission, 4-5 separator, 6 arrow type.
  static int ckGetDefRCmode(std::uint16_t flags) { return flags & 3; }
  // Masking the mode keeps it out of bit 2: mode 5 is stored as 1. With flags 0x0D and mode 2 the
  // result is 0x0E.
  static std::uint16_t ckSetDefRCMode(std::uint16_t flags, int mode) {
    return static_cast<std::uint16_t>((flags & ~3) | (mode & 3));
  }
  static int ckIsDefDimDir(std::uint16_t flags) { return (flags >> 2) & 1; }
  static std::uint16_t ckSetDefDimDir(std::uint16_t flags, int on) { return SetBit(flags, 2, on); }
  // The bit records omission while the function answers display, hence the negation here and in
  // the setter. The default word 0x0D has bit 3 set, so this gives 0.
  static int ckIsDefZeroDisp(std::uint16_t flags) { return !((flags >> 3) & 1); }
  static std::uint16_t ckSetDefZeroDisp(std::uint16_t flags, int on) { return SetBit(flags, 3, !on); }
  // Bit 5 is tested first, so a word with both bits set reads as 2.
  static int ckGetDefCommaFlag(std::uint16_t flags) { return (flags & 0x20) ? 2 : (flags & 0x10) ? 1 : 0; }
  static std::uint16_t ckSetDefCommaFlag(std::uint16_t flags, int mode) {
    // Both bits are cleared before one is set; otherwise going from mode 2 to 1 would leave 0x30,
    // which still reads as 2. A mode other than 1 or 2 leaves both clear and reads back as 0.
    flags &= static_cast<std::uint16_t>(~0x30);
    return static_cast<std::uint16_t>(flags | (mode == 2 ? 0x20 : mode == 1 ? 0x10 : 0));
  }
  static int ckIsDefArcType(std::uint16_t flags) { return (flags >> 6) & 1; }
  static std::uint16_t ckSetDefArcType(std::uint16_t flags, int on) { return SetBit(flags, 6, on); }

  // The member forms pass m_flags to the static ones, which also serve a flag word held outside a
  // record, so each bit position is written in one place.
  int ckGetDefRCmode() const { return ckGetDefRCmode(m_flags); }
  void ckSetDefRCMode(int mode) { m_flags = ckSetDefRCMode(m_flags, mode); }
  int ckIsDefDimDir() const { return ckIsDefDimDir(m_flags); }
  void ckSetDefDimDir(int on) { m_flags = ckSetDefDimDir(m_flags, on); }
  int ckIsDefZeroDisp() const { return ckIsDefZeroDisp(m_flags); }
  void ckSetDefZeroDisp(int on) { m_flags = ckSetDefZeroDisp(m_flags, on); }
  int ckGetDefCommaFlag() const { return ckGetDefCommaFlag(m_flags); }
  void ckSetDefCommaFlag(int mode) { m_flags = ckSetDefCommaFlag(m_flags, mode); }
  int ckIsDefArcType() const { return ckIsDefArcType(m_flags); }
  void ckSetDefArcType(int on) { m_flags = ckSetDefArcType(m_flags, on); }

  // These setters store the byte as given, without a range check.
  std::uint8_t ckGetDefColor() const { return m_color; }
  void ckSetDefColor(std::uint8_t v) { m_color = v; }
  std::uint8_t ckGetDefLType() const { return m_ltype; }
  void ckSetDefLType(std::uint8_t v) { m_ltype = v; }
  std::uint8_t ckGetDefPen() const { return m_pen; }
  void ckSetDefPen(std::uint8_t v) { m_pen = v; }
  std::uint8_t ckGetDefPntInf() const { return m_pointMark; }
  void ckSetDefPntInf(std::uint8_t v) { m_pointMark = v; }
  // The same byte that ckGetDefCline exposes, so ckSetDefCline replaces it too.
  std::uint8_t ckGetDefColorC() const { return m_cline.color; }
  void ckSetDefColorC(std::uint8_t v) { m_cline.color = v; }
  std::uint8_t ckGetDefOleInf() const { return m_image; }
  void ckSetDefOleInf(std::uint8_t v) { m_image = v; }
  // Overloads the whole-record setter generated below. The braces fill MxDefHole by position, so
  // swapping its two fields would still compile and exchange pen and colour.
  void ckSetDefHole(std::uint8_t pen2, std::uint8_t color2) { m_hole = {pen2, color2}; }

// Both getters point into the record itself, so a write through the non-const one takes effect at
// once, and the pointer lasts only as long as the record. The packed sub-records have alignment 1,
// but a double inside one may be misaligned: read it through the struct, not through a double
// pointer.
#define OMBREL_DEF_ACCESS(Name, Type, member)            \
  Type* ckGetDef##Name() { return &member; }             \
  const Type* ckGetDef##Name() const { return &member; } \
  void ckSetDef##Name(const Type& v) { member = v; }
  OMBREL_DEF_ACCESS(Text, MxDefText, m_text)
  OMBREL_DEF_ACCESS(DimTx, MxDefDimTx, m_dimTx)
  tagNvDefDIM* ckGetDefDim() { return &m_dim; }
  // Writing scaleText through the non-const pointer bypasses ckSetDefDim, so the writer must then
  // keep the terminator.
  const tagNvDefDIM* ckGetDefDim() const { return &m_dim; }
  // The scale text keeps its terminator in the field's last byte.
  void ckSetDefDim(const tagNvDefDIM& v);
  OMBREL_DEF_ACCESS(EntTx, MxDefEntTx, m_entTx)
  OMBREL_DEF_ACCESS(Cdiff, MxDefCdiff, m_cdiff)
  OMBREL_DEF_ACCESS(Pointer, MxDefPointer, m_pointer)
  OMBREL_DEF_ACCESS(Hole, MxDefHole, m_hole)
  OMBREL_DEF_ACCESS(SymTx, MxDefSymTx, m_symTx)
  OMBREL_DEF_ACCESS(TI, MxDefTI, m_ti)
  OMBREL_DEF_ACCESS(Cline, MxDefCline, m_cline)
  OMBREL_DEF_ACCESS(PList, MxDefPList, m_plist)
  OMBREL_DEF_ACCESS(FillSgl, MxDefFillSingle, m_fillSingle)
  OMBREL_DEF_ACCESS(FillCrs, MxDefFillCross, m_fillCross)
  OMBREL_DEF_ACCESS(FillDbl, MxDefFillDouble, m_fillDouble)
  OMBREL_DEF_ACCESS(FillEarth, MxDefFillEarth, m_fillEarth)
  OMBREL_DEF_ACCESS(FillCyl, MxDefFillCylinder, m_fillCylinder)
  OMBREL_DEF_ACCESS(FillsBrk, MxDefFillStkBrick, m_fillStkBrick)
  OMBREL_DEF_ACCESS(FillrBrk, MxDefFillRunBrick, m_fillRunBrick)
  OMBREL_DEF_ACCESS(FillTrpl, MxDefFillTriple, m_fillTriple)
#undef OMBREL_DEF_ACCESS

  CMxDef* ckGet_CMxDef() { return this; }

  // The three blocks of the native file (tags 5, 10 and 18) at the file's position; 0 when
  // a write or seek fails.
  int ckWrite(CKFile* file) const;
  // Steps over an old version's defaults block; 0 when a read or seek fails.
  static int ckSeekOldV(CKFile* file);

  // 0x000D is binary 1101: line mode 1, dimension side on, zeros omitted, separator 0 and arrow
  // type 0.
  std::uint16_t m_flags = 0x000D;
  std::uint8_t m_color = 1, m_ltype = 1, m_pen = 1, m_pointMark = 3;
  MxDefText m_text;
  MxDefDimTx m_dimTx;
  tagNvDefDIM m_dim;
  MxDefEntTx m_entTx;
  MxDefCdiff m_cdiff;
  MxDefPointer m_pointer;
  MxDefHole m_hole;
  MxDefSymTx m_symTx;
  MxDefTI m_ti;
  MxDefCline m_cline;
  MxDefPList m_plist;
  MxDefFillSingle m_fillSingle;
  MxDefFillCross m_fillCross;
  MxDefFillDouble m_fillDouble;
  MxDefFillEarth m_fillEarth;
  MxDefFillCylinder m_fillCylinder;
  MxDefFillStkBrick m_fillStkBrick;
  MxDefFillRunBrick m_fillRunBrick;
  // Lies between the fills, at offset 750, and not at the end: the triple fill follows it.
  std::uint8_t m_image = 1;
  MxDefFillTriple m_fillTriple;

 private:
  // Any non-zero value sets the bit and the others keep their state: bit 6 turned on in 0x0D gives
  // 0x4D.
  static std::uint16_t SetBit(std::uint16_t flags, int bit, int on) {
    return static_cast<std::uint16_t>(on ? (flags | (1u << bit)) : (flags & ~(1u << bit)));
  }
};
#pragma pack(pop)

}  // namespace ombrel
