// Grouping, filtered selections and bulk edits of the figure list.
#include <algorithm>
#include <memory>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/selection.h"

namespace quillarc {

namespace {

// Accepts two opposite corners in any order by starting from a box of no size at the first.
// Corners (30, 5) and (10, 20) give x from 10 to 30 and y from 5 to 20.
CBBox WindowOf(const CDPoint* corner1, const CDPoint* corner2) {
  CBBox window(corner1->x, corner1->y, corner1->x, corner1->y);
  window.Extend(corner2->x, corner2->y);
  return window;
}

// Both limits are inclusive, and a box must keep within both.
bool FitsSize(const CBBox& box, double maxWidth, double maxHeight) {
  return box.Width() <= maxWidth && box.Height() <= maxHeight;
}

}  // namespace

// ---- group runs ----

int CFigGroup::GroupSelected(CFigSelection* selection) {
  // The selected figures move to the end of the list so that the new group is one unbroken run,
  // its first figure the head and the rest members. With b and d selected, A b C d becomes A C b
  // d. Both parts keep their order.
  std::vector<CFigure*> moved;
  std::size_t kept = 0;
  for (CFigure* fig : m_items) {
    if (!fig->IsSelected()) {
      m_items[kept++] = fig;
      continue;
    }
    // Old group marks go first, so a figure never carries the marks of two groups.
    fig->AndAttr(~(kAttrSelected | kAttrGroupBits));
    fig->OrAttr(moved.empty() ? kAttrGroupHead : kAttrGroupMember);
    moved.push_back(fig);
  }
  // Cuts the stale tail before the moved figures return through AddFigure; otherwise some pointers
  // would stand in the list twice.
  m_items.resize(kept);
  NoteRestructured();
  CountGuideLines();
  for (CFigure* fig : moved) {
    if (!AddFigure(fig)) delete fig;  // the array could not grow: nothing may leak
  }
  // The selected bits were cleared above, so the set has to be emptied to match.
  if (selection) selection->Clear();
  return 1;
}

int CFigGroup::UngroupSelected(CFigSelection* selection) {
  for (CFigure* fig : m_items) {
    if (fig->IsSelected()) fig->AndAttr(~(kAttrSelected | kAttrGroupBits));
  }
  if (selection) selection->Clear();
  return 1;
}

int CFigGroup::IsTextRange(int first, int last) const {
  // An empty or out-of-range run counts as no text range, so a result of 1 means at least one
  // figure was looked at.
  if (first < 0 || last >= GetCount() || first > last) return 0;
  for (int k = first; k <= last; ++k) {
    if (GetAt(k)->GetType() != kFigText) return 0;
  }
  return 1;
}

void CFigGroup::MarkRunAsGroup(int first, int last) {
  for (int k = std::max(first, 0); k <= last && k < GetCount(); ++k) {
    // Replaces just the group bits and leaves the other attributes, selection included, as they
    // are.
    GetAt(k)->AndAttr(~kAttrGroupBits)->OrAttr(k == first ? kAttrGroupHead : kAttrGroupMember);
  }
}

void CFigGroup::ClearGroupMarks(int n, const int* indices) {
  for (int k = 0; k < n; ++k) {
    if (indices[k] >= 0 && indices[k] < GetCount()) GetAt(indices[k])->AndAttr(~kAttrGroupBits);
  }
}

// ---- selection bookkeeping ----

void CFigGroup::RebuildSelection(CFigSelection* selection) {
  // The attribute bits are the source here and the set is derived from them. The pointer must not
  // be null, unlike in most calls of this class.
  selection->Clear();
  for (int i = 0; i < GetCount(); ++i) {
    if (GetAt(i)->IsSelected()) selection->AddRemove(GetAt(i), static_cast<std::uint32_t>(i), 0);
  }
}

// Either output may be null. Entries are appended, not replaced, so start with empty vectors;
// index k and word k then belong together and can be handed to SetAttrWords to restore the state.
int CFigGroup::CollectSelected(std::vector<int>* indices, std::vector<std::uint32_t>* words) const {
  int n = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (!GetAt(i)->IsSelected()) continue;
    ++n;
    if (indices) indices->push_back(i);
    if (words) words->push_back(GetAt(i)->GetAttr());
  }
  return n;
}

