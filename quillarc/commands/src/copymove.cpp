/*
 * Moves, copies, scales, turns and mirrors the selection, which is either vector figures
 * (selection mode 1) or an area of the current raster layer. The operations collect points step by
 * step, draw a rubber band and a drag image for the pending result, and commit through
 * MoveScaleRotateSelection or MirrorSelection, which open and close the undo record. Points and
 * boxes are held in page millimetres and become pixels just before the raster calls. The box
 * operations read the selection's extent at the first point, derive the target from it, and call
 * Finished after the commit so that the command can start over on the result. The drag image is
 * one shared state, so it has to be reset when a command ends or is deleted.
 */
#include "copymove.h"

#include <QLineEdit>
#include <cmath>
#include <numbers>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/rasterlayer.h"
#include "geometry/geometry.h"
#include "guides.h"
#include "lines.h"
#include "shapedialogs.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {

// Radians of a full turn, used to bring negative angles into [0, 2pi).
constexpr double kTwoPi = 2 * std::numbers::pi;

// The size in millimetres of the current layer's image, which goes along with copied figures.
// Without a layer or a loaded image the PageSize keeps its default values.
PageSize PageOf(CImgPDoc* doc) {
  PageSize page;
  if (CRasterLayer* layer = doc->Layer(doc->m_currentLayer); layer && !layer->IsEmpty() && layer->m_image)
    layer->GetSizeMm(&page.width, &page.height);
  return page;
}

// Raster layers work in pixels while the operations work in millimetres. Only points need this;
// angles and scale factors are passed on unchanged.
CDPoint ToPixels(const CImgPDoc* doc, CDPoint mm) {
  CDPoint p;
  doc->MmToPixel(mm, &p);
  return p;
}

// The copies of the selected figures pasted in place as the new selection: the copy
// variants transform them and leave the sources. The user's clipboard is left alone.
bool OpenVectorRecord(CImgPDoc* doc, int move) {
  // A move changes the selected figures themselves, so a record is all it needs.
  if (move) return doc->m_undo.CreateRecord(UndoTransform, nullptr, 0) != 0;
  CFigGroup copies;
  // The copies have to be taken before the selection is cleared, because the selection decides
  // what is copied. The paste then comes after CreateRecord, so that the new figures belong to the
  // record.
  doc->m_figures.CopySelected(PageOf(doc), &copies);
  doc->ClearFigureSelection();
  if (!doc->m_undo.CreateRecord(UndoTransformCopy, nullptr, 0)) return false;
  doc->m_figures.PasteGroup(nullptr, &doc->m_selection, 0, 0, copies);
  return true;
}

// With y running down the page this is the upper left corner on the screen. The box operations
// give their shift as the way this corner travels.
CDPoint MinCorner(const CBBox& b) { return {b.minx, b.miny}; }

// Angle of a->b anticlockwise on the screen, in [0, 2pi).
double ScreenAngle(CDPoint a, CDPoint b) {
  // Page y runs down, so it is negated to make anticlockwise positive. From (0,0) to (0,5),
  // straight down on the screen, atan2(-5, 0) gives -pi/2, which becomes 3pi/2.
  double t = std::atan2(-(b.y - a.y), b.x - a.x);
  return t < 0 ? t + kTwoPi : t;
}

}  // namespace

// Commits a shift from one point to another together with a turn and a scale about base, as one
// undo step. It returns 0 without changing the selection's geometry when no record could be
// opened. The modified flag and the redraw are left to the caller, which does both in Finished.
int MoveScaleRotateSelection(CImgPDoc* doc, CDPoint from, CDPoint to, CDPoint base, double angle, double sx, double sy,
                             int move) {
  int result = 0;
  if (doc->m_selectionMode == 1) {
    if (!OpenVectorRecord(doc, move)) return 0;
    // Figures take one factor for both directions, so sy is not used here; the callers pass equal
    // factors in this mode.
    result = doc->m_figures.MoveScaleRotateSelected(from, to, base, angle, sx, 1);
  } else {
    CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
    // The undo object is given the layer before CreateRecord, since the record is about that
    // layer.
    doc->m_undo.m_layer = layer;
    if (!layer || !doc->m_undo.CreateRecord(move ? UndoRasterTransform : UndoRasterTransformCopy, nullptr, 0)) return 0;
    result = layer->MoveRotateScale(ToPixels(doc, from), ToPixels(doc, to), ToPixels(doc, base), angle, sx, sy, move);
  }
  // A record that was opened is closed on failure too, with 0, so that none stays open for the
  // next command.
  doc->m_undo.FinishRecord(result ? 1 : 0);
  return result;
}

