// The parts of the drawing database that entities read while they load and save their
// defaults and choose their pens: the current default record with its stack, the
// environment's display flags and pen tables, and the current layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ombrel/defaults.h"
#include "ombrel/entgrp.h"
#include "ombrel/env.h"
#include "ombrel/file.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"

namespace ombrel {

#pragma pack(push, 1)
// One layer: hidden flag, name, and whether entities lie on it.
struct CMxLayer {
  std::uint8_t m_hidden = 0;
  char m_name[41] = {};
  std::uint8_t m_inUse = 0;
};
#pragma pack(pop)

#pragma pack(push, 1)
// The view of the drawing a file keeps: two words, the window's size in pixels, a word,
// the centre of the view and its scale.
struct MxPicWindow {
  std::uint16_t m_w0 = 0, m_w1 = 0;
  std::uint32_t m_width = 0, m_height = 0;
  std::uint16_t m_w2 = 0;
  double m_cx = 0.0, m_cy = 0.0, m_scale = 0.0;
};
#pragma pack(pop)

// The title information: flag bits 0 to 3 and four corner points.
struct CMxTI {
  std::uint8_t m_flags = 0;
  tagDVT2D m_pts[4];
  // The head's title information: the flag byte and the four points. 1, 0 when a write
  // fails. Like every head record writer below, it writes at the file's position.
  int ckWrite(CKFile* file) const;
};

// The layer table of a drawing: layer i (0..254) is layer number i + 1.
class CMxPicInfo {
 public:
  static constexpr int kLayers = 255;
  std::uint8_t ckGetDefLayer() const { return m_defLayer; }
  void ckSetDefLayer(std::uint16_t layer) { m_defLayer = static_cast<std::uint8_t>(layer); }
  // 0, nothing changed, for an index outside 0..254.
  int ckSetLayerDisp(int index, int on);
  int ckIsTheLayerDisp(int index) const { return index >= 0 && index < kLayers && m_layers[index].m_hidden == 0; }
  int ckGetAllLayerDispFlag() const;

  // Block 1 of the head: mask 0x3D, the window, the layers, the default layer, the groups,
  // the title information and the entity count (set m_entCount first). With convertMode
  // set the fixed window of a converted drawing (800 x 600 about (400, 300), scale 1) is
  // written in place of the record's. 1, 0 when a write fails.
  int ckWrite(CKFile* file, int revision, int convertMode = 0);
  // The block's parts: the window count 1 and the window; the 32-byte display bitmap and
  // the named layers; the group word (1023 first at revision 8) and 0.
  int ckWriteWindow(CKFile* file, int convertMode = 0);
  int ckWriteLayers(CKFile* file) const;
  static int ckWriteGroups(CKFile* file, int revision);

  std::uint32_t m_mask = 0;
  std::uint32_t m_windowCount = 0;
  MxPicWindow m_window;
  CMxLayer m_layers[kLayers];
  std::uint8_t m_defLayer = 1;
  // The entity count the head writer stores.
  std::uint32_t m_entCount = 0;
  CMxTI m_ti;
};

// The reference frame: a reference point and a lower and an upper corner.
struct CMxRef {
  tagDVT2D m_ref, m_lower, m_upper;
  // 0 for an empty frame (lower x not below upper x).
  int ckGetReg2D(CKDReg2D* out) const;
  // Lower corner, (upper x, lower y), upper corner, (lower x, upper y).
  void ckGetVt4(tagDVT2D out[4]) const;
  // Block 3 of the head: the three points. 1, 0 when a write fails.
  int ckWrite(CKFile* file) const;
};

// One section of the file's tag directory.
#pragma pack(push, 1)
struct MxFileTag {
  std::uint16_t id = 0;
  std::uint32_t offset = 0, size = 0;
};
#pragma pack(pop)

struct CMxTag {
  std::uint32_t m_word = 0;
  std::uint16_t m_count = 0;
  MxFileTag m_tags[6];
  // Copies out the first of the first count slots with the id; 0 when none.
  int ckGetTagItem(std::uint16_t id, MxFileTag* out) const;
};

struct CMxFileAtt {
  std::uint8_t m_kind = 0;
  char m_project[21] = {}, m_drawing[21] = {}, m_comment[21] = {}, m_fourth[24] = {};
  std::int32_t m_number1 = 0, m_number2 = 0;
  void ckInit() { *this = CMxFileAtt(); }
  // Block 0 of the head: the presence mask and the fields present. 1, 0 when a write fails.
  int ckWrite(CKFile* file) const;
};

// The head of a drawing: tag directory, file attributes, layers, properties, reference
// frame, environment, defaults and revision.
class CMxHead {
 public:
  // 8 (the current revision) for a head made afresh.
  int ckIsMixFile() const { return m_revision == 8; }
  // The revision string of 1..8, null for any other number.
  static const char* s_ckRevisionNumToStr(int n);
  // 1..8 for a revision string (exact), 8 for the newer product's string, 0 otherwise.
  static int s_ckRevisionStrToNum(const char* text);
  static const char* const s_pszRevisons[9];
  // Blocks 7 (the environment's grid reference point) and 6 (the parameter word) of the
  // head. 1, 0 when a write fails.
  int ckWrite_GridRef(CKFile* file) const;
  int ckWrite_Param(CKFile* file) const;

