/*
 * Creates figures from their type number and manages a pointer array that deletes its figures on
 * destruction only when it owns them. CreateFigure returns null both for an unknown type and when
 * memory runs out, so callers must check the result.
 */
#include "figures/factory.h"

#include <new>

#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"

namespace quillarc {

CFigure* CreateFigure(int type) {
  switch (type) {
    case kFigLine: return new (std::nothrow) CFigLine;
    case kFigArc: return new (std::nothrow) CFigArc;
    case kFigCircle: return new (std::nothrow) CFigCirc;
    case kFigArrow: return new (std::nothrow) CFigArrow;
    case kFigText: return new (std::nothrow) CFigText;
    case kFigPoly: return new (std::nothrow) CFigPoly;
    case kFigOval: return new (std::nothrow) CFigOval;
    case kFigEArc: return new (std::nothrow) CFigEArc;
    case kFigFill: return new (std::nothrow) CFigFill;
    case kFigGuide: return new (std::nothrow) CFigGuide;
    case kFigGroup: return new (std::nothrow) CFigGroup;
    default: return nullptr;
  }
}

CFigPtrArray::~CFigPtrArray() {
  if (m_owning) DeleteAll();
}

void CFigPtrArray::DeleteAll() {
  for (CFigure*& fig : m_items) {
    delete fig;
    fig = nullptr;
  }
  m_items.clear();
}

int CFigPtrArray::Reserve(int n, int growBy) {
  if (n > 0 && static_cast<std::size_t>(n) > m_items.capacity()) {
    std::size_t target = static_cast<std::size_t>(n);
    // Rounds up to a whole multiple of growBy: for n = 10 and growBy = 8, (10 + 7) / 8 * 8 gives
    // 16. Only the capacity changes, never the size.
    if (growBy > 0) target = (target + static_cast<std::size_t>(growBy) - 1) / growBy * growBy;
    m_items.reserve(target);
  }
  return GetSize();
}

}  // namespace quillarc
