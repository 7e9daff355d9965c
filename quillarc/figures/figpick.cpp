// Picking on the figure list: the nearest figure and point, window and crossing
// selection, and the group runs they take whole.
#include "figures/figgroup.h"
#include "figures/figindex.h"
#include "figures/figpoly.h"
#include "figures/selection.h"

namespace quillarc {

// Shared search behind the nearest queries. The answer callback decides whether a member qualifies
// and fills in the figure, point and squared distance; that figure may differ from the member
// asked. The outputs are written only when something was found.
template <typename Answer>
int CFigGroup::NearestAnswer(CDPoint p, CFigure** fig, CDPoint* out, double* dist2, Answer answer) {
  CFigure* best = nullptr;
  CDPoint bestPoint;
  double bestD = kFarDistance;
  int bestIndex = -1;
  // The index reads bestD back through the second callback to decide when to stop, so it has to
  // shrink as soon as a better answer is found. Visits follow distance, not list order, so ties
  // need the explicit index comparison: if 7 is visited before 3 at the same distance, 3 wins.
  SpatialIndex().VisitByDistance(
      p,
      [&](int i) {
        CFigure* member = GetAt(i);
        CFigure* who = nullptr;
        CDPoint point;
        double d;
        if (!member || !answer(member, &who, &point, &d)) return;
        // The scan in list order keeps the first of equal distances.
        if (d < bestD || (bestIndex >= 0 && d == bestD && i < bestIndex)) {
          best = who;
          bestPoint = point;
          bestD = d;
          bestIndex = i;
        }
      },
      [&] { return bestD; });
  if (!best) return 0;
  *fig = best;
  *out = bestPoint;
  *dist2 = bestD;
  return 1;
}

int CFigGroup::FindNearest(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2, int mode) {
  *fig = nullptr;
  // The visibility is fetched once for the whole search; when it is not known, the search gives 0,
  // with the figure already set to null.
  const LayerVisibility layers;
  if (!layers.known) return 0;
  return NearestAnswer(*p, fig, out, dist2, [&](CFigure* member, CFigure** who, CDPoint* point, double* d) {
    // Mode 1 leaves out guides and mode 2 leaves out everything else; other values admit both.
    // Guides are not held to layer visibility here.
    const bool candidate = member->IsGuideLine() ? mode != 1 : (mode != 2 && layers.Shows(member->GetLayer()));
    return candidate && member->NearestPoint(p, who, point, d);
  });
}

// Has no mode, and guides must lie on a shown layer like other figures. On failure the outputs
// keep their former values.
int CFigGroup::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const LayerVisibility layers;
  if (!layers.known) return 0;
  return NearestAnswer(*p, fig, out, dist2, [&](CFigure* member, CFigure** who, CDPoint* point, double* d) {
    return layers.Shows(member->GetLayer()) && member->NearestPoint(p, who, point, d);
  });
}

// Ranks by end points alone: a line passing 1 away whose nearer end is 50 away competes with 2500.
// The search by key boxes still holds, since a box is no farther away than an end point inside it.
int CFigGroup::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const LayerVisibility layers;
  if (!layers.known) return 0;
  return NearestAnswer(*p, fig, out, dist2, [&](CFigure* member, CFigure** who, CDPoint* point, double* d) {
    return layers.Shows(member->GetLayer()) && member->NearestEndPoint(p, who, point, d);
  });
}

// Finds the nearest line, polyline segment or guide within the pick tolerance and returns its list
// index, or -1 with keyPoints untouched. Candidates arrive in list order, so the strict comparison
// keeps the first of equals.
int CFigGroup::SnapToNearestLinear(const CDPoint* p, CDPoint keyPoints[2], const std::int32_t* layerFlags, int mode) {
  const double tol2 = GetPickTolerance() * GetPickTolerance();
  int best = -1, bestSegment = 0;
  double bestD = kFarDistance;
  std::vector<int> near;
  SpatialIndex().Near(*p, GetPickTolerance(), &near);
  for (int i : near) {
    CFigure* fig = GetAt(i);
    const int type = fig->GetType();
    if (type != kFigLine && type != kFigPoly && type != kFigGuide) continue;
    // Guides obey only the mode. Other figures also need a nonzero flag for their layer, and a
    // layer number out of range is refused before it can index the table; a null table lets each
    // layer through.
    if (type == kFigGuide) {
      if (mode == 1) continue;
    } else {
      const int layer = fig->GetLayer();
      if (mode == 2) continue;
      if (layerFlags && (layer < 0 || layer >= kFigLayerCount || layerFlags[layer] == 0)) continue;
    }
    int segment = 0;
    double d;
    // Both sides are squared. A guide reports its value raised by a tenth: with tolerance 10, one
    // lying 9.6 away gives about 101.4 and misses the limit of 100.
    if (fig->DistanceTo(p, &segment, &d) && d <= tol2 && d < bestD) {
      best = i;
      bestD = d;
      bestSegment = segment;
    }
  }
  if (best < 0) return -1;
  CFigure* fig = GetAt(best);
  // A polyline has to give the segment that was hit, because its key points are the first and last
  // vertices of the whole chain.
  if (fig->GetType() == kFigPoly) {
    static_cast<CFigPoly*>(fig)->GetSegment(bestSegment, &keyPoints[0], &keyPoints[1]);
  } else {
    fig->GetKeyPoints(keyPoints);
  }
  return best;
}