// Mirrors the selection about the axis through point with the unit direction (dx, dy). Unlike
// MoveScaleRotateSelection it sets the modified flag and redraws the views itself.
int MirrorSelection(CImgPDoc* doc, CDPoint point, double dx, double dy, int move) {
  CBBox before, after;
  const bool had = doc->GetSelectionExtent(&before, doc->m_currentLayer);
  int result = 0;
  if (doc->m_selectionMode == 1) {
    if (!OpenVectorRecord(doc, move)) return 0;
    // The direction goes on as sine, then cosine, so dy comes before dx. A horizontal axis (1, 0)
    // is passed as 0, 1; swapping the two would turn it into a vertical one.
    result = doc->m_figures.TransformSelected(&point, dy, dx);
  } else {
    CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
    doc->m_undo.m_layer = layer;
    if (!layer || !doc->m_undo.CreateRecord(UndoRasterMirror, nullptr, 0)) return 0;
    result = layer->MirrorAboutLine(ToPixels(doc, point), dy, dx, move);
  }
  doc->m_undo.FinishRecord(result ? 1 : 0);
  if (had && doc->GetSelectionExtent(&after, doc->m_currentLayer)) before.Union(after);
  doc->UpdateAllViews(nullptr);
  doc->SetModifiedFlag(1);
  return result;
}

// ---- the box-transform base ----

COpBoxTransform::COpBoxTransform() = default;

// A command deleted without its End (its document closed) still takes its drag image away.
COpBoxTransform::~COpBoxTransform() {
  // An operation that never got a document leaves the shared drag image alone.
  if (m_pDoc) ResetPreview();
}

// Puts back the neutral state: no image, no turn, scale 1. The state outlives the operation, so
// leftover values would reach the next command that uses it.
void COpBoxTransform::ResetPreview() {
  DragPreviewState& preview = DragPreview();
  preview.active = 0;
  preview.angle = 0;
  preview.scaleX = preview.scaleY = 1.0;
}

int COpBoxTransform::End() {
  const int result = VCKOperate::End();
  ResetPreview();
  return result;
}

// Tells the move variants from the copy variants of the same classes: 33363 moves where 33352
// copies, and 33369 moves where 33359 copies. An id not listed here copies, so a new move command
// has to be added.
bool COpBoxTransform::IsMove() const {
  switch (GetID()) {
    case 33363:
    case 33364:
    case 33368:
    case 33369: return true;
    default: return false;
  }
}

bool COpBoxTransform::ReadBox() { return m_pDoc && m_pDoc->GetSelectionExtent(&m_box, m_pDoc->m_currentLayer); }

// The document and id are stored before the base class starts because ReadBox needs the document.
// With no extent to work on, the command is refused with 0 and the base Start is not reached.
int COpBoxTransform::Start(CImgPDoc* doc, unsigned id) {
  DragPreview().active = 0;
  m_pDoc = doc;
  m_nID = id;
  if (!ReadBox()) return 0;
  m_boxTarget = m_box;
  return VCKOperate::Start(doc, id);
}

// Makes the command ready for another round. The box is read again because the selection now lies
// elsewhere, and for copied figures it is the copies that are selected, so a second round copies
// the copy. The step goes back to 0 before the views are redrawn, so that no rubber band of the
// finished round is asked for.
void COpBoxTransform::Finished() {
  m_pDoc->SetModifiedFlag(1);
  ReadBox();
  m_boxTarget = m_box;
  DragPreview().active = 0;
  m_nStep = 0;
  m_pDoc->UpdateAllViews(nullptr);
}

