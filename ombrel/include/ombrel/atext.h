// Annotation texts (CMxAText, type 10) and symbol texts (CMxSyText, type 54): one or more
// lines of text at an insertion point with their style, placed at a point, on a line or
// fitted into a rectangle; their region on the model and on a drawing device, and their
// drawing, transformations and defaults.
#pragma once

#include <string>

#include "ombrel/object.h"
#include "ombrel/region.h"
#include "ombrel/text.h"

namespace ombrel {

// A symbol text reports 54; the factory makes one for code 11 as well.
enum : int { kTypeAText = 10, kTypeSyTextAlias = 11, kTypeSyText = 54 };

class CMxAText : public CMxEnt {
 public:
  int ckType() const override { return kTypeAText; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  void ckMove(double dx, double dy) override { m_pos.x += dx, m_pos.y += dy; }
  // The style is not scaled.
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  int ckDraw(CKDC* dc) override;
  _CMxFont* ckVGet_CMxFont() override { return &m_text; }
  _CMxStr* ckVGet_CMxStr() override { return &m_text; }
  int ckVGetClipTextBox(CKDC* dc, tagDVT2D* out) override;
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override;
  void ckLoadDef(CMxBase* db, int part) override;
  void ckSaveDef(CMxBase* db, int part) override;
  int ckIsClipText() const override { return m_text.ckChkString() ? m_text.ckIsClipText() : 0; }
  tagDVT2D* ckGetMovKnots(int* count) override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;

  // Mode 0 at the first point, 1 on the line (pick point and two points), 2 to 5 fitted
  // into the rectangle of two corners; 0 for any other mode.
  int ckSetTextPos(CMxBase* db, int mode, const tagDVT2D* pts);
  int _ckSetTextPosOnLine(CMxBase* db, int mode, const tagDVT2D* q, const tagDVT2D* a, const tagDVT2D* b);
  // 0 when the corners coincide or the rectangle is smaller than the text.
  int _ckSetTextPos2P(CMxBase* db, int mode, const tagDVT2D* a, const tagDVT2D* b);
  // The region of the text on the model: its box and a line gap above and below.
  void ckCalReg2DStr(CKDReg2D* out, CMxBase* db, const std::string& text);
  // With a device: measured on it and kept; without: the kept box once, else the model's.
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db, const std::string& text);
  // The line from start into line; the position after its break code, or the text's length
  // plus 2 at its end (a start beyond the end answers the start).
  static int _ckGetTextLine(const std::string& text, int start, std::string& line);

  std::string Text() const;

  CMxStrAttr m_text;
  tagDVT2D m_pos;
  CKDReg2D m_reg;
  tagDVT2D m_box[4];
  double m_width = 0.0, m_height = 0.0;
  CKDReg2D m_savedReg;
  int m_saved = 0;

 protected:
  // The drawing's font table says whether the style's font draws in strokes.
  bool IsStroke(const CMxBase* db) const;
};

class CMxSyText : public CMxAText {
 public:
  int ckType() const override { return kTypeSyText; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckLoadDef(CMxBase* db, int part) override;
  void ckSaveDef(CMxBase* db, int part) override;
};

}  // namespace ombrel
