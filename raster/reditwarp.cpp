// Control-point correction: the page is warped piecewise affinely through a Delaunay
// triangulation of the control points (and the four image corners, which stay fixed).
//
// Coordinates inside are normalised to the unit square (x / width, y / height). Triangles are
// kept in a singly linked list; a triangle taken out by a flip is only marked dead and freed
// with the rest, so an edge on the stack never reaches freed memory.
#include "reditwarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "r2v/vrfgeom.h"
#include "rastkit/kitalloc.h"
#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

constexpr double kEdgeTolerance = 1e-8;
constexpr double kFlatDeterminant = 1e-12;

bool SamePoint(const gPoint* a, const gPoint* b) { return a == b; }

WarpTriangle* NewTriangle(WarpTriangulation* t, const gPoint* s0, const gPoint* s1, const gPoint* s2, const gPoint* d0,
                          const gPoint* d1, const gPoint* d2) {
  auto* tri = static_cast<WarpTriangle*>(KitCalloc(1, sizeof(WarpTriangle)));
  if (!tri) return nullptr;
  tri->src[0] = s0;
  tri->src[1] = s1;
  tri->src[2] = s2;
  tri->dst[0] = d0;
  tri->dst[1] = d1;
  tri->dst[2] = d2;
  // Every triangle made goes on the list of all allocations at once.
  tri->allNext = t->all;
  t->all = tri;
  return tri;
}

void Append(WarpTriangulation* t, WarpTriangle* tri) {
  tri->next = nullptr;
  if (t->tail)
    t->tail->next = tri;
  else
    t->head = tri;
  t->tail = tri;
}

void Remove(WarpTriangulation* t, WarpTriangle* tri) {
  WarpTriangle* prev = nullptr;
  for (WarpTriangle* p = t->head; p; prev = p, p = p->next) {
    if (p != tri) continue;
    (prev ? prev->next : t->head) = p->next;
    if (t->tail == p) t->tail = prev;
    break;
  }
  tri->dead = true;
}

// Changes `neighbour`'s link back from `from` to `to`.
void Relink(WarpTriangle* neighbour, const WarpTriangle* from, WarpTriangle* to) {
  if (!neighbour) return;
  for (WarpTriangle*& n : neighbour->nb)
    if (n == from) n = to;
}

bool Contains(const WarpTriangle* tri, const gPoint& p) {
  for (int i = 0; i < 3; ++i) {
    const gPoint& r = *tri->src[i];
    const gPoint& q = *tri->src[(i + 1) % 3];
    if (!((p.x - r.x) * (q.y - p.y) >= (p.y - r.y) * (q.x - p.x))) return false;
  }
  return true;
}

// The edge index two triangles share (in `a`), or -1.
int SharedEdge(const WarpTriangle* a, const WarpTriangle* b) {
  int found[2], count = 0;
  for (int i = 0; i < 3 && count < 2; ++i)
    for (int j = 0; j < 3; ++j)
      if (SamePoint(a->src[i], b->src[j])) {
        found[count++] = i;
        break;
      }
  if (count < 2) return -1;
  if (found[0] == 0 && found[1] == 2) return 2;
  return std::min(found[0], found[1]);
}

bool CornerEdge(const gPoint& a, const gPoint& b) {
  double dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
  return (dx == 0 || dx == 1) && (dy == 0 || dy == 1);
}

struct Edge {
  WarpTriangle* a;
  int k;
  WarpTriangle* b;
};

int IndexOf(const WarpTriangle* tri, const gPoint* p) {
  for (int i = 0; i < 3; ++i)
    if (tri->src[i] == p) return i;
  return -1;
}

// Whether the edge must flip: the far corner of `b` lies inside the circumcircle of `a`, or
// `a` is flat (no circle).
bool Illegal(const WarpTriangle* a, int k, const WarpTriangle* b) {
  const gPoint* o = nullptr;
  for (const gPoint* c : b->src)
    if (c != a->src[k] && c != a->src[(k + 1) % 3]) o = c;
  if (!o) return false;
  FCircle circle;
  if (!circle_through_3_points({a->src[0]->x, a->src[0]->y}, {a->src[1]->x, a->src[1]->y}, {a->src[2]->x, a->src[2]->y},
                               &circle))
    return true;
  return std::hypot(o->x - circle.cx, o->y - circle.cy) < circle.r;
}

