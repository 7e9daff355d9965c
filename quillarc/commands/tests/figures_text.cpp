/*
 * Turns the document's figures into one string each, in drawing order, so that a test can compare
 * a whole drawing with a list of literals. Coordinates are printed as stored, with two decimals,
 * and LineText gives tests the same wording for the lines they expect.
 */
#include <cmath>
#include <cstdio>

#include "command_fixture.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"

namespace quillarc::testing {

namespace {

std::string Num(double v) {
  char buffer[32];
  // Adding 0.0 turns a negative zero into a plain one: -0.001 rounds to -0.0 and would otherwise
  // print as "-0.00".
  std::snprintf(buffer, sizeof buffer, "%.2f", std::round(v * 100) / 100 + 0.0);
  return buffer;
}

std::string Pt(CDPoint p) { return "(" + Num(p.x) + "," + Num(p.y) + ")"; }

}  // namespace

std::string CommandTest::LineText(CDPoint a, CDPoint b) { return "line " + Pt(a) + Pt(b); }

std::vector<std::string> CommandTest::Figures() const {
  std::vector<std::string> out;
  for (int i = 0; i < doc_->m_figures.GetCount(); ++i) {
    const CFigure* f = doc_->m_figures.GetAt(i);
    // The casts below are unchecked, so each type constant must be paired with its own class.
    switch (f->GetType()) {
      case kFigLine: {
        const auto* line = static_cast<const CFigLine*>(f);
        out.push_back(LineText(line->m_start, line->m_end));
        break;
      }
      case kFigCircle: {
        const auto* c = static_cast<const CFigCirc*>(f);
        out.push_back("circle " + Pt(c->m_centre) + " r" + Num(c->m_radius));
        break;
      }
      case kFigArc: {
        const auto* a = static_cast<const CFigArc*>(f);
        out.push_back("arc " + Pt(a->m_centre) + " r" + Num(a->m_radius) + " " + Pt(a->m_start) + Pt(a->m_end));
        break;
      }
      case kFigOval: {
        const auto* e = static_cast<const CFigOval*>(f);
        // The rotation is in radians: an axis pointing straight up the page prints as rot4.71.
        out.push_back("ellipse " + Pt(e->m_centre) + " a" + Num(e->m_a) + " b" + Num(e->m_b) + " rot" +
                      Num(e->m_rotation));
        break;
      }
      case kFigEArc: {
        const auto* e = static_cast<const CFigEArc*>(f);
        out.push_back("earc " + Pt(e->m_centre) + " a" + Num(e->m_a) + " b" + Num(e->m_b) + " rot" +
                      Num(e->m_rotation) + " " + Pt(e->m_start) + Pt(e->m_end));
        break;
      }
      case kFigPoly: {
        const auto* p = static_cast<const CFigPoly*>(f);
        std::string s = p->IsOpen() ? "polyline " : "polygon ";
        for (const CDPoint& v : p->m_vertices) s += Pt(v);
        out.push_back(s);
        break;
      }
      case kFigGuide: {
        const auto* g = static_cast<const CFigGuide*>(f);
        out.push_back("guide " + Pt(g->m_p1) + Pt(g->m_p2));
        break;
      }
      // Other kinds still yield an entry, which keeps string indices equal to figure indices.
      default: out.push_back("type " + std::to_string(f->GetType())); break;
    }
  }
  return out;
}

}  // namespace quillarc::testing
