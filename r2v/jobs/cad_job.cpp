// The CAD job driver, the job run shared with the MAP driver and the raster snap, and the
// CAD hand-out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "finish/angle_snap.h"
#include "finish/arc_chains.h"
#include "finish/ink_check.h"
#include "rastkit/tpicture.h"
#include "jobs/job_run.h"
#include "jobs/square_pixels.h"
#include "desegment/cad_desegmentation.h"
#include "database/engine_context.h"
#include "database/database_check.h"
#include "database/database_passes.h"
#include "database/integer_geometry.h"
#include "vectorise/ink_fit.h"
#include "junctions/junctions.h"
#include "desegment/locational_tree.h"
#include "objects/object_grabbing.h"
#include "finish/promotion.h"
#include "vectorise/vectoriser.h"

namespace {

// A scan's dirt speck of up to 4 pixels grows by a pixel in thresholding: a piece of ink no
// more than 5 pixels either way is noise, never a figure.
constexpr std::int16_t kNoiseMax = 5;
constexpr std::int16_t kCadMaxLineWidth = 64;

void Send(std::int32_t code) {
  if (R2vProgressCallback progress = VrContext().progress) progress(code);
}

// What junction processing and the passes left half done when the job failed.
void ReleaseWorkState() {
  VrEngineContext& c = VrContext();
  for (V_Record* j = c.junction_work.new_junctions; j != nullptr;) {
    V_Record* next = j->next;
    V_Free_record(j);
    j = next;
  }
  c.junction_work = VrJunctionWork{};
  for (V_Record* o = c.deleted_owners; o != nullptr;) {
    V_Record* next = o->next;
    V_Free_record(o);
    o = next;
  }
  c.deleted_owners = nullptr;
  Release_locational_state();
}

void ReleaseJob() {
  VrJobState& job = VrContext().job;
  VrFreeObjectList(job.waiting);
  vrFreeVrDatabase(job.building);
  vrFreeVrResults(job.results);
  job.waiting = nullptr;
  job.building = nullptr;
  job.results = nullptr;
  ReleaseWorkState();
  V_Scan_end();
  V_Set_first_object(nullptr);
  V_Set_current_object(nullptr);
}

void CadProgressRelay(double done, double total) {
  VrEngineContext& c = VrContext();
  if (total == 0 || c.progress == nullptr) return;
  const auto percent = static_cast<std::int32_t>(90 * done / total);
  if (percent == c.progress_last[0]) return;
  c.progress_last[0] = percent;
  c.progress(percent);
}

std::int32_t Width(const V_Record* r) { return static_cast<std::int32_t>(r->u.xlink.width) * 1024 / 5; }

// Kind of a record by its class byte; 0 for one withheld (class 255).
std::int32_t KindOf(const V_Record* r, std::int32_t base) {
  if (r->cls == 255) return 0;
  return r->cls == 0 ? base : base + R2V_CLASS_KIND;
}

struct PostPass {
  double orthoTolerance;
  int orthoUseWidth;
  double gridTolerance;
  int gridUseWidth;
  int composedSegments;
  int promoteAlignments;
  gPgon* rectifyInfo;
  int snapLimit;
  R2vAlignmentCallback alignment;
};

constexpr double kTwoPi = 6.283185307179586;

// The angles of an arc's start and end about its centre and its sweep from the end round to
// the start (radians, in (0, 2pi]): handed out, an arc turns anticlockwise on the page from
// its start to its end, so in the engine's y-down frame its angle falls.
struct ArcSpan {
  double start, end, sweep;
};
ArcSpan SpanOf(double cx, double cy, double sx, double sy, double ex, double ey) {
  const double start = std::atan2(sy - cy, sx - cx), end = std::atan2(ey - cy, ex - cx);
  double sweep = start - end;
  if (sweep <= 0) sweep += kTwoPi;
  return {start, end, sweep};
}

// How a path lies on the ink of the page, sampled at n + 1 points `step` pixels apart along
// it, each sample on ink when a black pixel lies within half the stroke and a pixel of it
// across the path (`at` (i, k) gives the pixel k pixels across the path at sample i, which
// lies at (i + 0.5) / n of it): the share of its length off the ink, and the stretches of
// paper it crosses of at least `min_gap` pixels.
struct InkCover {
  double off;
  int gaps;
};
template <typename At>
InkCover CoverAlong(rastImage image, int n, double step, double half, double min_gap, At at) {
  const std::int32_t w = static_cast<std::int32_t>(rastGetImageWidth(image));
  const std::int32_t h = static_cast<std::int32_t>(rastGetImageHeight(image));
  const int reach = static_cast<int>(std::ceil(half)) + 1;
  int off = 0, gaps = 0, run = 0;
  for (int i = 0; i <= n; ++i) {
    bool ink = i == n;
    for (int k = -reach; k <= reach && !ink; ++k) {
      const auto [x, y] = at(i, k);
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      ink = TPicturePixelIsBlack(image, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) == 1;
    }
    if (!ink) {
      ++off;
      ++run;
      continue;
    }
    gaps += run > 0 && run * step >= min_gap;
    run = 0;
  }
  return {static_cast<double>(off) / n, gaps};
}

// An arc from angle a0 by `sweep` (radians, y down), sampled about a pixel apart.
InkCover CoverOnInk(rastImage image, double cx, double cy, double r, double a0, double sweep, double half,
                    double min_gap = 0) {
  const int n = std::max(16, static_cast<int>(r * sweep));
  return CoverAlong(image, n, r * sweep / n, half, min_gap, [&](int i, int k) {
    const double a = a0 + sweep * (i + 0.5) / n;
    return std::pair{std::floor(cx + (r + k) * std::cos(a) + 0.5), std::floor(cy + (r + k) * std::sin(a) + 0.5)};
  });
}

// A line from (x0, y0) to (x1, y1), sampled about a pixel apart.
InkCover LineCoverOnInk(rastImage image, double x0, double y0, double x1, double y1, double half, double min_gap) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  if (length == 0) return {0, 0};
  const int n = std::max(16, static_cast<int>(length));
  const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
  return CoverAlong(image, n, length / n, half, min_gap, [&](int i, int k) {
    const double t = length * (i + 0.5) / n;
    return std::pair{std::floor(x0 + t * ux - k * uy + 0.5), std::floor(y0 + t * uy + k * ux + 0.5)};
  });
}