// Takes over the neighbour of `old` across the edge it shares with `made`.
void TakeOver(WarpTriangle* made, WarpTriangle* old) {
  int mine = SharedEdge(made, old), theirs = SharedEdge(old, made);
  if (mine < 0 || theirs < 0) return;
  made->nb[mine] = old->nb[theirs];
  Relink(made->nb[mine], old, made);
}

bool Flip(WarpTriangulation* t, const Edge& e, const gPoint* inserted, std::vector<Edge>& stack) {
  WarpTriangle* A = e.a;
  WarpTriangle* B = e.b;
  const int k = e.k;
  const gPoint *a = A->src[k], *b = A->src[(k + 1) % 3], *p = A->src[(k + 2) % 3], *o = nullptr;
  for (const gPoint* c : B->src)
    if (c != a && c != b) o = c;
  const int ia = k, ib = (k + 1) % 3, ip = (k + 2) % 3, io = IndexOf(B, o);
  WarpTriangle* G = NewTriangle(t, a, o, p, A->dst[ia], B->dst[io], A->dst[ip]);
  WarpTriangle* I = G ? NewTriangle(t, b, p, o, A->dst[ib], A->dst[ip], B->dst[io]) : nullptr;
  if (!G || !I) return false;
  G->nb[1] = I;
  I->nb[1] = G;
  TakeOver(G, A);
  TakeOver(G, B);
  TakeOver(I, A);
  TakeOver(I, B);
  Remove(t, A);
  Remove(t, B);
  Append(t, G);
  Append(t, I);
  for (WarpTriangle* tri : {G, I})
    for (int i = 0; i < 3; ++i) {
      WarpTriangle* n = tri->nb[i];
      if (!n || n == G || n == I || tri->src[i] == inserted || tri->src[(i + 1) % 3] == inserted) continue;
      stack.push_back({tri, i, n});
    }
  return true;
}

bool Insert(WarpTriangulation* t, const gPoint* P, const gPoint* Q) {
  WarpTriangle* T = t->head;
  while (T && !Contains(T, *P)) T = T->next;
  if (!T) return true;  // outside the unit square: the pair is ignored
  WarpTriangle* N[3];
  for (int g = 0; g < 3; ++g) {
    N[g] = NewTriangle(t, T->src[g], T->src[(g + 1) % 3], P, T->dst[g], T->dst[(g + 1) % 3], Q);
    if (!N[g]) return false;
  }
  std::vector<Edge> stack;
  for (int g = 0; g < 3; ++g) {
    N[g]->nb[0] = T->nb[g];
    Relink(T->nb[g], T, N[g]);
    N[g]->nb[1] = N[(g + 1) % 3];
    N[g]->nb[2] = N[(g + 2) % 3];
    Append(t, N[g]);
  }
  for (int g = 0; g < 3; ++g)
    if (N[g]->nb[0] && !CornerEdge(*N[g]->src[0], *N[g]->src[1])) stack.push_back({N[g], 0, N[g]->nb[0]});
  Remove(t, T);
  // A stack entry whose triangles were replaced meanwhile is stale and skipped.
  for (int guard = 0; !stack.empty() && guard < 1 << 20; ++guard) {
    Edge e = stack.back();
    stack.pop_back();
    if (e.a->dead || e.b->dead || e.a->nb[e.k] != e.b || !Illegal(e.a, e.k, e.b)) continue;
    if (!Flip(t, e, P, stack)) return false;
  }
  return true;
}

}  // namespace

