// The selection commands: by object (a pick or a window, 33451/33457), by a crossing
// line (33453) and by rectangle (33458, 33459, 33462 texts in a rectangle, 33463 texts on
// a line), by a raster line, arc or circle (33454, 33455, 33456) and by polygon (33460,
// 33461). In vector mode they select figures of the figure list; in raster mode the
// current layer's pixels, optionally vectorised at once.
#pragma once

#include <vector>

#include "app/operate.h"

namespace quillarc {

class CRasterLayer;

class COpSelectBase : public VCKOperate {
 public:
  int GetPointKind() override { return 1; }
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  // A point typed in the command-line bar, taken as a click without key flags.
  int OnEnterInput() override;

 protected:
  // Whether a raster selection removes: the document's removal flag, inverted by the
  // given key; a typed point never removes.
  int RemoveFlag(unsigned flags, unsigned invertKey) const;
  // The current raster layer when it holds an image, else null.
  CRasterLayer* RasterLayer() const;
  CDPoint ToPixels(CDPoint world) const;
  // After a raster selection that added: the selection becomes figures when the
  // document vectorises on selection.
  void VectorizeSelection(int remove);
  // Clears the figure selection first unless Shift adds or Ctrl toggles; the toggle flag.
  int ApplyVectorModifiers(unsigned flags);
  void Refresh();

  CDPoint m_start;
  CDPoint m_end;
  bool typed_ = false;  // the point being handled was typed
};

// A press starts a window or pick, the release (or a second press) ends it.
class COpSelectObject : public COpSelectBase {
 public:
  std::string GetName() const override { return "オブジェクト選択"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "2点目指定" : "1点目指定"; }
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnEnterInput() override;

 protected:
  // The end of the gesture at the client point: a window (a line) when the pointer moved
  // more than half of 8 view pixels, else a pick.
  void Release(unsigned flags, qui::CPoint client);
  bool IsWindow();
  // The figures inside the window; the raster objects crossing it.
  virtual void SelectFigures(int toggle);
  virtual void SelectRaster(CRasterLayer* layer, qui::CPoint client, int remove);
};

class COpSelectCross : public COpSelectObject {
 public:
  std::string GetName() const override { return "クロス選択"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "終点を指定" : "始点を指定"; }
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;

 protected:
  // The figures and raster the line meets.
  void SelectFigures(int toggle) override;
  void SelectRaster(CRasterLayer* layer, qui::CPoint client, int remove) override;
};

class COpSelectRect : public COpSelectBase {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
};

// The raster inside a polygon given vertex by vertex (33460; 33461 only the objects
// wholly inside): Shift, a click on the first vertex or an edge across an earlier one
// closes it.
class COpSelectPolygon : public COpSelectBase {
 public:
  std::string GetName() const override { return "多辺形内選択"; }
  std::string GetShortPrompt() const override { return m_nStep == 0 ? "始点を指定" : "点を指定"; }
  std::string GetPrompt() const override {
    return m_nStep == 0 ? "始点を指定してください。" : "点を指定してください。";
  }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  void OnComplete(unsigned flags) override;

 private:
  // The new edge crossing an earlier one closes the polygon there; true when it did.
  bool CloseAtCrossing(unsigned flags);
  void Select(const std::vector<CDPoint>& polygon, unsigned flags);
  CDPoint m_prev;
  CDPoint m_cur;
  std::vector<CDPoint> m_vertices;
};

// A raster line, arc or circle taken as one entity: the engine follows the stroke near
// the shape the clicks give. Shift inverts the document's removal flag, except while
// selections are vectorised at once; typed points always add.
class COpSelectShape : public COpSelectBase {
 protected:
  // The remove flag for the click's key flags.
  int RemoveFlag(unsigned flags) const;
  // Rule of all three: vectorise what the engine found, then refresh.
  void Finish(bool found, int remove);
};

// Shapes given by two clicks; a second click on the first selects nothing.
class COpSelectTwoPoint : public COpSelectShape {
 public:
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;

 protected:
  // The engine's pick of the shape from m_start to m_end; true when it found one.
  virtual bool Pick(CRasterLayer* layer, int remove) = 0;
};

// Two clicks give the line; Ctrl turns the end by the angle step while dragging.
class COpSelectLine : public COpSelectTwoPoint {
 public:
  std::string GetName() const override { return "直線選択"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "終点を指定" : "始点を指定"; }
  std::string GetPrompt() const override {
    return m_nStep == 1 ? "終点を指定して下さい。" : "始点を指定してください。";
  }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;

 protected:
  bool Pick(CRasterLayer* layer, int remove) override;
};

// The arc's start, its end, then a point on it.
class COpSelectArc : public COpSelectShape {
 public:
  std::string GetName() const override { return "円弧選択"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;

 private:
  CDPoint m_centre;
  double m_radius = 0.0;
  CDPoint m_third;
};

// Two clicks on the circumference, the ends of a diameter.
class COpSelectCircle : public COpSelectTwoPoint {
 public:
  std::string GetName() const override { return "円選択"; }
  std::string GetShortPrompt() const override { return "円周上の点を指定"; }
  std::string GetPrompt() const override { return "円周上の点を指定してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;

 protected:
  bool Pick(CRasterLayer* layer, int remove) override;
};

}  // namespace quillarc