double OffInk(rastImage image, double cx, double cy, double r, double a0, double sweep, double half) {
  return CoverOnInk(image, cx, cy, r, a0, sweep, half).off;
}

// Arcs and circles must lie on ink along their length (a tenth of it may lie off, for noise
// and the ends' rounding). An arc over paper whose other side of the circle is on ink was
// taken the wrong way round and turns; an arc or circle whose circle a piece taken in across
// a gap pulled off its stroke is fitted to its ink again. False, the record unchanged, for any
// other arc or circle over paper (a loop closed across a gap, a circle fitted to the sides of
// a square, the dashes of a dashed circle joined across their gaps).
bool SettleOnInk(V_Record* r, rastImage image) {
  constexpr double kMostlyOff = 0.1;
  V_LinkExtended& x = r->u.xlink;
  if (x.geom.circle.r <= 0) return true;
  // The share of the arc off the ink, the way it is handed out or (other) the other way
  // round its circle. Handed out, an arc turns anticlockwise on the page from its start to
  // its end: in the engine's y-down frame its angle falls.
  auto off = [&](bool other) {
    const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0, radius = x.geom.circle.r / 1024.0;
    const double half = std::max(1.0, x.width / 10.0);
    if (V_Type(r) == V_CIRCLE || V_Type(r) == V_COMPOSED_CIRCLE) return OffInk(image, cx, cy, radius, 0, kTwoPi, half);
    const ArcSpan a = SpanOf(cx, cy, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0);
    return other ? OffInk(image, cx, cy, radius, a.start, kTwoPi - a.sweep, half)
                 : OffInk(image, cx, cy, radius, a.end, a.sweep, half);
  };
  if (off(false) <= kMostlyOff) return true;
  // Fitted again first: a nearly closed arc whose circle junction processing pulled a few
  // pixels off its stroke has a short stretch on ink the other way round, where the two
  // circles cross, and turning it there would leave that stretch of a whole circle.
  const V_LinkExtended kept = x;
  if (Refit_arc_onto_ink(image, x) && off(false) <= kMostlyOff) return true;
  x = kept;
  if (V_Type(r) == V_CIRCLE || V_Type(r) == V_COMPOSED_CIRCLE || off(true) > kMostlyOff) return false;
  std::swap(x.sx, x.ex);
  std::swap(x.sy, x.ey);
  return true;
}