// The corners have to go round the outline in order; the remainder joins the last to the first.
// The lines are XOR drawn, so drawing the same quad a second time erases it.
void COpBoxTransform::DrawQuad(CDC* dc, const CDPoint c[4]) const {
  for (int i = 0; i < 4; ++i) DrawXorLine(dc, c[i], c[(i + 1) % 4]);
}

void COpBoxTransform::DrawBox(CDC* dc, const CBBox& b) const {
  const CDPoint c[4] = {{b.minx, b.miny}, {b.maxx, b.miny}, {b.maxx, b.maxy}, {b.minx, b.maxy}};
  DrawQuad(dc, c);
}

namespace {
CBBox Shifted(const CBBox& b, CDPoint d) { return {b.minx + d.x, b.miny + d.y, b.maxx + d.x, b.maxy + d.y}; }
}  // namespace

// ---- base point ----

std::string COpBasePointCopy::GetShortPrompt() const {
  if (m_nStep != 1) return "基準点を指定";
  return IsMove() ? "移動先点を指定" : "コピー先点を指定";
}

// Having nothing to draw still counts as success. The rubber band exists only at step 1, once a
// base point is known.
int COpBasePointCopy::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 1 || !OnRasterDisplay(context)) return 1;
  const CBBox moved = Shifted(m_box, m_ptTarget - m_ptBase);
  DrawBox(context->m_dc, moved);
  DrawDragPreview(*this, context, MinCorner(m_box), MinCorner(moved), 1.0, 1.0, 0.0);
  return 1;
}

int COpBasePointCopy::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  if (m_nStep == 0) {
    // The selection may have changed since Start or since the last round, so its extent is taken
    // afresh at the base point.
    if (!ReadBox()) return 0;
    m_ptBase = m_ptTarget = snap;
    m_boxTarget = m_box;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_ptTarget = snap;
  Constrain(flags, m_ptBase, &m_ptTarget, false);
  SetBasePoint(m_ptTarget);
  m_boxTarget = Shifted(m_box, m_ptTarget - m_ptBase);
  // The base point itself is not passed as the shift, only its effect on the box. With box corner
  // (10,20), base (15,25) and target (40,25) the shift is (25,0), and the corner goes from (10,20)
  // to (35,20).
  MoveScaleRotateSelection(m_pDoc, MinCorner(m_box), MinCorner(m_boxTarget), m_ptTarget, 0.0, 1.0, 1.0,
                           IsMove() ? 1 : 0);
  Finished();
  return 1;
}

int COpBasePointCopy::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 1) return 0;
  m_ptTarget = snap;
  Constrain(flags, m_ptBase, &m_ptTarget, true);
  return 1;
}

int COpBasePointCopy::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  // An empty line confirms the target the mouse or the arrow keys gave.
  if (status == kInputEmpty && m_nStep == 1) return OnPoint(0, qui::CPoint(0, 0), m_ptTarget, m_ptTarget);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  // A typed point takes the same way as a click, with no flags, so keys held at that moment do not
  // alter it.
  return OnPoint(0, qui::CPoint(0, 0), p, p);
}

