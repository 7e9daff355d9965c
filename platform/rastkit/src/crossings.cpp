// Crossing repair, the recognisers' last pass. Where another stroke crosses or joins the
// recognised one, the crossing's pixels sit in the rest picture as a blob between two pieces
// of the result. The blobs are found, their extent settled, short pieces of the result that
// only fit a blob merged into it, and the stroke carried through each blob along its
// straight edge, so that the result holds the stroke's own pixels inside the crossing.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/rastkit.h"
#include "recog.h"
#include "tiles.h"

namespace rastkit {

namespace {

constexpr int kUnsetFirst = 32767, kUnsetLast = -32767;

struct Span {
  int first, last;
};

// One blob interrupting the result: its rows, the rest runs of its first and last rows and
// the band runs just before and after it.
struct Crossing {
  int first = kUnsetFirst, last = kUnsetLast;
  std::optional<Span> restFirst, restLast, bandBefore, bandAfter;
};

std::optional<Span> HeadSpan(const PPicture* pic, int row) {
  const PRun* p = Head(pic, row);
  if (!p) return std::nullopt;
  return Span{p->first, p->last};
}

// The first run of the row whose last column is at or after `column`.
const PRun* FirstEndingAtOrAfter(const PPicture* pic, int row, int column) {
  for (const PRun* p = Head(pic, row); p; p = p->next)
    if (p->last >= column) return p;
  return nullptr;
}

bool Fill(PPicture* pic, int first, int last, int row) {
  return first > last || BlackPSlice(pic, first, row, last - first + 1) != 0;
}

// The column in row r of the straight edge from (ra, xa) to (rb, xb).
int EdgeColumn(int ra, int xa, int rb, int xb, int r) {
  if (ra == rb) return xb;
  return static_cast<int>((static_cast<long>(ra - rb) * xb + static_cast<long>(xb - xa) * (rb - r)) / (ra - rb));
}

// The records come from the kit's counted allocation, so memory inquiries see them and a
// failure is the kit's own.
template <class T>
struct KitAllocator {
  using value_type = T;
  KitAllocator() = default;
  template <class U>
  KitAllocator(const KitAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = KitCalloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { KitFree(p); }
  friend bool operator==(const KitAllocator&, const KitAllocator&) { return true; }
};

// The list, newest first; a vector rather than linked records, freed with it (so no
// separate release call).
using Crossings = std::vector<Crossing, KitAllocator<Crossing>>;

void FindCrossings(const PPicture* band, const PPicture* rest, const PPicture* result, int r0, int r1,
                   Crossings& list) {
  // list[0] is the newest
  auto open = [&]() -> Crossing* {
    for (Crossing& c : list)
      if (c.last == kUnsetLast) return &c;
    return nullptr;
  };
  bool had = false;
  for (int i = r0; i <= r1; ++i) {
    const bool has = Head(result, i) != nullptr;
    if (has && !had) {
      // Settle the open crossing along the rest picture up to here.
      if (Crossing* c = open(); c && c->first != kUnsetFirst) {
        bool closed = false;
        for (int row = c->first; row < i; ++row) {
          const bool restRow = Head(rest, row) != nullptr;
          if (!restRow && !closed) {
            c->last = row - 1, closed = true;
          } else if (restRow && closed) {
            list.insert(list.begin(), Crossing{});
            c = &list.front();
            c->first = row, closed = false;
          }
        }
      }
      if (i != r0) {
        const PRun* r = Head(result, i);
        const PRun* p = FirstEndingAtOrAfter(rest, i - 1, r->first);
        if (p && p->first <= r->last) {
          const PRun* b = FirstEndingAtOrAfter(band, i, p->first - 1);
          if (b) {
            Crossing* c = open();
            if (!c) {
              list.insert(list.begin(), Crossing{});
              c = &list.front();
            }
            c->bandAfter = Span{b->first, b->last};
            c->restLast = Span{p->first, p->last};
            c->last = i - 1;
          }
        }
      }
    } else if (!has && had) {
      const PRun* q = Head(result, i - 1);
      const PRun* p = FirstEndingAtOrAfter(rest, i, q->first);
      if (p && p->first <= q->last) {
        if (const PRun* b = FirstEndingAtOrAfter(band, i - 1, p->first - 1)) {
          list.insert(list.begin(), Crossing{});
          Crossing& c = list.front();
          c.first = i;
          c.restFirst = Span{p->first, p->last};
          c.bandBefore = Span{b->first, b->last};
        }
      }
    }
    had = has;
  }
}

// The crossings of rows r0 to r1; false, with the list empty and kit error 1 reported,
// when a record cannot be had.
bool locate_intersects(const PPicture* band, const PPicture* rest, const PPicture* result, int r0, int r1,
                       Crossings& list) {
  try {
    FindCrossings(band, rest, result, r0, r1, list);
    return true;
  } catch (const std::bad_alloc&) {
    Crossings().swap(list);
    rastSetLastError(KitErrorMessage(RAST_ERR_MEMORY, "locate_intersects"));
    return false;
  }
}

void CloseCrossings(const PPicture* rest, int r0, int r1, Crossings& list) {
  for (Crossing& c : list) {
    if (c.last == kUnsetLast && c.first != kUnsetFirst) {
      c.last = r1;
      for (int row = c.first; row <= r1; ++row)
        if (!Head(rest, row)) {
          c.last = row - 1;
          break;
        }
    }
    if (c.first == kUnsetFirst && c.last != kUnsetLast) {
      c.first = r0;
      for (int row = c.last; row >= r0; --row)
        if (!Head(rest, row)) {
          c.first = row + 1;
          break;
        }
    }
  }
}

// Moves the first runs of rows a..b (the edge from (ra, xa) to (rb, xb) passing through
// each of them) from the result to the rest picture; false when the edge misses one.
bool MoveStubAlongEdge(PPicture* rest, PPicture* result, int a, int b, int ra, int xa, int rb, int xb, bool* ok) {
  for (int row = a; row <= b; ++row) {
    const PRun* p = Head(result, row);
    const int x = EdgeColumn(ra, xa, rb, xb, row);
    if (!p || x < p->first || x > p->last) return false;
  }
  // Whole rows move: a row's further runs go to the rest picture too rather than being lost.
  for (int row = a; row <= b && *ok; ++row) *ok = MovePPictureRow(result, rest, row) != 0;
  return true;
}

bool AbsorbStubs(PPicture* rest, PPicture* result, Crossings& list) {
  auto near = [](int a, int b) { return std::abs(a - b) < 3; };
  for (std::size_t k = 0; k < list.size();) {
    Crossing& c = list[k];
    bool again = false, ok = true;
    const PRun* q = c.first > 0 ? Head(result, c.first - 1) : nullptr;
    const PRun* u = Head(result, c.last + 1);
    const auto f = HeadSpan(rest, c.first), l = HeadSpan(rest, c.last);
    if (c.bandBefore && c.bandAfter && q && u && f && l) {
      const bool A1 = near(q->first, f->first), A2 = near(q->last, f->last);
      const bool B1 = near(u->first, l->first), B2 = near(u->last, l->last);
      if (A1 && A2 && B1 != B2) {
        // The stub above: the result stretch ending at row first - 1.
        int s = c.first - 1;
        while (s > 0 && Head(result, s - 1)) --s;
        const int xs = B1 ? Head(result, s)->first : Head(result, s)->last;
        const int xl = B1 ? l->last : l->first;
        if (MoveStubAlongEdge(rest, result, s, c.first - 1, s, xs, c.last, xl, &ok)) {
          if (!ok) return false;
          if (k + 1 < list.size() && list[k + 1].last == s - 1) {
            Crossing& other = list[k + 1];
            c.first = other.first, c.restFirst = other.restFirst, c.bandBefore = other.bandBefore;
            list.erase(list.begin() + static_cast<long>(k) + 1);
          } else {
            c.first = s, c.restFirst = HeadSpan(rest, s), c.bandBefore.reset();
          }
          again = k != 0;
        }
      } else if (B1 && B2 && A1 != A2) {
        // The stub below: the result stretch starting at row last + 1.
        int e = c.last + 1;
        while (e + 1 < result->rows && Head(result, e + 1)) ++e;
        const int xf = A1 ? f->last : f->first;
        const int xe = A1 ? Head(result, e)->first : Head(result, e)->last;
        if (MoveStubAlongEdge(rest, result, c.last + 1, e, c.first, xf, e, xe, &ok)) {
          if (!ok) return false;
          if (k > 0 && list[k - 1].first == e + 1) {
            Crossing& other = list[k - 1];
            other.first = c.first, other.restFirst = c.restFirst, other.bandBefore = c.bandBefore;
            list.erase(list.begin() + static_cast<long>(k));
            continue;
          }
          c.last = e, c.restLast = HeadSpan(rest, e), c.bandAfter.reset();
        }
      }
    }
    if (!again) ++k;
  }
  return true;
}

// One side of a crossing: `next` is the row beside the blob (first - 1 or last + 1), `step`
// the direction into the blob, `from` and `to` the rows examined, `near` and `far` the rest
// runs of the blob's rows next to and away from that side, `beside` and `beyond` the band
// runs beside the blob on this side and the other, `otherResult` whether the result goes on
// beyond the blob.
struct Side {
  int next, step, from, to;
  std::optional<Span> near, far, beside, beyond;
  bool otherResult;
};

bool FollowSide(const PPicture* band, const PPicture* rest, PPicture* result, const Side& s, int t,
                const std::function<int(int)>& m) {
  const PRun* q = Head(result, s.next);
  if (!s.beside || !q || !s.near) return true;
  int b = q->first, e = q->last;
  const Span f = *s.near;
  const bool leftStraight = std::abs(f.first - b) <= 2 && std::abs(f.last - e) > 2;
  const bool rightStraight = std::abs(f.first - b) > 2 && std::abs(f.last - e) <= 2;
  if (!leftStraight && !rightStraight) return true;
  const bool neighbour = s.beyond && s.otherResult && s.far;
  int h = 0;
  auto besideRun = [&] {
    const PRun* n = Head(band, s.next);
    while (n && n->first != s.beside->first) n = n->next;
    return n;
  };
  if (leftStraight && neighbour && std::abs(s.far->first - b) <= 2) {
    const PRun* n = besideRun();
    while (n && n->last <= e) n = n->next;
    if (n && n->first - e < t) {
      if (std::abs(s.far->last - e) <= 2) h = n->last - n->first + 1;
      e = n->first;
    }
  } else if (rightStraight && neighbour && std::abs(s.far->last - e) <= 2 && s.beside->first < b) {
    const PRun* n = besideRun();
    while (n && n->next && n->next->first < b) n = n->next;
    if (n && b - n->last < t) {
      if (std::abs(s.far->first - b) <= 2) h = n->last - n->first + 1;
      b = n->last;
    }
  }
  // Follow the straight edge into the blob while the rest runs keep to it.
  const int edge = leftStraight ? b : e, base = m(s.next);
  int k = s.next, xk = 0;
  for (int r = s.from; s.step > 0 ? r <= s.to : r >= s.to; r += s.step) {
    const PRun* p = Head(rest, r);
    const int expected = edge - base + m(r);
    const int column = p ? (leftStraight ? p->first : p->last) : 0;
    if (!p || std::abs(column - expected) > 5) break;
    k = r, xk = column;
  }
  if (k == s.next) return true;
  const PRun* pk = Head(rest, k);
  if (h != 0) {
    if (leftStraight && xk < pk->last - h && pk->last - h < e) xk = pk->last - h;
    if (rightStraight && b < h + pk->first && h + pk->first < xk) xk = h + pk->first;
  }
  const int anchor = leftStraight ? e : b;
  for (int r = s.from; s.step > 0 ? r <= k : r >= k; r += s.step) {
    const PRun* p = Head(rest, r);
    if (!p) continue;
    const int boundary = EdgeColumn(k, xk, s.next, anchor, r);
    const bool ok = leftStraight ? Fill(result, p->first, boundary - 1, r) : Fill(result, boundary + 1, p->last, r);
    if (!ok) return false;
  }
  return true;
}

bool FollowEdges(const PPicture* band, const PPicture* rest, PPicture* result, int widest,
                 const std::function<int(int)>& m, const Crossings& list) {
  for (const Crossing& c : list) {
    if (c.first == kUnsetFirst || c.last == kUnsetLast || c.first > c.last) continue;
    // Rows settled only by CloseCrossings have no rest run recorded: the row's head run stands in.
    const auto top = c.restFirst ? c.restFirst : HeadSpan(rest, c.first);
    const auto bottom = c.restLast ? c.restLast : HeadSpan(rest, c.last);
    const Side upper{c.first - 1, 1, c.first, std::min(c.first + 3 * widest, c.last), top, bottom, c.bandBefore,
                     c.bandAfter, Head(result, c.last + 1) != nullptr};
    const Side lower{c.last + 1, -1, c.last, std::max(c.last - 3 * widest, c.first), bottom, top, c.bandAfter,
                     c.bandBefore, c.first > 0 && Head(result, c.first - 1) != nullptr};
    if (!FollowSide(band, rest, result, upper, widest, m) || !FollowSide(band, rest, result, lower, widest, m))
      return false;
  }
  return true;
}

}  // namespace

bool RepairCrossings(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest) {
  r0 = std::max(r0, 0);
  r1 = std::min(r1, result->rows - 1);
  if (r0 > r1) return true;
  Crossings list;
  if (!locate_intersects(band, rest, result, r0, r1, list) || !AbsorbStubs(rest, result, list)) return false;
  CloseCrossings(rest, r0, r1, list);
  return FollowEdges(band, rest, result, widest, r.position, list);
}

}  // namespace rastkit