// A composed arc or circle that lies over paper either way round its circle, or crosses
// paper at two places or more each at least a stroke wide, joined pieces across the paper
// between them (the dashes of a dashed circle, taken in by the gap closer; their rounded ends
// leave a tenth of the circle or less off the ink): before promotion puts it in their place,
// the composition goes and its pieces stay, as the road without the gap closer finds them,
// instead of all being withheld with it. So does a composed line that crosses paper at one
// place or more at least a stroke wide: the sides of shapes lying in a row, one line of them
// with paper wider than the stroke between each two, stay apart, while a line whose pieces
// meet across a crossing stroke's ink or a gap narrower than the stroke stays one.
void DissolveCompositionsOverPaper(rastImage image) {
  constexpr double kMostlyOff = 0.1;
  constexpr int kGaps = 2;
  std::vector<V_Record*> owners;
  V_Scan_start((1u << V_COMPOSED_LINE) | (1u << V_COMPOSED_ARC) | (1u << V_COMPOSED_CIRCLE), 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) continue;
    const V_LinkPixel& l = r->u.link;
    if (V_Type(r) == V_COMPOSED_LINE) {
      const double half = std::max(1.0, l.width / 10.0);
      if (LineCoverOnInk(image, l.sx, l.sy, l.ex, l.ey, half, 2 * half).gaps >= 1) owners.push_back(r);
      continue;
    }
    const double cx = l.geom.circle.cx, cy = l.geom.circle.cy, radius = l.geom.circle.r;
    if (radius <= 0) continue;
    const double half = std::max(1.0, l.width / 10.0);
    InkCover cover;
    if (V_Type(r) == V_COMPOSED_CIRCLE) {
      cover = CoverOnInk(image, cx, cy, radius, 0, kTwoPi, half, 2 * half);
    } else {
      const ArcSpan a = SpanOf(cx, cy, l.sx, l.sy, l.ex, l.ey);
      const InkCover one = CoverOnInk(image, cx, cy, radius, a.end, a.sweep, half, 2 * half);
      const InkCover other = CoverOnInk(image, cx, cy, radius, a.start, kTwoPi - a.sweep, half, 2 * half);
      cover = one.off <= other.off ? one : other;
    }
    if (cover.off > kMostlyOff || cover.gaps >= kGaps) owners.push_back(r);
  }
  V_Scan_end();
  DissolveCompositions(owners);
}

// The circles of the arcs before junction processing, which refits each through its joints.
std::unordered_map<const V_Record*, V_Circular> ArcCircles() {
  std::unordered_map<const V_Record*, V_Circular> circles;
  V_Scan_start((1u << V_ARC) | (1u << V_COMPOSED_ARC), 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) circles.emplace(r, r->u.xlink.geom.circle);
  }
  V_Scan_end();
  return circles;
}

// An arc whose circle junction processing refitted through joints off its ink (a rounded end,
// two arcs and the short side between them taken as one arc, whose ends the sides' junctions
// moved; the ends weigh most in the refit) is fitted to its ink again, when the ink, one round
// stroke, lies more than half the stroke off the refitted circle somewhere along the arc.
void RefitArcsPulledOffInk(const std::unordered_map<const V_Record*, V_Circular>& before, rastImage image) {
  V_Scan_start((1u << V_ARC) | (1u << V_COMPOSED_ARC), 0);
  while (V_Record* r = V_Scan_next()) {
    if (!V_Is_extended(r) || V_Is_owned(r) || r->cls == 255) continue;
    V_LinkExtended& x = r->u.xlink;
    const auto old = before.find(r);
    if (old == before.end() || (old->second.cx == x.geom.circle.cx && old->second.cy == x.geom.circle.cy &&
                                old->second.r == x.geom.circle.r)) {
      continue;
    }
    V_LinkExtended fit = x;
    if (!Refit_arc_onto_ink(image, fit)) continue;
    const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0, radius = x.geom.circle.r / 1024.0;
    const double fx = fit.geom.circle.cx / 1024.0, fy = fit.geom.circle.cy / 1024.0, fr = fit.geom.circle.r / 1024.0;
    const ArcSpan span = SpanOf(cx, cy, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0);
    double strays = 0;
    for (int i = 0; i <= 16; ++i) {
      const double a = span.end + span.sweep * i / 16;
      strays =
          std::max(strays, std::abs(std::hypot(cx + radius * std::cos(a) - fx, cy + radius * std::sin(a) - fy) - fr));
    }
    if (strays > std::max(1.0, x.width / 10.0)) x = fit;
  }
  V_Scan_end();
}