// Moves the target by one screen pixel at the present zoom, so the step in millimetres gets
// smaller as the view is enlarged. Ids 33020 to 33023 are left, right, up and down.
int COpBasePointCopy::OnArrowKey(unsigned id) {
  if (!m_pDoc || !m_pView || id < 33020 || id > 33023) return 0;
  const double pixel = m_pView->PixelsToWorld(1);
  const CDPoint offset = id == 33020   ? CDPoint(-pixel, 0.0)
                         : id == 33021 ? CDPoint(pixel, 0.0)
                         : id == 33022 ? CDPoint(0.0, -pixel)
                                       : CDPoint(0.0, pixel);
  // The XOR rubber band has to be erased while the old target is still stored, and each way out
  // after this has to show it again.
  HideFeedback();
  if (m_nStep == 0) {
    if (!ReadBox()) {
      ShowFeedback();
      return 0;
    }
    m_nStep = 1;
    // The first key press only picks the lower left corner of the box as base and target. The
    // shift begins with the second press, so three presses to the right move by two pixels.
    m_ptBase = m_ptTarget = CDPoint(m_box.minx, m_box.maxy);
  } else {
    m_ptTarget = m_ptTarget + offset;
  }
  PutCursorOn(*this, m_ptTarget);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

// ---- two-point scale ----

std::string COpScale2Point::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "基準点２を指定";
    case 2: return IsMove() ? "移動先点１を指定" : "コピー先点１を指定";
    case 3: return IsMove() ? "移動先点２を指定" : "コピー先点２を指定";
    default: return "基準点１を指定";
  }
}

// Derives scale, angle and outline from the two pairs of points. From (10,10)-(20,10) to
// (50,50)-(50,70) the scale is 20 / 10 = 2, and a box edge at x = 5 goes to 50 + (5 - 10) * 2 =
// 40. The scaled box is then turned about the first target point, which is where the first source
// point lands. Coinciding source points give scale 1 instead of a division by zero.
void COpScale2Point::Compute() {
  const double source = Distance(m_ptSrc1, m_ptSrc2);
  m_dScale = source > 0 ? Distance(m_ptDst1, m_ptDst2) / source : 1.0;
  m_boxTarget =
      CBBox(m_ptDst1.x + (m_box.minx - m_ptSrc1.x) * m_dScale, m_ptDst1.y + (m_box.miny - m_ptSrc1.y) * m_dScale,
            m_ptDst1.x + (m_box.maxx - m_ptSrc1.x) * m_dScale, m_ptDst1.y + (m_box.maxy - m_ptSrc1.y) * m_dScale);
  m_dAngle = LineAngle(m_ptSrc1, m_ptSrc2) - LineAngle(m_ptDst1, m_ptDst2);
  const double c = std::cos(m_dAngle), s = std::sin(m_dAngle);
  const CBBox& b = m_boxTarget;
  const CDPoint corners[4] = {{b.minx, b.miny}, {b.maxx, b.miny}, {b.maxx, b.maxy}, {b.minx, b.maxy}};
  for (int i = 0; i < 4; ++i) m_ptQuad[i] = RotateAboutPoint(corners[i], m_ptDst1, c, s);
}

int COpScale2Point::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  CDC* dc = context->m_dc;
  DrawBox(dc, m_box);
  if (m_nStep == 1) DrawXorLine(dc, m_ptSrc1, m_ptCur);
  if (m_nStep >= 2) DrawXorLine(dc, m_ptSrc1, m_ptSrc2);
  if (m_nStep == 3) {
    DrawXorLine(dc, m_ptDst1, m_ptCur);
    DrawQuad(dc, m_ptQuad);
    // Corner 0 of the quad is the image of the box's minimum corner, so both anchors mean the same
    // corner. The drag image takes the angle with the opposite sign to the commit.
    DrawDragPreview(*this, context, MinCorner(m_box), m_ptQuad[0], m_dScale, m_dScale, -m_dAngle);
  }
  return 1;
}