void CFigGroup::SetAttrWords(int n, const int* indices, const std::uint32_t* words) {
  for (int k = 0; k < n; ++k) {
    // Overwrites the whole word, selected and group bits included. A selection set is not touched,
    // so one that must agree needs RebuildSelection afterwards.
    if (indices[k] >= 0 && indices[k] < GetCount()) GetAt(indices[k])->SetAttr(words[k]);
  }
}

void CFigGroup::SetAttrWordsRange(int first, int last, const std::uint32_t* words) {
  for (int k = first; k <= last; ++k) {
    // Positions outside the list are skipped without shifting the words: with first = -2, figure 0
    // takes words[2].
    if (k >= 0 && k < GetCount()) GetAt(k)->SetAttr(words[k - first]);
  }
}

void CFigGroup::FirstSelectedLineStyle(int* lineType, int* widthIndex) const {
  *lineType = *widthIndex = 0;
  for (const CFigure* fig : m_items) {
    int t = 0, w = 0;
    // Selected figures that report no line style are passed over. If none has one, both outputs
    // stay 0.
    if (fig->IsSelected() && fig->GetLineStyle(&t, &w)) {
      *lineType = t;
      *widthIndex = w;
      return;
    }
  }
}

void CFigGroup::GetSelectedPoints(CLineStyleList* styles) const {
  styles->types.clear();
  styles->widths.clear();
  for (const CFigure* fig : m_items) {
    // Stops at the caller's capacity, so a larger selection is recorded only in part, from the
    // front of the list.
    if (static_cast<int>(styles->types.size()) >= styles->capacity) break;
    int t = 0, w = 0;
    if (!fig->IsSelected() || fig->GetLineStyle(&t, &w) != 1) continue;
    styles->types.push_back(t);
    styles->widths.push_back(w);
  }
  styles->count = static_cast<int>(styles->types.size());
}

void CFigGroup::RestoreSelectedLineStyles(const CLineStyleList& styles) {
  // The smallest of the three counts bounds the loop, so lists of unequal length are never read
  // past their end.
  const int n = std::min({styles.count, static_cast<int>(styles.types.size()), static_cast<int>(styles.widths.size())});
  int k = 0;
  for (CFigure* fig : m_items) {
    if (k >= n) break;
    if (!fig->IsSelected()) continue;
    const auto at = static_cast<std::size_t>(k);
    // An entry is used up only when a figure accepts the style. Figures without one are stepped
    // over as in GetSelectedPoints, so the entries meet the same figures as long as selection and
    // order are unchanged.
    if (fig->SetLineStyle(styles.types[at], styles.widths[at], 0) == 1) ++k;
  }
}

void CFigGroup::SetSelectedAttr(int lineType, int widthIndex, int which) {
  for (CFigure* fig : m_items) {
    if (fig->IsSelected()) fig->SetLineStyle(lineType, widthIndex, which);
  }
}

// ---- filtered selections ----

// Clears the bit only, or sets it and enters the figure: the set was emptied before.
void CFigGroup::MarkSelected(int index, int deselect, CFigSelection* selection) {
  CFigure* fig = GetAt(index);
  if (deselect) {
    fig->AndAttr(~kAttrSelected);
  } else {
    fig->OrAttr(kAttrSelected);
    if (selection) selection->AddRemove(fig, static_cast<std::uint32_t>(index), 0);
  }
}

// Returns whether the state changed. An unselected figure is selected; a selected one is
// deselected when toggle is set and otherwise left alone with false.
bool CFigGroup::TakeFigure(int index, int toggle, CFigSelection* selection) {
  const bool was = GetAt(index)->IsSelected();
  if (was && !toggle) return false;
  if (was) {
    DeselectAt(index, selection);
  } else {
    SelectAt(index, selection);
  }
  return true;
}

int CFigGroup::SelectSmallFigures(const CDPoint* corner1, const CDPoint* corner2, int toggle, double maxWidth,
                                  double maxHeight, CFigSelection* selection) {
  const CBBox window = WindowOf(corner1, corner2);
  const LayerVisibility layers;
  bool changed = false;
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    // Hidden figures, groups and texts are left out whatever their size.
    if (!IsVisible(fig, layers) || fig->IsGrouped() || fig->GetType() == kFigText) continue;
    CBBox box;
    // The whole box must lie in the window with no tolerance; touching or crossing it is not asked
    // about. A figure without an extent is skipped.
    if (!fig->GetExtent(&box) || !window.ContainsBox(box, 0.0) || !FitsSize(box, maxWidth, maxHeight)) continue;
    if (TakeFigure(i, toggle, selection)) changed = true;
  }
  return changed ? 1 : 0;
}