// Returns 1 only if the selection changed. An already selected figure is left alone unless toggle
// is set.
int CFigGroup::PickAt(const CDPoint* p, int toggle, CFigSelection* selection) {
  int index = 0;
  double d;
  if (!NearestFigureIndex(p, &index, &d)) return 0;
  CFigure* fig = GetAt(index);
  // Saved before the change, because the rest of the group run must follow the state the picked
  // figure had, not its new one.
  const bool wasSelected = fig->IsSelected();
  if (wasSelected && !toggle) return 0;
  if (wasSelected) {
    DeselectAt(index, selection);
  } else {
    SelectAt(index, selection);
  }
  if (fig->IsGrouped()) SelectGroupRun(index, wasSelected ? 1 : 0, selection);
  return 1;
}

// Takes the member at index (and its group run): flips it with toggle, else selects it
// unless it already is. Returns the last index of what it covered and notes a change.
namespace {
struct Taker {
  CFigGroup& list;
  int toggle;
  CFigSelection* selection;
  bool changed = false;

  int Take(int index) {
    CFigure* fig = list.GetAt(index);
    const bool was = fig->IsSelected();
    // Nothing changes here, but the caller still has to jump past the run, so its last index is
    // looked up.
    if (was && !toggle) return fig->IsGrouped() ? LastOfRun(index) : index;
    if (was) {
      list.DeselectAt(index, selection);
    } else {
      list.SelectAt(index, selection);
    }
    changed = true;
    return fig->IsGrouped() ? list.SelectGroupRun(index, was ? 1 : 0, selection) : index;
  }
  int LastOfRun(int index) const {
    int first = index, last = index;
    list.GetGroupRange(index, &first, &last);
    return last;
  }
};
}  // namespace

int CFigGroup::SelectInWindow(const CDPoint* corner1, const CDPoint* corner2, int toggle, CFigSelection* selection) {
  // Starting from one corner and extending to the other lets the corners come in either order.
  CBBox window(corner1->x, corner1->y, corner1->x, corner1->y);
  window.Extend(corner2->x, corner2->y);
  const LayerVisibility layers;
  Taker taker{*this, toggle, selection};
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    if (!IsVisible(fig, layers)) continue;
    CBBox box;
    int last = i;
    // A grouped figure is judged by the box of its whole run, so a run is taken entirely or not at
    // all.
    const bool hasBox = fig->IsGrouped() ? GetGroupExtent(i, &box, &last) != 0 : fig->GetExtent(&box) != 0;
    if (hasBox && window.ContainsBox(box, 0.0)) {
      i = taker.Take(i);
    } else if (fig->IsGrouped()) {
      // The other members would give the same box, so the scan moves on: a run at 3 to 6 that
      // fails at 3 continues with 7.
      i = last;
    }
  }
  return taker.changed ? 1 : 0;
}

// A group run is taken once: the scan goes on after it, so that a second member the
// segment meets does not flip the run back.
int CFigGroup::SelectCrossing(const CDPoint* start, const CDPoint* end, int toggle, CFigSelection* selection) {
  const LayerVisibility layers;
  Taker taker{*this, toggle, selection};
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    // One crossed member is enough to take the run, including members before it that the segment
    // missed.
    if (IsVisible(fig, layers) && fig->CrossesSegment(start, end)) i = taker.Take(i);
  }
  return taker.changed ? 1 : 0;
}

// ---- group runs ----

int CFigGroup::SelectGroupRun(int index, int deselect, CFigSelection* selection) {
  // Applies the change to the run's other members; the figure at index is left to the caller. With
  // a head at 3, members to 6 and index 5, it handles 4, 3 and 6 and returns 6.
  if (index < 0 || index >= GetCount()) return index;
  auto apply = [&](int k) { deselect ? DeselectAt(k, selection) : SelectAt(k, selection); };
  if (!GetAt(index)->IsGroupHead()) {
    for (int k = index - 1; k >= 0; --k) {
      CFigure* fig = GetAt(k);
      if (!fig->IsGrouped()) break;
      apply(k);
      // The head belongs to the run, so it is changed before the walk stops; going further would
      // enter the run in front.
      if (fig->IsGroupHead()) break;
    }
  }
  int last = index;
  for (int k = index + 1; k < GetCount() && GetAt(k)->IsGroupMember(); ++k) {
    apply(k);
    last = k;
  }
  return last;
}

// Finds the run's limits without changing anything and returns its length, so 3 to 6 gives 4. An
// ungrouped or invalid index gives 0, with both limits equal to index.
int CFigGroup::GetGroupRange(int index, int* first, int* last) const {
  *first = *last = index;
  if (index < 0 || index >= GetCount() || !GetAt(index)->IsGrouped()) return 0;
  if (!GetAt(index)->IsGroupHead()) {
    for (int k = index - 1; k >= 0; --k) {
      const CFigure* fig = GetAt(k);
      if (!fig->IsGrouped()) break;
      // The start moves only once a head is reached; without one it stays at index.
      if (fig->IsGroupHead()) {
        *first = k;
        break;
      }
    }
  }
  for (int k = index + 1; k < GetCount() && GetAt(k)->IsGroupMember(); ++k) *last = k;
  return *last - *first + 1;
}

// Limits outside the list are cut back to it. If no figure yields an extent, the box stays empty
// and the result is 0.
int CFigGroup::UnionExtents(int first, int last, CBBox* out) const {
  out->SetEmpty();
  if (first < 0) first = 0;
  if (last >= GetCount()) last = GetCount() - 1;
  bool any = false;
  for (int k = first; k <= last; ++k) {
    CBBox box;
    if (GetAt(k)->GetExtent(&box)) {
      out->Union(box);
      any = true;
    }
  }
  return any ? 1 : 0;
}

int CFigGroup::GetGroupExtent(int index, CBBox* out, int* last) const {
  int first = index, end = index;
  // On failure last is 0, not index, so it has meaning only after a nonzero result.
  if (!GetGroupRange(index, &first, &end)) {
    *last = 0;
    return 0;
  }
  *last = end;
  UnionExtents(first, end, out);
  return 1;
}

}  // namespace quillarc