int COpScale2Point::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  CDPoint p = snap;
  switch (m_nStep) {
    case 0:
      if (!ReadBox()) return 0;
      m_boxTarget = m_box;
      m_ptSrc1 = m_ptSrc2 = m_ptCur = p;
      break;
    case 1:
      Constrain(flags, m_ptSrc1, &p, false);
      if (PointsIdentical(p, m_ptSrc1)) return 0;  // no distance to scale by
      m_ptSrc2 = p;
      break;
    // The first target point is free, so no constraint is applied; the second is constrained
    // relative to it.
    case 2: m_ptDst1 = m_ptDst2 = m_ptCur = p; break;
    default:
      Constrain(flags, m_ptDst1, &p, false);
      if (PointsIdentical(p, m_ptDst1)) return 0;  // a scale of 0 would collapse the selection
      m_ptDst2 = p;
      Compute();
      SetBasePoint(p);
      // The first source point goes to the first target point, which is also the centre of scale
      // and turn. That puts the second source point on the second target point.
      MoveScaleRotateSelection(m_pDoc, m_ptSrc1, m_ptDst1, m_ptDst1, m_dAngle, m_dScale, m_dScale, IsMove() ? 1 : 0);
      Finished();
      return 1;
  }
  SetBasePoint(p);
  ++m_nStep;
  // The feedback of step 3 draws m_ptQuad, so the quad is computed before it is first shown and
  // not left over from an earlier round.
  if (m_nStep == 3) Compute();
  return 1;
}

int COpScale2Point::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (--m_nStep == 0 && m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

int COpScale2Point::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_ptCur = snap;
  if (m_nStep == 1) Constrain(flags, m_ptSrc1, &m_ptCur, true);
  if (m_nStep == 3) {
    Constrain(flags, m_ptDst1, &m_ptCur, true);
    // While the mouse is on the first target point the last usable target is kept, as in OnPoint,
    // where such a point is refused.
    if (PointsDiffer(m_ptCur, m_ptDst1)) {
      m_ptDst2 = m_ptCur;
      Compute();
    }
  }
  return 1;
}

int COpScale2Point::OnEnterInput() { return EnterTypedPoint(this); }

// ---- two-point alignment ----

std::string COpAlign2Point::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "基準2点目を指定";
    case 2: return IsMove() ? "移動先点を指定" : "コピー先点を指定";
    case 3: return "角度点を指定";
    default: return "基準1点目を指定";
  }
}

// Draws the endless line through p across the page. Where it misses the page, nothing is drawn.
void COpAlign2Point::DrawAxis(CDC* dc, CDPoint p, CDPoint d) const {
  int w = 0, h = 0;
  m_pDoc->GetPageSize(&w, &h);
  CDPoint ends[2];
  if (ClipLineToArea(w, h, p, NormalizeDirection(d), ends)) DrawXorLine(dc, ends[0], ends[1]);
}

int COpAlign2Point::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context) || !m_pDoc) return 1;
  CDC* dc = context->m_dc;
  const CDPoint shift = m_ptDst1 - m_ptRef1;
  if (m_nStep == 1) {
    if (PointsDiffer(m_ptRef1, m_ptRef2)) DrawAxis(dc, m_ptRef1, UnitVector(m_ptRef1, m_ptRef2));
    DrawBox(dc, m_box);
  } else if (m_nStep == 2) {
    // No test for equal points is needed, since OnPoint refuses a second reference point that
    // matches the first.
    DrawAxis(dc, m_ptDst1, UnitVector(m_ptRef1, m_ptRef2));
    const CBBox moved = Shifted(m_box, shift);
    DrawBox(dc, moved);
    DrawDragPreview(*this, context, MinCorner(m_box), MinCorner(moved), 1.0, 1.0, 0.0);
  } else {
    const double g = LineAngle(m_ptDst1, m_ptDst2) - LineAngle(m_ptRef1, m_ptRef2);
    if (PointsDiffer(m_ptDst1, m_ptDst2)) DrawAxis(dc, m_ptDst1, UnitVector(m_ptDst1, m_ptDst2));
    const CBBox b = Shifted(m_box, shift);
    CDPoint c[4] = {{b.minx, b.miny}, {b.maxx, b.miny}, {b.maxx, b.maxy}, {b.minx, b.maxy}};
    // The box is shifted first and then turned about the target point, the same centre the commit
    // uses. Corner 0 remains the image of the minimum corner for the drag image below.
    for (CDPoint& corner : c) corner = m_ptDst1 + RotateVector(corner - m_ptDst1, g);
    DrawQuad(dc, c);
    DrawDragPreview(*this, context, MinCorner(m_box), c[0], 1.0, 1.0, g);
  }
  return 1;
}