// The finishing pass: composed records promoted into the topology (or owners settled), the
// conversion to extended integers, angle and arc-centre snapping; then, when the database
// is consistent, junctions made exact after promotion (closed arcs become lines either
// way) and the composition kept or dissolved.
void CadPostPass(VrDatabase* db, const PostPass& p, rastImage image) {
  VrDatabaseBinding binding(db);
  V_Set_current_object(db->objects);
  int consistent = 1;
  if (p.promoteAlignments != 0) {
    DissolveCompositionsOverPaper(image);
    PromoteAlignments(p.alignment);
    consistent = DBG_vr_check(1);
  } else {
    Select_dominant_owners();
  }
  Convert_db_to_extended_integer();
  db->extended = 1;
  Centre_lines_on_ink(image);
  gPgon none{};
  SnapLineAngles(p.orthoTolerance, p.orthoUseWidth, p.gridTolerance, p.gridUseWidth,
                 p.rectifyInfo != nullptr ? p.rectifyInfo : &none, p.snapLimit);
  if (p.promoteAlignments == 0) {
    Fit_arcs_beside_lines(image);
    Fit_fillets_between_lines(image);
  }
  SnapArcCentres();
  if (consistent != 1) return;
  if (p.promoteAlignments != 0) {
    const auto arcs = ArcCircles();
    Process_junctions();
    Trim_line_ends_along_arcs();
    RefitArcsPulledOffInk(arcs, image);
    Centre_arcs_on_ink(image);
    Close_line_arc_joints(image);
    Join_arcs_leaving_lines_from_their_side(image);
    Fit_fillets_between_lines(image);
  } else {
    Join_arcs_leaving_lines_from_their_side(image);
    Convert_closed_arcs();
  }
  db->junctions_processed = 1;
  ComposeSegments(p.composedSegments);
}

// The shortest stretch of paper that opens a circle's ink, in pixels, for a stroke `stroke`
// pixels wide: a speck's hole up to three pixels across breaks a stroke as wide at 200 dpi
// and closes nothing, while the gaps of a dashed circle are three strokes long.
double LeastOpening(double stroke) { return stroke + 2; }

// An arc of 300 degrees or more whose opening crosses no paper longer than a speck's hole
// is a whole circle: a hole in a circle's ink, a speck or a crossing stroke splits its trace
// there and the junction takes a few pixels of it, and a line the circle touches (the sides
// of the square it is drawn in, a circle beside it) holds the ink they share, which is as long
// as a tenth of the circle; such circles were handed out as arcs of 335 to 359 degrees. An
// opening over paper (a keyhole's slot, a broken or dashed circle) keeps the arc.
bool ClosesOverInk(const V_Record* r, rastImage image) {
  constexpr double kLeastSweep = 300 * kTwoPi / 360;
  const V_LinkExtended& x = r->u.xlink;
  const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0, radius = x.geom.circle.r / 1024.0;
  if (radius < 1) return false;
  const ArcSpan a = SpanOf(cx, cy, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0);
  const double stroke = std::max(1.0, x.width / 5.0), open = kTwoPi - a.sweep;
  if (a.sweep < kLeastSweep) return false;
  const double half = std::max(1.0, x.width / 10.0);
  return CoverOnInk(image, cx, cy, radius, a.start, open, half, LeastOpening(stroke)).gaps == 0;
}

// An arc handed out, with the object that holds it.
struct KeptArc {
  V_Record* r;
  V_Record* object;
  double cx, cy, radius, end, sweep, stroke;  // it runs from `end` by `sweep` (radians, y down)
};

// A line handed out, by its ends (pixels).
struct KeptLine {
  V_Record* r;
  double sx, sy, ex, ey;
};