int CFigGroup::SelectAllUpToSize(int deselect, double maxWidth, double maxHeight, CFigSelection* selection) {
  if (m_items.empty()) return 0;
  if (selection) selection->Clear();
  const LayerVisibility layers;
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    if (!IsVisible(fig, layers) || fig->IsGrouped() || fig->GetType() == kFigText) continue;
    CBBox box;
    if (!fig->GetExtent(&box) || !FitsSize(box, maxWidth, maxHeight)) continue;
    MarkSelected(i, deselect, selection);
  }
  // Returns 1 for a list that is not empty, even if no figure fitted; SelectSmallFigures instead
  // reports whether something changed.
  return 1;
}

int CFigGroup::SelectAll(int deselect, CFigSelection* selection) {
  if (m_items.empty()) return 0;
  if (selection) selection->Clear();
  // No visibility, group or type test applies here, so figures on hidden layers are marked as
  // well.
  for (int i = 0; i < GetCount(); ++i) MarkSelected(i, deselect, selection);
  return 1;
}

int CFigGroup::SelectTextInWindow(const CDPoint* corner1, const CDPoint* corner2, int toggle,
                                  CFigSelection* selection) {
  const CBBox window = WindowOf(corner1, corner2);
  const LayerVisibility layers;
  bool changed = false;
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    if (!IsVisible(fig, layers) || fig->GetType() != kFigText) continue;
    CBBox box;
    if (!fig->IsGrouped()) {
      if (fig->GetExtent(&box) && window.ContainsBox(box, 0.0) && TakeFigure(i, toggle, selection)) changed = true;
      continue;
    }
    // A grouped text is judged by its whole run: all its figures must be texts and their joint box
    // must lie in the window.
    int first = i, last = i;
    GetGroupRange(i, &first, &last);
    if (IsTextRange(first, last) && UnionExtents(first, last, &box) && window.ContainsBox(box, 0.0) &&
        TakeFigure(i, toggle, selection)) {
      changed = true;
      // TakeFigure has already switched figure i, so its new state decides for the run: 0 selects
      // the rest, 1 deselects it.
      SelectGroupRun(i, GetAt(i)->IsSelected() ? 0 : 1, selection);
    }
    // Jumps past the run so that toggling does not hit it again from its next member. For a run
    // from 4 to 6 the loop goes on at 7; the max keeps i from moving back.
    i = std::max(i, last);
  }
  return changed ? 1 : 0;
}

// ---- bulk operations ----

int CFigGroup::IsEmpty(int all) const {
  if (all) return m_items.empty() ? 1 : 0;
  // Guide lines do not count as content here, so this answer relies on m_guideLines being kept up
  // to date by CountGuideLines after the list is rebuilt.
  return GetCount() == m_guideLines ? 1 : 0;
}

CFigure* CFigGroup::GetLast() const { return m_items.empty() ? nullptr : m_items.back(); }

void CFigGroup::ReassignLayerAttr(int layer, int colour) {
  // A negative colour means no change. Guide lines keep their own colour even on the given layer.
  if (colour < 0) return;
  for (CFigure* fig : m_items) {
    if (fig->GetLayer() == layer && !fig->IsGuideLine()) fig->SetColour(colour);
  }
}

int CFigGroup::CopySelectedToLayer(const PageSize& page, int layer, int colour, CFigGroup* out) const {
  if (layer < 0 || colour < 0) return 0;
  // The old contents of out are dropped even when nothing is selected, and the result is still 1.
  // The source figures stay as they are, since only clones are changed.
  out->Clear();
  int copied = 0;
  for (const CFigure* fig : m_items) {
    if (!fig->IsSelected()) continue;
    std::unique_ptr<CFigure> clone = fig->Clone();
    if (!clone) continue;
    clone->SetLayer(layer);
    clone->SetColour(colour);
    if (out->AddFigure(std::move(clone))) ++copied;
  }
  if (copied) {
    out->UpdateBBox();
    out->m_sourcePage = page;
  }
  return 1;
}