  // Takes the file attributes, the picture information, a copy of the properties and two
  // words aside before a selection is written, and leaves the head with empty properties
  // and cleared file attributes (the picture information as it was). The first word is the
  // 32 bits held in front of the revision number: in the packed head those are the last
  // four bytes of the defaults record (bytes 771..774, the high half of the third value of
  // the triple fill defaults); the second is the parameter word. 0, with the head
  // untouched, when the properties could not be copied.
  int _ckBeginSaveSel(CMxFileAtt* fileAtt, CMxPicInfo* picInfo, CMxProp* prop, int* word, unsigned* param);
  // Puts back what _ckBeginSaveSel took aside: the file attributes, the picture
  // information, a copy of the properties and the two words. 0, with the properties left
  // empty, when they could not be copied.
  int _ckEndSaveSel(const CMxFileAtt* fileAtt, const CMxPicInfo* picInfo, const CMxProp* prop, int word,
                    unsigned param);

  CMxTag m_tag;
  CMxFileAtt m_fileAtt;
  CMxPicInfo m_picInfo;
  // The drawing's own properties.
  CMxProp m_prop;
  CMxRef m_ref;
  CMxEnv m_env;
  CMxDef m_def;
  std::int32_t m_revision = 8;
  std::uint32_t m_param = 0;
  std::uint32_t m_words[3] = {};
};

// The drawing: its head records and its entity group, with the stacks of saved defaults,
// the print settings and the origin.
class CMxBase : public CMxEntGrp, public CMxHead {
 public:
  CMxBase() : CMxBase(0) {}
  // A drawing made for conversion (a non-zero mode) leaves the printer unasked. The mode
  // belongs to the drawing, in place of a library-wide sm_bConvertMode, so that another
  // drawing made meanwhile cannot change it.
  explicit CMxBase(int convertMode) : m_bConvertMode(convertMode) {
    m_pBase = this;
    m_font.ckInitMd();
    if (!convertMode) kSetPrintPix();
  }
  int ckGetConvertMode() const { return m_bConvertMode; }

  // The native drawing file, written from position 0 of the file: the section directory,
  // the revision string of the drawing's revision (1..8), the thumbnail, the head blocks
  // and the entity records (mixed-format records at revision 8, native ones below). Returns
  // 1, and sets the revision to 8; 0 when a write fails or a record cannot be framed (the
  // reason in ckGetWriteError), the file then partly written and the revision kept. A
  // revision outside 1..8 fails before anything is written.
  int ckWrite(CKFile* file);
  // The same as it goes through a storing archive: revisions 1 to 3 write native records
  // with font ids renumbered to the older font table read from fontTable (an ini file),
  // revisions 4 to 8 mixed-format records with unknown font ids written as 0.
  int ckWrite(CKFile* file, const char* fontTable);
  // Writes the file at path whole or not at all: the bytes go to a temporary file beside
  // it that is renamed over the path; on any failure the path is left as it was and the
  // message names it. archive selects the second form.
  int ckWriteFile(const char* path, int archive = 0, const char* fontTable = nullptr);
  // The file's sections one by one, each written at the file's position, which ends after
  // it; each answers the bytes it wrote, 0 when a write fails (the reason in
  // ckGetWriteError). The thumbnail (1064 + 12648 bytes) answers 0 and writes nothing when
  // no picture could be made; the head blocks end with the mixed-format environment at
  // revisions 7 and 8; the entity section is the section word and the records as ckWrite
  // writes them, the second form as through an archive (see ckWrite).
  int ckWriteBitmapSect(CKFile* file);
  int ckWriteHeadSect(CKFile* file);
  int ckWriteEntitySect(CKFile* file);
  int ckWriteEntitySect(CKFile* file, const char* fontTable);
  // The mixed-format environment block (tag 100: flags, the drawing's font table, snap,
  // the print origin when on, print flags, double width); 1, 0 when a write fails.
  int ckWrite_MixEnv(CKFile* file);
  const std::string& ckGetWriteError() const { return m_writeError; }
  // The drawing as a file of the older "V3.0/Win" format, written from position 0 of the
  // file with the settings and history log of oldv.h; name is the file's name for the
  // log. 1, and the revision set to 8; 0 when a write fails or a record cannot be framed
  // (the reason in ckGetWriteError). Dimensions and images have no record there.
  int ckWriteOldV(CKFile* file, const char* name);
  // The same whole or not at all, as ckWriteFile.
  int ckWriteOldVFile(const char* path);
  // Appends "<source> : <message of the code>" to the conversion log file (callers
  // check the conversion log switch); codes 0..7 and 9 have messages. 1.
  int ckWriteCnvLogFile(int code);
  // Saves the environment record on its stack and restores it; ckPopEnv answers 0 for an
  // empty stack.
  int ckPushEnv();
  int ckPopEnv();

