/*
 * Runs one image through the CAD or MAP converter and turns the resulting figures into plain Prim
 * records, which can then be written out as a minimal DXF. Convert sets up the figure services,
 * settings and conversion context first, because the result callback takes no list of its own: the
 * figures end up in the list the context points to. After the run it undoes the context and
 * services, reading the figures in between. WriteDxf depends on none of that state and needs only
 * the Prims.
 */
#include "r2vpage.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "benchhost.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "recognition/conversion.h"

namespace r2vpage {

namespace {

// Brings the angle into 0 up to but not including 360: -pi/2 gives -90, then 270.
double Degrees(double radians) {
  double d = radians * 180 / std::numbers::pi;
  while (d < 0) d += 360;
  while (d >= 360) d -= 360;
  return d;
}

}  // namespace

// Appends to out without clearing it, and does so before the status is tested, so out can gain
// entries even when the result is false.
bool Convert(rastImage image, const Options& options, std::vector<Prim>* out) {
  benchhost::BenchServices services;
  quillarc::SetFigureServices(&services);
  quillarc::ConversionSettings settings;
  settings.mode = options.map ? R2vMode::kMap : R2vMode::kCad;
  settings.promoteAlignments = options.promote;
  settings.smoothing = static_cast<int>(options.smoothing);
  quillarc::SetConversionSettings(settings);
  quillarc::CFigGroup list;
  quillarc::ConversionContext& context = quillarc::GetConversionContext();
  quillarc::SetConversionDivisors(image);
  context.targetList = &list;
  int status;
  if (options.map) {
    double widths[16] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.0};
    status = rastMapConvert(image, 5.0, widths, options.smoothing, 1, 1, 1, 0.0, 'M', quillarc::OnR2vResult);
  } else {
    R2vCadParams params;
    params.promoteAlignments = options.promote;
    params.spatialGap = options.promote ? 50 : 0;
    params.resultCallback = quillarc::OnR2vResult;
    gPoint axes[5] = {};  // the batch converter's rectify pairs: the page's level, no grid
    gPgon rectify{};
    rectify.vertCount = 5;
    rectify.reserved = 1;
    rectify.vertices = axes;
    if (options.rectify != 0) params.rectifyInfo = &rectify;
    status = rastCadConvert(image, params);
  }
  // The context holds a pointer to the local list, so it is reset before that list goes out of
  // scope.
  context = quillarc::ConversionContext{};
  // Pixel rows to millimetres: 3000 rows at 300 DPI give 254 mm, so a figure point at y = 54 comes
  // out at 200.
  const double height = rastGetImageHeight(image) * 25.4 / rastGetImageRowDPI(image);
  auto page = [height](const quillarc::CDPoint& p) { return Pt{p.x, height - p.y}; };
  for (int i = 0; i < list.GetCount(); ++i) {
    quillarc::CFigure* fig = list.GetAt(i);
    Prim p;
    if (auto* l = dynamic_cast<quillarc::CFigLine*>(fig)) {
      p.kind = 'L';
      p.a = page(l->m_start);
      p.b = page(l->m_end);
      p.width = l->m_recWidth;
    } else if (auto* a = dynamic_cast<quillarc::CFigArc*>(fig)) {
      p.kind = 'A';
      p.centre = page(a->m_centre);
      p.radius = a->m_radius;
      quillarc::CDPoint s = a->m_start, e = a->m_end;
      // Prim arcs run anticlockwise from start to end, so arcs of direction 1 have their ends
      // exchanged.
      if (a->m_direction == 1) std::swap(s, e);
      p.start = Degrees(quillarc::AngleOnPage(a->m_centre, s));
      p.end = Degrees(quillarc::AngleOnPage(a->m_centre, e));
      p.width = a->m_recWidth;
    } else if (auto* c = dynamic_cast<quillarc::CFigCirc*>(fig)) {
      p.kind = 'C';
      p.centre = page(c->m_centre);
      p.radius = c->m_radius;
      p.width = c->m_recWidth;
    } else if (auto* poly = dynamic_cast<quillarc::CFigPoly*>(fig)) {
      p.kind = 'P';
      for (const auto& v : poly->m_vertices) p.points.push_back(page(v));
      p.width = poly->m_recWidth;
    } else {
      // Figures of other kinds are dropped without affecting the result.
      continue;
    }
    out->push_back(p);
  }
  // The list is emptied while the services are still installed; their pointer is then cleared
  // because services is a local.
  list.SetCount(0);
  quillarc::SetFigureServices(nullptr);
  return status == 0;
}

// Line widths are not written, and everything goes on layer 0.
bool WriteDxf(const std::string& path, const std::vector<Prim>& prims) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "0\nSECTION\n2\nENTITIES\n");
  for (const Prim& p : prims) {
    switch (p.kind) {
      case 'L':
        std::fprintf(f, "0\nLINE\n8\n0\n10\n%.6f\n20\n%.6f\n11\n%.6f\n21\n%.6f\n", p.a.x, p.a.y, p.b.x, p.b.y);
        break;
      case 'A':
        std::fprintf(f, "0\nARC\n8\n0\n10\n%.6f\n20\n%.6f\n40\n%.6f\n50\n%.6f\n51\n%.6f\n", p.centre.x, p.centre.y,
                     p.radius, p.start, p.end);
        break;
      case 'C':
        std::fprintf(f, "0\nCIRCLE\n8\n0\n10\n%.6f\n20\n%.6f\n40\n%.6f\n", p.centre.x, p.centre.y, p.radius);
        break;
      default:
        // Group 66 announces the vertices that follow, up to SEQEND; 70 with 0 leaves the polyline
        // open.
        std::fprintf(f, "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n");
        for (const Pt& v : p.points) std::fprintf(f, "0\nVERTEX\n8\n0\n10\n%.6f\n20\n%.6f\n", v.x, v.y);
        std::fprintf(f, "0\nSEQEND\n8\n0\n");
        break;
    }
  }
  std::fprintf(f, "0\nENDSEC\n0\nEOF\n");
  // Closing flushes buffered text, so a failure there also gives false.
  return std::fclose(f) == 0;
}

}  // namespace r2vpage