int CFigGroup::MoveScaleRotateSelected(const CDPoint& from, const CDPoint& to, const CDPoint& base, double angle,
                                       double factor, int enable) {
  if (!enable) return 0;
  if (!TranslateSelected(to.x - from.x, to.y - from.y)) return 0;
  // Scaling is centred on the target point because the figures have already been moved there. A
  // factor of 1 skips the step, and a step returning 0 ends the sequence with the earlier ones in
  // place.
  if (factor != 1.0 && !ScaleSelected(to, factor)) return 0;
  return RotateSelected(base, angle);
}

int CFigGroup::ArraySelected(const PageSize& page, const CDPoint& /*base*/, int columns, int rows, double dx, double dy,
                             CFigGroup* out) const {
  out->Clear();
  int made = 0;
  auto place = [&](double mx, double my) {
    for (const CFigure* fig : m_items) {
      if (!fig->IsSelected()) continue;
      std::unique_ptr<CFigure> clone = fig->Clone();
      if (!clone) continue;
      clone->Move(mx, my);
      if (out->AddFigure(std::move(clone))) ++made;
    }
  };
  // Starts at 1 because the originals already stand in the first cell. With 3 columns and 2 rows
  // this makes 2 copies of each figure and the loop below 3, together columns * rows - 1.
  for (int i = 1; i < columns; ++i) place(i * dx, 0.0);
  // Rows go up the page, towards smaller y.
  for (int j = 1; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) place(i * dx, -j * dy);
  }
  if (made) {
    out->m_sourcePage = page;
    out->UpdateBBox();
  }
  return 1;
}

namespace {

std::unique_ptr<CFigPoly> PieceOf(const CFigPoly& source, const std::vector<CDPoint>& v, std::size_t from,
                                  std::size_t to) {
  auto piece = std::make_unique<CFigPoly>();
  piece->m_lineType = source.m_lineType;
  piece->m_widthIndex = source.m_widthIndex;
  piece->SetLayer(source.GetLayer());
  piece->SetColour(source.GetColour());
  // Both bounds are inclusive, hence the + 1 on the end iterator. The caller must keep from <= to
  // < v.size().
  piece->m_vertices.assign(v.begin() + static_cast<std::ptrdiff_t>(from),
                           v.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  return piece;
}

}  // namespace

// The polylines are replaced by their pieces, which end the list. An exploded polyline
// is deleted: nothing refers to it once it has left the list.
int CFigGroup::ExplodePolylines(int mode) {
  // Mode 2 gives single lines; a higher mode gives polylines of up to mode - 1 segments each.
  if (mode <= 1) return 0;
  std::vector<std::unique_ptr<CFigure>> pieces;
  std::size_t kept = 0;
  for (CFigure* fig : m_items) {
    if (fig->GetType() != kFigPoly) {
      m_items[kept++] = fig;
      continue;
    }
    const auto& poly = *static_cast<CFigPoly*>(fig);
    std::vector<CDPoint> v = poly.m_vertices;
    // Repeating the first vertex turns the closing edge into an ordinary segment. The size test
    // avoids front() on an empty list and a segment of no length from a single vertex.
    if (!poly.IsOpen() && v.size() > 1) v.push_back(v.front());
    if (mode == 2) {
      for (std::size_t k = 0; k + 1 < v.size(); ++k) {
        auto line = std::make_unique<CFigLine>();
        line->m_lineType = poly.m_lineType;
        line->m_widthIndex = poly.m_widthIndex;
        line->SetLayer(poly.GetLayer());
        line->SetColour(poly.GetColour());
        line->m_start = v[k];
        line->m_end = v[k + 1];
        pieces.push_back(std::move(line));
      }
    } else {
      const auto step = static_cast<std::size_t>(mode - 1);
      for (std::size_t start = 0; start + 1 < v.size();) {
        // Neighbouring pieces share a vertex, so no edge is lost. In mode 4 the step is 3, and
        // vertices 0 to 7 give the pieces 0-3, 3-6 and 6-7.
        const std::size_t end = std::min(start + step, v.size() - 1);
        pieces.push_back(PieceOf(poly, v, start, end));
        start = end;
      }
    }
    // Has to come after the last use of poly, which refers to this same object.
    delete fig;
  }
  // Drops the tail, which may still hold pointers to polylines deleted above.
  m_items.resize(kept);
  NoteRestructured();
  CountGuideLines();
  for (auto& piece : pieces) {
    // The list owns the piece only once AddFigure succeeds, so release waits for that; a refused
    // piece is freed with the vector.
    if (AddFigure(piece.get())) piece.release();
  }
  return 1;
}

}  // namespace quillarc