  // Texts. The font scaled by the print (paper) scale, which is answered.
  double ckScaleFont(_CMxFont* font) const;
  // Measures with the font as it is and the environment's text ratio; with italic the
  // font leans when its slant is an italic one.
  double _ckGetTextVolume(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int decimal,
                          int italic) const;
  // The same in the font scaled by the print scale.
  void ckGetTextVolume(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int decimal, int italic) const;
  // The box of the text at pos in the scaled font, and the box's bounds.
  void ckCalReg2D_AText(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, CKDReg2D* region,
                        tagDVT2D box[4], int decimal, int italic) const;
  // Font numbers between the library-wide table and the drawing's own, by name. ckFindFont
  // answers the drawing's number of a library-wide font (added when missing), -1 for a name
  // the library lacks; ckFontG2L answers -1 for a font missing from the drawing unless add
  // is set; ckFontL2G answers 0 for a font the library lacks. Number 0 maps to 0.
  int ckFindFont(const char* name);
  short ckFontG2L(short global, int add);
  short ckFontL2G(short local) const;

  // The printer's pixels per inch from the query the host installs, asked once for the
  // whole process; 0.0 without a query or a printer.
  void kSetPrintPix();
  double kGetPrintPixX() const { return m_printPixX; }
  double kGetPrintPixY() const { return m_printPixY; }
  // Answers the default printer's resolution; false when there is none.
  using PrinterQuery = bool (*)(double* x, double* y);
  static void s_kSetPrinterQuery(PrinterQuery query);

  // Appends a copy of the current record to the stack; 1.
  int ckPushDef();
  // Copies the last saved record back and removes it; 0 when the stack is empty.
  int ckPopDef();
  CMxDef* ckGetDef() { return &m_def; }

  int ckGetOrgVtRel(tagDVT2D& out) const {
    out = m_orgRel;
    return m_orgRelSet;
  }
  void ckSetOrgVtRel(const tagDVT2D& p) { m_orgRel = p, m_orgRelSet = 1; }
  void ckGetCurrentVt(tagDVT2D& out) const { out = m_current; }
  void ckSetCurrentVt(const tagDVT2D& p) { m_current = p; }

  // Print settings, kept in the environment.
  int ckIsPrintOrgVtOn() const { return m_env.m_printFlags & 1; }
  // The print origin and 1 while its switch is on; else (0, 0) and 0.
  int ckGetPrintOrgVt(tagDVT2D* out) const;
  void ckSetPrintOrgVt(const tagDVT2D* p) { m_env.m_printOrg = *p; }
  int ckIsPrnSheetSizeOn() const { return (m_env.m_printFlags >> 1) & 1; }
  void _ckPrnSheetSizeOn(int on) { SetPrintFlag(2, on); }
  int ckIsPrnSheetDispOn() const { return (m_env.m_printFlags >> 2) & 1; }
  void _ckPrnSheetDispOn(int on) { SetPrintFlag(4, on); }
  int ckIsPrnSheetEnableDisp() const { return (m_env.m_printFlags & 5) == 5; }
  int ckGetPrintScale(double* out) const {
    *out = m_env.m_printScale;
    return 1;
  }
  void ckSetPrintScale(const double* s) { m_env.m_printScale = *s; }
  // The print angle; reset to 0 first unless both print flags 0 and 2 are set, and when it holds 5.18.
  int ckGetPrintAngle(double* out);
  void ckSetPrintAngle(const double* a) { m_env.m_printAngle = *a; }
  int ckGetPrintBaseType(int* out) const {
    *out = !m_env.m_printBaseType;
    return 1;
  }
  void ckSetPrintBaseType(const int* v) { m_env.m_printBaseType = !*v; }
  int ckGetReg2DRef(CKDReg2D* out) const { return m_ref.ckGetReg2D(out); }
  // Moves the grid reference, the print origin, the reference frame, the current point and
  // every entity; the relative origin stays.
  void ckChxMxBaseOrgVt(double dx, double dy);

  void ckUpdateEntBegin() { ++m_updateDepth; }
  void ckUpdateEntEnd(int) { --m_updateDepth; }
  int ckIsNeedUpdateEnt() const { return m_updateDepth > 0; }

  // The result log of the old-version export: its file, the source name that begins each
  // line and the switch under which the export writes lines.
  std::string m_cnvLogPath, m_cnvSource;
  int m_cnvLogSwitch = 0;
  std::vector<CMxDef> m_defStack;
  std::vector<CMxEnv> m_envStack;
  // Written at the start of the entity section.
  std::int32_t m_entSectWord = 0;
  std::string m_writeError;
  // The drawing's own font table.
  CMxFont m_font;
  double m_valueScale = 1.0;
  tagDVT2D m_orgRel, m_current;
  int m_orgRelSet = 0;
  // Nesting of entity updates; dimensions recompute their points while it is above 0.
  int m_updateDepth = 0;
  double m_printPixX = 0.0, m_printPixY = 0.0;
  int m_bConvertMode = 0;

 private:
  void SetPrintFlag(std::uint32_t bit, int on) {
    m_env.m_printFlags = on ? (m_env.m_printFlags | bit) : (m_env.m_printFlags & ~bit);
  }
};

}  // namespace ombrel