// Arcs of one circle, each lying along the longest of them (its ends and middle within a
// stroke of that arc's circle), that together run 300 degrees or more round it, and whose
// circle lies on ink all round with no paper longer than a speck's hole, are one circle:
// without the gap closer nothing joins the pieces that crossing and touching strokes and
// holes split a circle into. A short piece's own fit strays by more than a stroke on a noisy
// page, so pieces are judged by where they lie, not by their circles. The longest piece
// becomes the circle, fitted through those whose circles lie within a stroke of its own (each
// weighing by its sweep); the others are withheld. Short lines lying along that circle (their
// ends and middle within a stroke of it), pieces between specks' holes where the circle runs
// nearly straight that the stroke partition wrote as chords, count and are withheld with them.
void JoinArcsRoundTheirCircle(std::vector<KeptArc> arcs, const std::vector<KeptLine>& lines, rastImage image) {
  constexpr double kLeastSweep = 300 * kTwoPi / 360, kMostlyOff = 0.1;
  std::sort(arcs.begin(), arcs.end(), [](const KeptArc& a, const KeptArc& b) { return a.sweep > b.sweep; });
  // Whether arc b's ends and middle lie within `near` of arc a's circle.
  auto along = [](const KeptArc& a, const KeptArc& b, double near) {
    for (const double t : {b.end, b.end + b.sweep / 2, b.end + b.sweep}) {
      const double x = b.cx + b.radius * std::cos(t), y = b.cy + b.radius * std::sin(t);
      if (std::abs(std::hypot(x - a.cx, y - a.cy) - a.radius) > near) return false;
    }
    return true;
  };
  std::vector<bool> taken(arcs.size(), false), line_taken(lines.size(), false);
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (taken[i]) continue;
    const KeptArc& longest = arcs[i];
    std::vector<std::size_t> group = {i};
    double sweep = longest.sweep;
    for (std::size_t j = i + 1; j < arcs.size(); ++j) {
      if (taken[j] || std::abs(arcs[j].radius - longest.radius) > longest.radius / 2) continue;
      if (along(longest, arcs[j], std::min(longest.stroke, arcs[j].stroke))) {
        group.push_back(j);
        sweep += arcs[j].sweep;
      }
    }
    std::vector<std::size_t> chords;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const KeptLine& l = lines[j];
      const double length = std::hypot(l.ex - l.sx, l.ey - l.sy);
      if (line_taken[j] || length > longest.radius / 2) continue;
      bool on = true;
      for (const double t : {0.0, 0.5, 1.0}) {
        const double x = l.sx + t * (l.ex - l.sx), y = l.sy + t * (l.ey - l.sy);
        on = on && std::abs(std::hypot(x - longest.cx, y - longest.cy) - longest.radius) <= longest.stroke;
      }
      if (!on) continue;
      chords.push_back(j);
      sweep += 2 * std::asin(std::min(1.0, length / (2 * longest.radius)));
    }
    if (group.size() + chords.size() < 2 || sweep < kLeastSweep) continue;
    double cx = 0, cy = 0, radius = 0, stroke = 0, weight = 0;
    for (std::size_t k : group) {
      const KeptArc& a = arcs[k];
      stroke = std::max(stroke, a.stroke);
      const double near = std::min(longest.stroke, a.stroke);
      if (std::abs(a.radius - longest.radius) > near || std::hypot(a.cx - longest.cx, a.cy - longest.cy) > near) continue;
      cx += a.cx * a.sweep, cy += a.cy * a.sweep, radius += a.radius * a.sweep, weight += a.sweep;
    }
    cx /= weight, cy /= weight, radius /= weight;
    const InkCover cover = CoverOnInk(image, cx, cy, radius, 0, kTwoPi, std::max(1.0, stroke / 2), LeastOpening(stroke));
    if (cover.gaps != 0 || cover.off > kMostlyOff) continue;
    for (std::size_t k : group) {
      taken[k] = true;
      if (k != i) arcs[k].r->cls = 255;
    }
    for (std::size_t k : chords) {
      line_taken[k] = true;
      lines[k].r->cls = 255;
    }
    V_Circular& circle = longest.r->u.xlink.geom.circle;
    circle = {static_cast<std::int32_t>(std::lround(cx * 1024)), static_cast<std::int32_t>(std::lround(cy * 1024)),
              static_cast<std::int32_t>(std::lround(radius * 1024))};
    V_Set_current_object(longest.object);
    V_Change_record_type(longest.r, V_Type(longest.r) == V_COMPOSED_ARC ? V_COMPOSED_CIRCLE : V_CIRCLE);
  }
}

// An arc that lies along a circle handed out, within half the wider stroke of it all along,
// is ink of that circle handed out twice: the rest of a circle split in two, whose other
// piece closed over it, when its short fit missed the circle by more than a stroke and kept
// it out of the join. It is withheld.
void WithholdArcsAlongCircles(VrDatabase* db) {
  struct Round {
    double cx, cy, r, half;
  };
  std::vector<Round> circles;
  std::vector<V_Record*> arcs;
  vrDbScanStart(db, (1u << V_ARC) | (1u << V_COMPOSED_ARC) | (1u << V_CIRCLE) | (1u << V_COMPOSED_CIRCLE));
  while (V_Record* r = vrDbScanNext()) {
    if (r->cls == 255 || !V_Is_extended(r) || r->u.xlink.geom.circle.r <= 0) continue;
    const V_LinkExtended& x = r->u.xlink;
    if (V_Type(r) == V_CIRCLE || V_Type(r) == V_COMPOSED_CIRCLE) {
      circles.push_back({x.geom.circle.cx / 1024.0, x.geom.circle.cy / 1024.0, x.geom.circle.r / 1024.0,
                         std::max(1.0, x.width / 10.0)});
    } else {
      arcs.push_back(r);
    }
  }
  vrDbScanEnd();
  if (circles.empty()) return;
  for (V_Record* r : arcs) {
    const V_LinkExtended& x = r->u.xlink;
    const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0, radius = x.geom.circle.r / 1024.0;
    const ArcSpan a = SpanOf(cx, cy, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0);
    const double half = std::max(1.0, x.width / 10.0);
    for (const Round& c : circles) {
      const double near = std::max(half, c.half);
      bool along = true;
      for (int i = 0; i <= 16 && along; ++i) {
        const double t = a.end + a.sweep * i / 16;
        along = std::abs(std::hypot(cx + radius * std::cos(t) - c.cx, cy + radius * std::sin(t) - c.cy) - c.r) <= near;
      }
      if (along) {
        r->cls = 255;
        break;
      }
    }
  }
}