bool reditBuildWarpTriangulation(reditWarp* r, double width, double height, WarpTriangulation* t) {
  *t = {};
  const std::uint32_t n = r->numberOfPoints;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (gPoint* p : {&r->sourcePoints[i], &r->destPoints[i]}) {
      p->x /= width;
      p->y /= height;
    }
  }
  t->corners = static_cast<gPoint*>(KitCalloc(4, sizeof(gPoint)));
  if (!t->corners) return false;
  gPoint *c00 = &t->corners[0], *c01 = &t->corners[1], *c11 = &t->corners[2], *c10 = &t->corners[3];
  *c01 = {0, 1};
  *c11 = {1, 1};
  *c10 = {1, 0};
  const gPoint *p0 = &r->sourcePoints[0], *q0 = &r->destPoints[0];
  WarpTriangle* T[4] = {NewTriangle(t, c00, c01, p0, c00, c01, q0), NewTriangle(t, c00, p0, c10, c00, q0, c10),
                        NewTriangle(t, c10, p0, c11, c10, q0, c11), NewTriangle(t, c11, p0, c01, c11, q0, c01)};
  for (WarpTriangle* tri : T)
    if (!tri) return false;
  // T1 borders T4 across C01-P0 and T2 across P0-C00; the others alike around the fan.
  WarpTriangle* const neighbours[4][3] = {
      {nullptr, T[3], T[1]}, {T[0], T[2], nullptr}, {T[1], T[3], nullptr}, {T[2], T[0], nullptr}};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(T[i]->nb, neighbours[i], sizeof neighbours[i]);
    Append(t, T[i]);
  }
  for (std::uint32_t i = 1; i < n; ++i)
    if (!Insert(t, &r->sourcePoints[i], &r->destPoints[i])) return false;
  return true;
}

void reditFreeWarpTriangulation(WarpTriangulation* t) {
  if (!t) return;
  for (WarpTriangle* tri = t->all; tri;) {
    WarpTriangle* next = tri->allNext;
    KitFree(tri);
    tri = next;
  }
  KitFree(t->corners);
  *t = {};
}

namespace {

// The map of a triangle from its source corners onto its destination corners.
void Coefficients(WarpTriangle* t) {
  const double x0 = t->src[0]->x, y0 = t->src[0]->y, x1 = t->src[1]->x, y1 = t->src[1]->y, x2 = t->src[2]->x,
               y2 = t->src[2]->y;
  const double d = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
  t->det = d;
  auto row = [&](double s0, double s1, double s2, double* a1, double* a2, double* a3) {
    *a1 = ((y1 - y2) * s0 + (y2 - y0) * s1 + (y0 - y1) * s2) / d;
    *a2 = ((x2 - x1) * s0 + (x0 - x2) * s1 + (x1 - x0) * s2) / d;
    *a3 = ((x1 * y2 - x2 * y1) * s0 + (x2 * y0 - x0 * y2) * s1 + (x0 * y1 - x1 * y0) * s2) / d;
  };
  row(t->dst[0]->x, t->dst[1]->x, t->dst[2]->x, &t->a11, &t->a12, &t->a13);
  row(t->dst[0]->y, t->dst[1]->y, t->dst[2]->y, &t->a21, &t->a22, &t->a23);
  t->invDet = 1 / (t->a11 * t->a22 - t->a12 * t->a21);
}

// The triangle holding a point by its source or destination corners: the first that holds
// it, else the last whose box holds it; flat triangles are skipped.
const WarpTriangle* Locate(const WarpTriangulation& t, double px, double py, bool byDestination) {
  const WarpTriangle* last = nullptr;
  for (const WarpTriangle* tri = t.head; tri; tri = tri->next) {
    if (!(std::abs(tri->det) >= kFlatDeterminant)) continue;
    const gPoint* const* c = byDestination ? tri->dst : tri->src;
    const double xmin = std::min({c[0]->x, c[1]->x, c[2]->x}), xmax = std::max({c[0]->x, c[1]->x, c[2]->x});
    const double ymin = std::min({c[0]->y, c[1]->y, c[2]->y}), ymax = std::max({c[0]->y, c[1]->y, c[2]->y});
    if (px < xmin || px > xmax || py < ymin || py > ymax) continue;
    last = tri;
    bool plus = false, minus = false;
    for (int i = 0; i < 3; ++i) {
      const gPoint& a = *c[i];
      const gPoint& b = *c[(i + 1) % 3];
      double s = (px - a.x) * (b.y - a.y) - (b.x - a.x) * (py - a.y);
      if (std::abs(s) < kEdgeTolerance) continue;
      (s > 0 ? plus : minus) = true;
    }
    if (!(plus && minus)) return tri;
  }
  return last;
}

std::int32_t Clamp(double v, std::int32_t size) {
  if (!(v >= 0)) return 0;
  if (v >= size) return size - 1;
  return static_cast<std::int32_t>(v);
}

struct Page {
  std::int32_t w, h;
  const WarpTriangulation* t;