int COpAlign2Point::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  CDPoint p = snap;
  switch (m_nStep) {
    case 0:
      if (!ReadBox()) return 0;
      m_ptRef1 = m_ptRef2 = p;
      m_boxTarget = m_box;
      break;
    case 1:
      Constrain(flags, m_ptRef1, &p, false);
      if (PointsIdentical(p, m_ptRef1)) return 0;  // no reference direction
      // The target starts at the second reference point, so the feedback of step 2 has a valid
      // place to draw before the mouse moves.
      m_ptRef2 = m_ptDst1 = p;
      break;
    case 2:
      Constrain(flags, m_ptRef2, &p, false);
      m_ptDst1 = m_ptDst2 = p;
      break;
    default: {
      DragPreview().active = 0;
      Constrain(flags, m_ptDst1, &p, false);
      if (PointsIdentical(p, m_ptDst1)) return 0;  // no target direction
      m_ptDst2 = p;
      SetBasePoint(p);
      m_boxTarget = Shifted(m_box, m_ptDst1 - m_ptRef1);
      // Both angles are measured anticlockwise on the screen. With the reference pointing right
      // (0) and the target straight up (pi/2) the selection makes a quarter turn anticlockwise.
      // Lengths play no part, as the scale is fixed at 1.
      const double angle = ScreenAngle(m_ptDst1, m_ptDst2) - ScreenAngle(m_ptRef1, m_ptRef2);
      MoveScaleRotateSelection(m_pDoc, MinCorner(m_box), MinCorner(m_boxTarget), m_ptDst1, angle, 1.0, 1.0,
                               IsMove() ? 1 : 0);
      Finished();
      // Finished only switches the drag image off, so the turn has to be cleared here before the
      // next round.
      DragPreview().angle = 0;
      DragPreview().scaleX = 1.0;
      return 1;
    }
  }
  SetBasePoint(p);
  ++m_nStep;
  return 1;
}

int COpAlign2Point::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  CDPoint p = snap;
  switch (m_nStep) {
    case 1:
      Constrain(flags, m_ptRef1, &p, true);
      m_ptRef2 = p;
      break;
    case 2:
      Constrain(flags, m_ptRef2, &p, true);
      m_ptDst1 = p;
      break;
    case 3:
      Constrain(flags, m_ptDst1, &p, true);
      m_ptDst2 = p;
      break;
    default: return 0;
  }
  return 1;
}

int COpAlign2Point::OnEnterInput() { return EnterTypedPoint(this); }

// ---- mirror ----

std::string COpMirror::GetName() const {
  switch (GetID()) {
    case 33354: return "水平対称コピー";
    case 33355: return "垂直対称コピー";
    case 33356: return "２点対称コピー";
    case 33365: return "水平対称移動";
    case 33366: return "垂直対称移動";
    default: return "２点対称移動";
  }
}

std::string COpMirror::GetShortPrompt() const {
  if (!TwoPoint()) return "対称基準点を指定";
  return m_nStep == 0 ? "軸点１を指定" : "軸点２を指定";
}

std::string COpMirror::GetPrompt() const {
  if (!TwoPoint()) return "対称基準点を指定してください。";
  return m_nStep == 0 ? "対称移動軸(１点目)を指定してください。" : "対称移動軸(２点目)を指定してください。";
}

// Guide lines are taken out of the selection first, so the mirror works on the other selected
// figures.
int COpMirror::Start(CImgPDoc* doc, unsigned id) {
  if (doc && doc->m_selection.m_total > 0) {
    doc->m_figures.DeselectGuideLines(&doc->m_selection);
    doc->UpdateAllViews(nullptr);
  }
  return VCKOperate::Start(doc, id);
}

// Gives the unit direction of the axis: fixed for the horizontal and vertical forms, from the two
// points otherwise. It returns false while the two points coincide, since they set no direction.
bool COpMirror::Direction(CDPoint* d) const {
  if (GetID() == 33354 || GetID() == 33365) {
    *d = {1, 0};
  } else if (GetID() == 33355 || GetID() == 33366) {
    *d = {0, 1};
  } else {
    if (PointsIdentical(m_ptAxis1, m_ptAxis2)) return false;
    *d = UnitVector(m_ptAxis1, m_ptAxis2);
  }
  return true;
}