// An arc whose points run round more than half its circle, its ends a few degrees apart the
// short way (moved each onto where a line touches the circle, they passed each other), runs
// the long way round: taken as the sliver between its ends it was handed out as a line.
void TurnArcRunningPastItsEnds(V_LinkExtended& x) {
  constexpr double kSliver = 10 * kTwoPi / 360;
  const double radius = x.geom.circle.r / 1024.0;
  if (radius < 1 || x.regres == nullptr || x.regres->count < kTwoPi / 2 * radius) return;
  const ArcSpan a = SpanOf(x.geom.circle.cx / 1024.0, x.geom.circle.cy / 1024.0, x.sx / 1024.0, x.sy / 1024.0,
                           x.ex / 1024.0, x.ey / 1024.0);
  if (a.sweep >= kSliver) return;
  std::swap(x.sx, x.ex);
  std::swap(x.sy, x.ey);
}

// Arcs and circles over paper, once settled on their ink where they can be, are withheld;
// an arc whose opening crosses no paper a stroke long becomes its circle, and so do arcs of
// one circle that run round it on ink; an arc along a circle so handed out goes.
void CheckArcsOnInk(VrDatabase* db, rastImage image) {
  VrDatabaseBinding binding(db);
  std::vector<std::pair<V_Record*, V_Record*>> closing;  // (record, its object)
  std::vector<KeptArc> kept;
  vrDbScanStart(db, (1u << V_ARC) | (1u << V_COMPOSED_ARC) | (1u << V_CIRCLE) | (1u << V_COMPOSED_CIRCLE));
  while (V_Record* r = vrDbScanNext()) {
    if (r->cls == 255 || !V_Is_extended(r)) continue;
    if (V_Type(r) == V_ARC || V_Type(r) == V_COMPOSED_ARC) TurnArcRunningPastItsEnds(r->u.xlink);
    if (!SettleOnInk(r, image)) {
      r->cls = 255;
    } else if (V_Type(r) == V_ARC || V_Type(r) == V_COMPOSED_ARC) {
      if (ClosesOverInk(r, image)) {
        closing.emplace_back(r, V_Get_scan_object());
        continue;
      }
      const V_LinkExtended& x = r->u.xlink;
      if (x.geom.circle.r < 1024) continue;
      const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0;
      const ArcSpan a = SpanOf(cx, cy, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0);
      kept.push_back({r, V_Get_scan_object(), cx, cy, x.geom.circle.r / 1024.0, a.end, a.sweep,
                      std::max(1.0, x.width / 5.0)});
    }
  }
  vrDbScanEnd();
  for (const auto& [r, object] : closing) {
    V_Set_current_object(object);
    V_Change_record_type(r, V_Type(r) == V_COMPOSED_ARC ? V_COMPOSED_CIRCLE : V_CIRCLE);
  }
  std::vector<KeptLine> lines;
  vrDbScanStart(db, (1u << V_LINE) | (1u << V_COMPOSED_LINE));
  while (V_Record* r = vrDbScanNext()) {
    if (r->cls == 255 || !V_Is_extended(r)) continue;
    const V_LinkExtended& x = r->u.xlink;
    lines.push_back({r, x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0});
  }
  vrDbScanEnd();
  JoinArcsRoundTheirCircle(std::move(kept), lines, image);
  WithholdArcsAlongCircles(db);
}

}  // namespace

void rastSetProgressCallback(R2vProgressCallback callback) { VrContext().progress = callback; }
void rastSetHeartbeatCallback(R2vHeartbeatCallback callback) { VrContext().heartbeat = callback; }