  const WarpTriangle* TileTriangle(std::int32_t x0, std::int32_t y0, bool byDestination) const {
    const WarpTriangle* first = nullptr;
    for (int corner = 0; corner < 4; ++corner) {
      double x = (x0 + (corner & 1 ? 32 : 0)) / static_cast<double>(w);
      double y = (y0 + (corner & 2 ? 32 : 0)) / static_cast<double>(h);
      const WarpTriangle* tri = Locate(*t, x, y, byDestination);
      if (!tri || (corner > 0 && tri != first)) return nullptr;
      first = tri;
    }
    return first;
  }
  const WarpTriangle* Triangle(const WarpTriangle* tile, double x, double y, bool byDestination) const {
    return tile ? tile : Locate(*t, x, y, byDestination);
  }
};

void SetBit(std::uint32_t* words, unsigned row, unsigned column) { words[row] |= TileColumnBit(column); }

bool Black(std::uint32_t word, unsigned column) { return (word & TileColumnBit(column)) != 0; }

// Forward pass: every black pixel of the page to its image in `out`. False when memory ran out.
bool Forward(const Page& page, TPicture* cur, TPicture* out) {
  const std::int32_t w = page.w, h = page.h;
  for (std::uint32_t ty = 0; ty < cur->tileRows; ++ty)
    for (std::uint32_t tx = 0; tx < cur->tileColumns; ++tx) {
      const TileEntry entry = cur->tiles[static_cast<std::size_t>(ty) * cur->tileColumns + tx];
      if (TileIsColor(entry, 0)) continue;
      const bool black = TileIsColor(entry, 1);
      const std::uint32_t* words = TileEntryWords(entry);
      const std::int32_t x0 = static_cast<std::int32_t>(tx * 32), y0 = static_cast<std::int32_t>(ty * 32);
      const WarpTriangle* tile = page.TileTriangle(x0, y0, false);
      for (unsigned r = 0; r < 32 && y0 + static_cast<std::int32_t>(r) < h; ++r) {
        if (!black && words[r] == 0) continue;
        for (unsigned c = 0; c < 32 && x0 + static_cast<std::int32_t>(c) < w; ++c) {
          if (!black && !Black(words[r], c)) continue;
          const double x = (x0 + c) / static_cast<double>(w), y = (y0 + r) / static_cast<double>(h);
          const WarpTriangle* tri = page.Triangle(tile, x, y, false);
          if (!tri) continue;
          const std::int32_t X = Clamp((tri->a11 * x + tri->a12 * y + tri->a13) * w, w);
          const std::int32_t Y = Clamp((tri->a21 * x + tri->a22 * y + tri->a23) * h, h);
          std::uint32_t* target =
              TPictureTileWords(out, static_cast<std::uint32_t>(X / 32), static_cast<std::uint32_t>(Y / 32));
          if (!target) return false;
          SetBit(target, static_cast<unsigned>(Y % 32), static_cast<unsigned>(X % 32));
        }
      }
    }
  return true;
}

// Gap filling: white neighbours (right, above, above-right, below, below-right) of the
// warped pixels turn black when their inverse image in the page is black.
void FillGaps(const Page& page, TPicture* cur, TPicture* out) {
  const std::int32_t w = page.w, h = page.h;
  for (std::uint32_t ty = 0; ty < out->tileRows; ++ty)
    for (std::uint32_t tx = 0; tx < out->tileColumns; ++tx) {
      const TileEntry entry = out->tiles[static_cast<std::size_t>(ty) * out->tileColumns + tx];
      if (TileIsColor(entry, 0) || TileIsColor(entry, 1)) continue;
      auto* words = const_cast<std::uint32_t*>(TileEntryWords(entry));
      const std::int32_t x0 = static_cast<std::int32_t>(tx * 32), y0 = static_cast<std::int32_t>(ty * 32);
      const WarpTriangle* tile = page.TileTriangle(x0, y0, true);
      auto examine = [&](int r, int c) {
        // Neighbours outside the tile or the page are left alone.
        if (r < 0 || r > 31 || c > 31 || x0 + c >= w || y0 + r >= h) return;
        const double u = (x0 + c) / static_cast<double>(w), v = (y0 + r) / static_cast<double>(h);
        const WarpTriangle* tri = page.Triangle(tile, u, v, true);
        if (!tri) return;
        const double e = tri->invDet;
        const std::int32_t X =
            Clamp((u * tri->a22 - v * tri->a12 + tri->a12 * tri->a23 - tri->a22 * tri->a13) * e * w, w);
        const std::int32_t Y =
            Clamp((v * tri->a11 - u * tri->a21 + tri->a21 * tri->a13 - tri->a11 * tri->a23) * e * h, h);
        if (TPicturePixelIsBlack(cur, X, Y)) SetBit(words, static_cast<unsigned>(r), static_cast<unsigned>(c));
      };
      for (int r = 0; r < 32; ++r) {
        if (words[r] == 0) continue;
        const std::uint32_t above = r == 0 ? ~0u : words[r - 1], below = r == 31 ? ~0u : words[r + 1];
        const std::uint32_t row = words[r];
        for (int c = 0; c < 32; ++c) {
          if (!Black(row, static_cast<unsigned>(c))) continue;
          const bool lastOfByte = c % 8 == 7;
          const bool rightWhite = c < 31 && !Black(row, static_cast<unsigned>(c + 1));
          if (rightWhite) examine(r, c + 1);
          if (!Black(above, static_cast<unsigned>(c))) examine(r - 1, c);
          if (rightWhite && (lastOfByte || !Black(above, static_cast<unsigned>(c + 1)))) examine(r - 1, c + 1);
          if (!Black(below, static_cast<unsigned>(c))) examine(r + 1, c);
          if (rightWhite && (lastOfByte || !Black(below, static_cast<unsigned>(c + 1)))) examine(r + 1, c + 1);
        }
      }
    }
}

bool Finite(const gPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= 1e9 && std::abs(p.y) <= 1e9;
}

}  // namespace