int COpMirror::OnDrawFeedback(CDrawContext* context) {
  // The one-point forms show their axis before any click, while the two-point form has none until
  // its first point is set.
  if (!m_pDoc || !OnRasterDisplay(context) || (TwoPoint() && m_nStep == 0)) return 1;
  CDPoint d;
  if (!Direction(&d)) return 1;
  int w = 0, h = 0;
  m_pDoc->GetPageSize(&w, &h);
  CDPoint ends[2];
  if (ClipLineToArea(w, h, m_ptAxis1, NormalizeDirection(d), ends)) DrawXorLine(context->m_dc, ends[0], ends[1]);
  CBBox b;
  if (TwoPoint() && m_pDoc->GetSelectionExtent(&b, m_pDoc->m_currentLayer)) {
    CDPoint c[4] = {{b.minx, b.miny}, {b.minx, b.maxy}, {b.maxx, b.maxy}, {b.maxx, b.miny}};
    for (int i = 0; i < 4; ++i) DrawXorLine(context->m_dc, c[i], c[(i + 1) % 4]);
    // The corners are mirrored in place, so the source outline has to be drawn before this. As in
    // MirrorSelection, the sine is passed before the cosine.
    MirrorPointsAboutAxis(4, c, m_ptAxis1, d.y, d.x);
    for (int i = 0; i < 4; ++i) DrawXorLine(context->m_dc, c[i], c[(i + 1) % 4]);
  }
  return 1;
}

int COpMirror::Mirror() {
  CDPoint d;
  if (!Direction(&d)) return 0;
  return MirrorSelection(m_pDoc, m_ptAxis1, d.x, d.y, IsMove() ? 1 : 0);
}

int COpMirror::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  SetBasePoint(snap);
  if (!TwoPoint()) {
    m_ptAxis1 = snap;
    if (Mirror()) m_nStep = 0;
    return 1;
  }
  if (m_nStep == 0) {
    m_ptAxis1 = m_ptAxis2 = snap;
    m_nStep = 1;
    return 1;
  }
  m_ptAxis2 = snap;
  ConstrainAngle(flags, m_ptAxis1, &m_ptAxis2, false);
  // If the mirror fails, for instance because both axis points coincide, the command stays at step
  // 1 and waits for another second point.
  if (Mirror()) m_nStep = 0;
  return 1;
}

// Lets the axis of the one-point forms follow the mouse. The old line is erased before the axis
// point changes, because XOR lines only vanish when drawn again in the same place.
int COpMirror::OnHover(unsigned, qui::CPoint, CImgPView*) {
  if (TwoPoint()) return 0;
  HideFeedback();
  m_ptAxis1 = m_ptCursor;
  ShowFeedback();
  return 1;
}

int COpMirror::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!TwoPoint() || m_nStep != 1) return 0;
  m_ptAxis2 = snap;
  ConstrainAngle(flags, m_ptAxis1, &m_ptAxis2, true);
  return 1;
}

int COpMirror::OnEnterInput() { return EnterTypedPoint(this); }

// ---- factor ----

bool CDlgScaleFactor::OnInitDialog() {
  SetDialogNumber(this, kCtrlFactorX, m_x);
  SetDialogNumber(this, kCtrlFactorY, m_y);
  // With a single factor the first box stands for both directions, so it is relabelled and the
  // second is switched off.
  if (!m_separate) {
    SetDialogLabel(this, kCtrlFactorXLabel, "XY方向");
    for (unsigned id : {kCtrlFactorYLabel, kCtrlFactorY, kCtrlFactorYUnit})
      if (QWidget* w = GetDlgItem(id)) w->setEnabled(false);
  }
  return true;
}

