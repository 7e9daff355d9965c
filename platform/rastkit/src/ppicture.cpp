#include "rastkit/ppicture.h"

#include <algorithm>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/rastkit.h"

namespace {

constexpr int kMaxSide = 32767;

PRun* NewRun(PPicture* p, int first, int last, PRun* next) {
  auto* r = static_cast<PRun*>(BlockPoolAlloc(&p->pool));
  if (!r) return nullptr;
  r->next = next;
  r->first = static_cast<std::int16_t>(first);
  r->last = static_cast<std::int16_t>(last);
  return r;
}

void ReleaseRun(PPicture* p, PRun* r) { BlockPoolRelease(&p->pool, r); }

int OutOfMemory(const char* where) {
  rastSetLastError(KitErrorMessage(1, where));
  return 0;
}

// Clips (first, length) to the picture's columns; false when nothing is left.
bool ClipSpan(const PPicture* p, int row, int first, int length, int* a, int* b) {
  if (row < 0 || row >= p->rows || length <= 0) return false;
  long lo = first, hi = static_cast<long>(first) + length - 1;
  lo = std::max(lo, 0L);
  hi = std::min(hi, static_cast<long>(p->width) - 1);
  if (lo > hi) return false;
  *a = static_cast<int>(lo);
  *b = static_cast<int>(hi);
  return true;
}

// The black spans of every row as (first, last) pairs, for the whole-picture operations.
using Rows = std::vector<std::vector<std::pair<int, int>>>;

Rows Spans(const PPicture* p) {
  Rows rows(p->rows);
  for (int y = 0; y < p->rows; ++y) {
    for (const PRun* r = p->heads[y]; r; r = r->next) rows[y].emplace_back(r->first, r->last);
  }
  return rows;
}

}  // namespace

PPicture* AllocPPicture(int rows, int width) {
  if (rows < 1 || rows > kMaxSide || width < 1 || width > kMaxSide) {
    rastSetLastError(KitErrorMessage(2, "AllocPPicture"));
    return nullptr;
  }
  auto* p = static_cast<PPicture*>(KitCalloc(1, sizeof(PPicture)));
  if (!p) {
    OutOfMemory("AllocPPicture");
    return nullptr;
  }
  p->heads = static_cast<PRun**>(KitCalloc(static_cast<std::size_t>(rows), sizeof(PRun*)));
  if (!p->heads) {
    KitFree(p);
    OutOfMemory("AllocPPicture");
    return nullptr;
  }
  p->rows = static_cast<std::int16_t>(rows);
  p->width = static_cast<std::int16_t>(width);
  BlockPoolInit(&p->pool, sizeof(PRun));
  RewindPPicture(p, -1);
  return p;
}

void FreePPicture(PPicture* p) {
  if (!p) return;
  BlockPoolFreeAll(&p->pool);
  KitFree(p->heads);
  KitFree(p);
}

void ClearPPicture(PPicture* p) {
  std::fill(p->heads, p->heads + p->rows, nullptr);
  BlockPoolFreeAll(&p->pool);
  RewindPPicture(p, -1);
}

int BlackPSlice(PPicture* p, int first, int row, int length) {
  int a, b;
  if (!ClipSpan(p, row, first, length, &a, &b)) return 1;
  // Find the first run that ends at or after a - 1 (it may touch or overlap the span).
  PRun** link = &p->heads[row];
  while (*link && (*link)->last < a - 1) link = &(*link)->next;
  PRun* r = *link;
  if (!r || r->first > b + 1) {
    PRun* fresh = NewRun(p, a, b, r);
    if (!fresh) return OutOfMemory("BlackPSlice");
    *link = fresh;
    return 1;
  }
  // r touches the span: widen it and swallow every later run the span reaches.
  r->first = static_cast<std::int16_t>(std::min<int>(r->first, a));
  int last = std::max<int>(r->last, b);
  while (r->next && r->next->first <= last + 1) {
    PRun* gone = r->next;
    last = std::max<int>(last, gone->last);
    r->next = gone->next;
    if (p->iterNext == gone) p->iterNext = r->next;
    ReleaseRun(p, gone);
  }
  r->last = static_cast<std::int16_t>(last);
  return 1;
}

int WhitePSlice(PPicture* p, int first, int row, int length) {
  int a, b;
  if (!ClipSpan(p, row, first, length, &a, &b)) return 1;
  PRun** link = &p->heads[row];
  while (*link) {
    PRun* r = *link;
    if (r->last < a) {
      link = &r->next;
      continue;
    }
    if (r->first > b) break;
    if (r->first < a && r->last > b) {
      // The span lies inside the run: split it.
      PRun* tail = NewRun(p, b + 1, r->last, r->next);
      if (!tail) return OutOfMemory("WhitePSlice");
      r->last = static_cast<std::int16_t>(a - 1);
      r->next = tail;
      return 1;
    }
    if (r->first < a) {
      r->last = static_cast<std::int16_t>(a - 1);
      link = &r->next;
    } else if (r->last > b) {
      r->first = static_cast<std::int16_t>(b + 1);
      break;
    } else {
      *link = r->next;
      if (p->iterNext == r) p->iterNext = r->next;
      ReleaseRun(p, r);
    }
  }
  return 1;
}