std::int32_t reditWarpCommand(reditWarp* r) {
  const std::uint32_t n = r->numberOfPoints;
  if (n > 0 && (!r->sourcePoints || !r->destPoints)) return kReditFailed;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!Finite(r->sourcePoints[i]) || !Finite(r->destPoints[i])) return kReditFailed;
  if (n == 0 || (r->mode != 1 && r->mode != 2)) return 0;
  if (!C() || !P()) return kReditNoImage;
  // An open pick goes back into the page first, so the whole raster is warped.
  reditGiveBackPick();
  const std::int32_t w = static_cast<std::int32_t>(rastGetImageWidth(C()));
  const std::int32_t h = static_cast<std::int32_t>(rastGetImageHeight(C()));
  WarpTriangulation t;
  bool built = reditBuildWarpTriangulation(r, w, h, &t);
  rastkit::OwnedImage out(built ? rastAllocRegisterImage(C()) : nullptr);
  bool ok = out != nullptr;
  if (ok) {
    for (WarpTriangle* tri = t.head; tri; tri = tri->next) Coefficients(tri);
    Page page{w, h, &t};
    ok = Forward(page, C(), out.get());
    if (ok && r->mode == 1) FillGaps(page, C(), out.get());
  }
  reditFreeWarpTriangulation(&t);
  // Memory running out leaves the page as it was and answers 27 rather than 0, so the caller
  // can tell that the page was not corrected.
  if (!ok) return kReditNoMemory;
  // The pick image receives the unwarped page.
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());
  rastClearImage(P());
  rastOrImage(P(), C(), 1);
  rastClearImage(C());
  rastOrImage(C(), out.get(), 1);
  return 0;
}
