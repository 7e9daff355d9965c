// The editing commands' fixture: figures placed straight into the drawing and points
// typed exactly as world points.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "figures/figpoly.h"

namespace quillarc::testing {

inline constexpr unsigned kUndo = 57643, kRedo = 57644;

class EditTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
  }
  void AddLine(CDPoint a, CDPoint b) {
    auto* line = new CFigLine;
    line->m_start = a;
    line->m_end = b;
    doc_->m_figures.AddFigure(line);
  }
  void AddArc(CDPoint centre, double r, CDPoint start, CDPoint end) {
    auto* arc = new CFigArc;
    arc->m_centre = centre;
    arc->m_radius = r;
    arc->m_start = start;
    arc->m_end = end;
    doc_->m_figures.AddFigure(arc);
  }
  void AddCircle(CDPoint centre, double r) {
    auto* c = new CFigCirc;
    c->m_centre = centre;
    c->m_radius = r;
    doc_->m_figures.AddFigure(c);
  }
  void AddOval(CDPoint centre, double a, double b) {
    auto* e = new CFigOval;
    e->m_centre = centre;
    e->m_a = a;
    e->m_b = b;
    doc_->m_figures.AddFigure(e);
  }
  void AddPoly(std::vector<CDPoint> vertices, bool open) {
    auto* p = new CFigPoly;
    p->m_vertices = std::move(vertices);
    p->SetOpen(open ? 1 : 0);
    doc_->m_figures.AddFigure(p);
  }
  // A world point typed into the bar (absolute input counts y up from the bottom).
  void TypePoint(CDPoint p) { Type(std::to_string(p.x) + "," + std::to_string(height_ - p.y)); }
  double height_ = 0;
};

}  // namespace quillarc::testing