void RewindPPicture(PPicture* p, int row) {
  p->iterRow = row < 0 ? 0 : row;
  p->iterNext = p->iterRow < p->rows ? p->heads[p->iterRow] : nullptr;
}

int NextPSlice(PPicture* p, int* first, int* row, int* length) {
  while (!p->iterNext) {
    if (++p->iterRow >= p->rows) {
      p->iterRow = p->rows;
      return 0;
    }
    p->iterNext = p->heads[p->iterRow];
  }
  PRun* r = p->iterNext;
  p->iterNext = r->next;  // advance first, so the caller may clear r
  *first = r->first;
  *row = p->iterRow;
  *length = r->last - r->first + 1;
  return 1;
}

void DropPPictureRow(PPicture* p, int row) {
  if (row < 0 || row >= p->rows || !p->heads[row]) return;
  PRun* head = p->heads[row];
  if (p->iterRow == row) p->iterNext = nullptr;
  p->heads[row] = nullptr;
  ReleaseRun(p, head);
}

int MovePPictureRow(PPicture* src, PPicture* dst, int row) {
  if (row < 0 || row >= src->rows || row >= dst->rows) return 1;
  // Build the copy first so that a failure changes neither picture.
  PRun* copy = nullptr;
  PRun** tail = &copy;
  for (const PRun* r = src->heads[row]; r; r = r->next) {
    PRun* n = NewRun(dst, r->first, std::min<int>(r->last, dst->width - 1), nullptr);
    if (!n) {
      for (PRun* c = copy; c;) {
        PRun* next = c->next;
        ReleaseRun(dst, c);
        c = next;
      }
      return OutOfMemory("MovePPictureRow");
    }
    *tail = n;
    tail = &n->next;
  }
  for (PRun* r = dst->heads[row]; r;) {
    PRun* next = r->next;
    ReleaseRun(dst, r);
    r = next;
  }
  dst->heads[row] = copy;
  if (dst->iterRow == row) dst->iterNext = nullptr;
  for (PRun* r = src->heads[row]; r;) {
    PRun* next = r->next;
    ReleaseRun(src, r);
    r = next;
  }
  src->heads[row] = nullptr;
  if (src->iterRow == row) src->iterNext = nullptr;
  return 1;
}

int GrowPPicture(const PPicture* src, PPicture* dst) {
  for (int y = 0; y < src->rows; ++y) {
    for (const PRun* r = src->heads[y]; r; r = r->next) {
      int len = r->last - r->first + 3;
      for (int dy = -1; dy <= 1; ++dy) {
        if (!BlackPSlice(dst, r->first - 1, y + dy, len)) return 0;
      }
    }
  }
  return 1;
}

int ShrinkPPicture(const PPicture* src, PPicture* dst) {
  Rows rows = Spans(src);
  // A pixel survives when its row and the rows above and below are black over
  // [x - 1, x + 1]: intersect each run, narrowed by one column at both ends, with the
  // runs of the neighbouring rows narrowed the same way.
  auto narrowed = [&](int y) {
    std::vector<std::pair<int, int>> out;
    if (y < 0 || y >= src->rows) return out;
    // Columns outside the picture are white, so the end columns never survive.
    for (auto [a, b] : rows[y]) {
      if (b - a >= 2) out.emplace_back(a + 1, b - 1);
    }
    return out;
  };
  auto intersect = [](const std::vector<std::pair<int, int>>& u, const std::vector<std::pair<int, int>>& v) {
    std::vector<std::pair<int, int>> out;
    std::size_t i = 0, j = 0;
    while (i < u.size() && j < v.size()) {
      int a = std::max(u[i].first, v[j].first), b = std::min(u[i].second, v[j].second);
      if (a <= b) out.emplace_back(a, b);
      (u[i].second < v[j].second) ? ++i : ++j;
    }
    return out;
  };
  ClearPPicture(dst);
  for (int y = 0; y < src->rows && y < dst->rows; ++y) {
    auto keep = intersect(intersect(narrowed(y - 1), narrowed(y)), narrowed(y + 1));
    for (auto [a, b] : keep) {
      if (!BlackPSlice(dst, a, y, b - a + 1)) return 0;
    }
  }
  return 1;
}

int MirrorPPicture(const PPicture* src, PPicture* dst) {
  if (dst->rows != src->width || dst->width != src->rows) {
    rastSetLastError(KitErrorMessage(2, "MirrorPPicture"));
    return 0;
  }
  ClearPPicture(dst);
  // Sweep the columns of source left to right; a run of the transpose's row x is a
  // stretch of consecutive source rows that are black at column x.
  std::vector<const PRun*> cursor(src->heads, src->heads + src->rows);
  for (int x = 0; x < src->width; ++x) {
    int start = -1;
    for (int y = 0; y <= src->rows; ++y) {
      bool black = false;
      if (y < src->rows) {
        while (cursor[y] && cursor[y]->last < x) cursor[y] = cursor[y]->next;
        black = cursor[y] && cursor[y]->first <= x;
      }
      if (black && start < 0) start = y;
      if (!black && start >= 0) {
        if (!BlackPSlice(dst, start, x, y - start)) return 0;
        start = -1;
      }
    }
  }
  return 1;
}