// The recovery catches fatal messages and exhausted memory only; no signal handlers are
// installed: a fault jumped out of over C++ frames would leave the program's state broken,
// and interrupt and termination keep the program's own handling.
int VrRunJobWith(int mode, int (*body)(vrRecogParam* param, void* context), void* context) {
  VrEngineContext& c = VrContext();
  if (c.job.running) return VR_STATUS_FAILURE;
  c.job.running = true;
  const VrFatalHandler previous = Err_Set_fatal_handler(Err_Throw_fatal);
  vrRecogParam* param = nullptr;
  c.fault_junction = nullptr;
  c.job_error_code = 0;
  int status;
  try {
    param = vrCreateVrRecogParam(mode);
    status = param == nullptr ? VR_STATUS_NO_MEMORY : body(param, context);
  } catch (const VrFatalError&) {
    ReleaseJob();
    status = param == nullptr ? VR_STATUS_NO_MEMORY : VrJobFailureStatus();
  } catch (const std::bad_alloc&) {
    ReleaseJob();
    status = VR_STATUS_NO_MEMORY;
  }
  // The locational reads keep their storage between reads; a job leaves none behind.
  Release_locational_state();
  vrFreeVrRecogParam(param);
  Err_Set_fatal_handler(previous);
  c.job.running = false;
  return status;
}

bool VrHasResults(const VrResultPair* pair) {
  return pair != nullptr && pair->first != nullptr && pair->first->objects != nullptr;
}

void VrCadDesegSteps(VrDatabase* db, const vrRecogParam* param, void (*progress)(std::int32_t code)) {
  auto send = [&](std::int32_t code) {
    if (progress != nullptr) progress(code);
  };
  vrDbAbsorbShortLinks(db);
  send(91);
  VrCadTopoDeseg(db, param);
  send(93);
  vrCadReclassifyArcs(db, param);
  send(94);
  vrCadResolveBlobJunctions(db, param);
  send(95);
  VrCadSpatialDeseg(db, param);
  send(97);
}

