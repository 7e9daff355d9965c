// The annotation command: dimensions (horizontal, vertical, aligned, radius, diameter,
// angle, arc length), leaders, numbered balloons, markers and chamfer notes, each built
// from plain line, arc, circle and text figures and added as one undo step. The command
// collects the points of its kind step by step, asks for the text (the measured value in
// the display unit at the drawing scale is offered), and starts over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/operate.h"
#include "shell/device.h"

namespace quillarc {

class CFigLine;
class CFigCirc;
class CFigText;

enum DimShapeKind : int {
  kDimHorizontal = 0,
  kDimRadius = 1,
  kDimDiameter = 2,
  kDimLeader = 3,
  kDimBalloon = 4,
  kDimVertical = 5,
  kDimAligned = 6,
  kDimAngle = 7,
  kDimArcLength = 8,
  kDimMarker = 9,
  kDimChamfer = 10,
};

// The kind of a command id (-1 for an id outside the eleven).
int DimShapeKindOf(unsigned id);

// The text of a length in the display unit: divided by the drawing scale (not for
// pixels), "%.6f" (pixels "%d" of the value cut to an integer).
std::string FormatDimensionLength(double mm, double scaleRatio, double dpi);

class COpDimension : public VCKOperate {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnHover(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override;
  void OnFiguresChanged() override;
  void OnAnnotationRecordStep(std::uint64_t record, int direction) override;

  int Kind() const { return DimShapeKindOf(GetID()); }

  // The continuous label: the running number moved by advance steps, as a zero-padded
  // number or a letter (wrapping after 26), with the affixes.
  std::string FormatSequenceLabel(int advance);
  // The running number from the last character of the letter start label.
  void ReadLetterIndex();

  CDPoint m_ptStep[4];
  CDPoint m_ptAux1, m_ptAux2;
  std::string m_strText;
  LogFont m_lfText;
  int m_iFigure = -1;
  double m_dRadius = 0;
  int m_bSequence = 0;
  int m_nNumber = 1;
  int m_nNumberStep = 1;
  int m_bLetters = 0;
  int m_nDigits = 1;
  std::string m_strLetterStart = "a";
  int m_bAffixes = 0;
  std::string m_strPrefix, m_strSuffix;

 private:
  // The create operations: 1 made, 0 a figure could not be added, -1 text cancelled.
  int CreateLinear(CBBox* box);
  int CreateRadial(CBBox* box);
  int CreateAngle(CBBox* box);
  int CreateArcLength(CBBox* box);
  int CreateLeader(CBBox* box);
  int CreateBalloon(int kind, CBBox* box);
  int CreateChamfer(CBBox* box);

  // Adds the built figures as one record of the digit's set, then (while all went well)
  // what `after` adds, all as one group; a failure takes every added figure out again and
  // abandons the record. Owns the figures.
  template <class After>
  int Commit(int digit, std::vector<CFigure*> figures, CBBox* box, After after);
  int Add(CFigure* figure, CBBox* box);
  // The figures from index first to the list's end become one group run.
  void GroupAnnotation(int first);
  CFigLine* NewLine(CDPoint a, CDPoint b) const;

  // The dimension text dialog with the default text of the kind; 0 when cancelled.
  int InputDimensionText(int kind, double value);
  int InputBalloonText(int kind);
  // The text figure of m_strText along the direction, sized in the view.
  CFigText* NewText(CDPoint direction);
  int AddDimensionText(int kind, CFigLine* line, CBBox* box);
  int AddArcText(CDPoint c, CDPoint p1, CDPoint p2, double r, CBBox* box);
  int AddMarkText(const CFigCirc* circle, CBBox* box);
  int AddTerminators(int kind, const CFigLine* line, CBBox* box);
  int AddArcTerminators(CBBox* box);
  int AddArrow(CDPoint from, CDPoint tip, CBBox* box);
  int AddSlash(CDPoint from, CDPoint point, CBBox* box);
  int AddDot(CDPoint point, CBBox* box);
  // Centre and radius of the arc or circle at m_iFigure; false when it is none.
  bool GetPickedCircle(CDPoint* centre, double* radius) const;
  // The arc-length construction: the ends may be exchanged; the feet on the circle
  // through P2 (x0 at P0's end, x3 at P1's).
  void ComputeArcLengthPoints(CDPoint* x0, CDPoint* x3);
  // The message of a failed add; the views repaint the box of what was added.
  void Finish(int result, const CBBox& box);

  std::uint64_t m_sequenceRecord = 0;  // the undo record of the last numbered balloon
};

}  // namespace quillarc