// Both numbers are read before either is stored, so a refused entry leaves the earlier values in
// place, and the dialog stays open because the base OnOK is not reached.
void CDlgScaleFactor::OnOK() {
  double x = 0, y = 0;
  if (!ReadDialogNumber(this, kCtrlFactorX, 0.0001, 1000000, false, &x)) return;
  if (m_separate && !ReadDialogNumber(this, kCtrlFactorY, 0.0001, 1000000, false, &y)) return;
  m_x = x;
  m_y = m_separate ? y : x;
  SetDialogNumber(this, kCtrlFactorY, m_y);
  qui::CDialog::OnOK();
}

COpScaleFactor::~COpScaleFactor() = default;

std::string COpScaleFactor::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return IsMove() ? "移動先点を指定" : "コピー先点を指定";
    case 2: return "倍率を入力";
    default: return "基準点を指定";
  }
}

// The scaled box, shifted by the way from the base point to the current target.
CBBox COpScaleFactor::Moved() const { return Shifted(m_boxTarget, m_ptCur - m_ptBase); }

int COpScaleFactor::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 1 || !OnRasterDisplay(context)) return 1;
  const CBBox moved = Moved();
  DrawBox(context->m_dc, moved);
  DrawDragPreview(*this, context, MinCorner(m_box), MinCorner(moved), m_dScaleX, m_dScaleY, 0.0);
  return 1;
}

int COpScaleFactor::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  CDPoint p = snap;
  if (m_nStep == 0) {
    if (!ReadBox()) return 0;
    m_ptCur = m_ptBase = p;
    SetBasePoint(p);
    // The steps run 0, 2, 1: step 2 lasts only while the dialog is open, so that the prompt asks
    // for the factor, and step 1 then takes the target point.
    m_nStep = 2;
    UpdatePrompts(1);
    CDlgScaleFactor dialog;
    // Figures are scaled by one factor, so separate X and Y factors are offered only for raster
    // selections.
    dialog.m_separate = m_pDoc->m_selectionMode == 1 ? 0 : 1;
    m_bBusy = 1;
    const bool ok = dialog.DoModal(nullptr) == 1;
    m_bBusy = 0;
    if (!ok) {
      // Cancelling the dialog drops the base point too, and the next click sets a new one.
      m_nStep = 0;
      return 1;
    }
    m_dScaleX = dialog.m_x / 100;
    m_dScaleY = dialog.m_y / 100;
    // The dialog gives percent. The box is scaled about the base point, which keeps its place:
    // with base x = 10, left edge 4 and 200 percent the new edge is 10 + (4 - 10) * 2 = -2.
    m_boxTarget =
        CBBox(m_ptBase.x + (m_box.minx - m_ptBase.x) * m_dScaleX, m_ptBase.y + (m_box.miny - m_ptBase.y) * m_dScaleY,
              m_ptBase.x + (m_box.maxx - m_ptBase.x) * m_dScaleX, m_ptBase.y + (m_box.maxy - m_ptBase.y) * m_dScaleY);
    m_nStep = 1;
    return 1;
  }
  // A point that arrives while the dialog is open (step 2) is refused.
  if (m_nStep != 1) return 0;
  Constrain(flags, m_ptBase, &p, false);
  m_ptCur = m_ptTarget = p;
  SetBasePoint(p);
  const CBBox moved = Moved();
  // The shift runs from the corner of the unscaled box to the corner of the scaled and moved one,
  // so it already contains the effect of scaling about the base point.
  MoveScaleRotateSelection(m_pDoc, MinCorner(m_box), MinCorner(moved), m_ptTarget, 0.0, m_dScaleX, m_dScaleY,
                           IsMove() ? 1 : 0);
  Finished();
  return 1;
}

// Goes straight back to the base point, because the factor belongs to it and is asked for again
// with the next one.
int COpScaleFactor::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

int COpScaleFactor::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 1) return 0;
  m_ptCur = snap;
  Constrain(flags, m_ptBase, &m_ptCur, true);
  return 1;
}

int COpScaleFactor::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