void VrCadHandOut(VrDatabase* db, R2vResultCallback callback, rastImage image) {
  if (callback == nullptr) return;
  std::int32_t v[8];
  VrDatabaseBinding binding(db);
  // Lines, arcs and circles are gathered first, in pixels, so that chains of them that follow
  // one round stroke go out as one arc.
  std::vector<Chain_figure> figures;
  auto line = [&](std::int32_t kind, double sx, double sy, double ex, double ey, std::int32_t width) {
    figures.push_back({Chain_figure::kLine, kind, width, sx / 1024, sy / 1024, ex / 1024, ey / 1024, 0, 0, 0, false});
  };
  vrDbScanStart(db, (1u << V_LINE) | (1u << V_COMPOSED_LINE));
  while (V_Record* r = vrDbScanNext()) {
    std::int32_t kind = KindOf(r, R2V_LINE);
    if (kind == 0) continue;
    if (r->flag != 0) kind += R2V_FLAGGED_LINE;
    const V_LinkExtended& x = r->u.xlink;
    // A line whose ends met when junctions moved them (the short side of a stroke end both
    // of whose junctions settled on one point) is no figure: its ink is its neighbours'.
    if (std::llabs(static_cast<long long>(x.sx) - x.ex) < 512 && std::llabs(static_cast<long long>(x.sy) - x.ey) < 512)
      continue;
    std::int32_t kx, ky;
    if (image != nullptr && Kink_on_ink(image, x, &kx, &ky)) {
      line(kind, x.sx, x.sy, kx, ky, Width(r));
      line(kind, kx, ky, x.ex, x.ey, Width(r));
    } else {
      line(kind, x.sx, x.sy, x.ex, x.ey, Width(r));
    }
  }
  vrDbScanStart(db, (1u << V_ARC) | (1u << V_COMPOSED_ARC));
  while (V_Record* r = vrDbScanNext()) {
    const std::int32_t kind = KindOf(r, R2V_ARC);
    if (kind == 0) continue;
    const V_LinkExtended& x = r->u.xlink;
    // No arc of no size or of no sweep goes out (a drawing file cannot hold one): an arc
    // whose ends met after the junctions moved them is the circle its points run round, or
    // else a rounded stroke end whose ink its neighbours hold; one of under the stroke's
    // radius (its ink a blob, the rounded end of a slot narrower than two strokes) or of
    // under a degree whose ends lie apart is the line between them.
    const bool closed = std::llabs(static_cast<long long>(x.sx) - x.ex) <= 1024 &&
                        std::llabs(static_cast<long long>(x.sy) - x.ey) <= 1024;
    const double stroke = std::max<double>(1024, Width(r));
    const bool flat = SpanOf(x.geom.circle.cx, x.geom.circle.cy, x.sx, x.sy, x.ex, x.ey).sweep < kTwoPi / 360;
    const double cx = x.geom.circle.cx / 1024.0, cy = x.geom.circle.cy / 1024.0, radius = x.geom.circle.r / 1024.0;
    if (x.geom.circle.r < stroke || closed || flat) {
      if (closed && x.geom.circle.r >= stroke && Closed_arc_is_circle(x)) {
        figures.push_back({Chain_figure::kCircle, kind - R2V_ARC + R2V_CIRCLE, Width(r), 0, 0, 0, 0, cx, cy, radius,
                           false});
      } else if (!closed) {
        line(kind - R2V_ARC + R2V_LINE, x.sx, x.sy, x.ex, x.ey, Width(r));
      }
      continue;
    }
    figures.push_back({Chain_figure::kArc, kind, Width(r), x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0,
                       x.ey / 1024.0, cx, cy, radius, false});
  }
  vrDbScanStart(db, (1u << V_CIRCLE) | (1u << V_COMPOSED_CIRCLE));
  while (V_Record* r = vrDbScanNext()) {
    const std::int32_t kind = KindOf(r, R2V_CIRCLE);
    if (kind == 0) continue;
    const V_LinkExtended& x = r->u.xlink;
    figures.push_back({Chain_figure::kCircle, kind, Width(r), 0, 0, 0, 0, x.geom.circle.cx / 1024.0,
                       x.geom.circle.cy / 1024.0, x.geom.circle.r / 1024.0, false});
  }
  vrDbScanEnd();
  Join_arc_chains(figures, image);
  Keep_figures_on_ink(figures, image);
  auto unit = [](double p) { return static_cast<std::int32_t>(std::lround(p * 1024)); };
  for (const Chain_figure& f : figures) {
    if (f.gone) continue;
    if (f.shape == Chain_figure::kLine) {
      v[0] = unit(f.sx), v[1] = unit(f.sy), v[2] = unit(f.ex), v[3] = unit(f.ey), v[4] = f.width;
    } else if (f.shape == Chain_figure::kArc) {
      v[0] = unit(f.cx), v[1] = unit(f.cy), v[2] = unit(f.r);
      v[3] = unit(f.sx), v[4] = unit(f.sy), v[5] = unit(f.ex), v[6] = unit(f.ey), v[7] = f.width;
    } else {
      v[0] = unit(f.cx), v[1] = unit(f.cy), v[2] = unit(f.r), v[3] = f.width;
    }
    callback(f.kind, v);
  }
  vrDbScanStart(db, 1u << V_BLOB);
  while (V_Record* r = vrDbScanNext()) {
    for (const VrFillShape* s = r->u.blob.shapes; s != nullptr; s = s->next) {
      if (s->code != VR_SHAPE_POLYGON || s->count != 3) continue;
      const std::uint16_t* values = VrShapeValues(s);
      for (int i = 0; i < 6; ++i) v[i] = static_cast<std::int32_t>(values[i]) << 10;
      callback(R2V_SHAPE, v);
    }
  }
  vrDbScanEnd();
}

int rastCadConvert(rastImage page, const R2vCadParams& params) {
  const SquarePixelJob square(page, params.resultCallback);
  rastImage image = square.image();
  const PostPass post{params.orthoTolerance, params.orthoUseWidth,    params.gridTolerance,
                      params.gridUseWidth,   params.composedSegments, params.promoteAlignments,
                      params.rectifyInfo,    params.snapLimit,        params.alignmentCallback};
  return VrRunJob(1, [&](vrRecogParam* p) {
    p->Resolution = static_cast<std::int16_t>(std::trunc(rastGetImageRowDPI(image)));
    p->NoiseMin = 0;
    p->NoiseMax = kNoiseMax;
    p->BlobJunctions = params.blobJunctions;
    p->TextMin = 0;
    p->TextMax = 0;
    p->MaxLineWidth = kCadMaxLineWidth;
    p->SpatialGap = static_cast<std::int16_t>(params.spatialGap);
    Set_intersect_tolerance(1);
    VrResultPair* pair = vrCadR2vWindow(image, p, CadProgressRelay);
    if (pair == nullptr) return 20;
    if (VrHasResults(pair)) {
      VrDatabase* db = pair->first;
      VrCadDesegSteps(db, p, Send);
      CadPostPass(db, post, image);
      VrHeartbeat();
      CheckArcsOnInk(db, image);
      Send(99);
      VrCadHandOut(db, square.callback(), image);
      Send(100);
    }
    vrFreeVrResults(pair);
    VrContext().job.results = nullptr;
    return 0;
  });
}
