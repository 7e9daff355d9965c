// The undo records of every operation kind: figure records restore by exchanging list
// entries with kept copies, unlinking or re-appending figures at the end of the list,
// or deleting the selected figures and pasting kept copies; raster records keep their
// raster in the manager's snapshot files and read it back through the current layer.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/document.h"
#include "app/undo.h"
#include "undobase.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// FreeData has to run while the object still exists, so figures are released through here and not
// with a bare delete. Null is accepted, which lets callers pass a slot that was not filled.
void DestroyFigure(CFigure* fig) {
  if (!fig) return;
  fig->FreeData();
  delete fig;
}

// Figures a record holds, deleted with it.
struct HeldFigures {
  std::vector<CFigure*> figures;
  HeldFigures() = default;
  // Copying is forbidden because both copies would hold the same raw pointers and each destructor
  // would delete them.
  HeldFigures(const HeldFigures&) = delete;
  HeldFigures& operator=(const HeldFigures&) = delete;
  ~HeldFigures() { Release(); }
  void Release() {
    for (CFigure* fig : figures) DestroyFigure(fig);
    figures.clear();
  }
};

// Shared list operations for the figure records. The figure list holds raw pointers, so the rule
// throughout is that a figure belongs either to the list or to a record: whoever unlinks it must
// delete it or hold it.
class Record : public UndoRecordBase {
 public:
  using UndoRecordBase::UndoRecordBase;

 protected:
  CFigSelection& DocSelection() const { return Doc().m_selection; }
  PageSize Page() const {
    PageSize page;
    // Without a layer that has an image the page keeps the values PageSize starts with.
    if (Layer() && !Layer()->IsEmpty() && Layer()->m_image) Layer()->GetSizeMm(&page.width, &page.height);
    return page;
  }
  // Derives the document's selection from the list again; needed after operations that add, drop
  // or re-mark figures without updating that selection themselves.
  void Rebuild() const { List().RebuildSelection(&DocSelection()); }
  // Unlinks the last n figures and deletes them; 0 when the list is shorter.
  int DropAndDelete(int n) const {
    // A count of 0 passes the check and returns 1 with nothing removed, so callers see an empty
    // drop as success.
    if (n < 0 || n > List().GetCount()) return 0;
    std::vector<CFigure*> dropped;
    // The pointers are collected before DropLast, because afterwards the list can no longer supply
    // them. Deleting comes last, so the list does not hold a dead pointer in between.
    for (int i = List().GetCount() - n; i < List().GetCount(); ++i) dropped.push_back(List().GetAt(i));
    List().DropLast(n);
    for (CFigure* fig : dropped) DestroyFigure(fig);
    return 1;
  }
  // Unlinks the selected figures and deletes them.
  void DeleteSelectedFigures(CFigSelection* selection) const {
    // Relies on DeleteSelected unlinking exactly the figures whose IsSelected is set. These are
    // gathered first and destroyed after the list has let go of them.
    std::vector<CFigure*> selected;
    for (int i = 0; i < List().GetCount(); ++i)
      if (List().GetAt(i)->IsSelected()) selected.push_back(List().GetAt(i));
    List().DeleteSelected(selection);
    for (CFigure* fig : selected) DestroyFigure(fig);
  }
  int Paste(const CFigGroup& source, CFigSelection* selection) const {
    // Passes no page and zeros for the two numeric arguments; redo of a paste calls PasteGroup
    // directly because it needs real values there.
    return List().PasteGroup(nullptr, selection, 0, 0, source);
  }
  // Appends the held figures in order, stopping at the first failure; 1 when all went.
  int AppendHeld(HeldFigures* held) const {
    std::size_t done = 0;
    for (; done < held->figures.size(); ++done) {
      if (!List().AddFigure(held->figures[done])) break;
    }
    // Figures the list accepted are removed from held, or its destructor would delete them a
    // second time. After a failure the rest stay in held and are still owned there: with 4 held
    // and the third refused, 2 are in the list and 2 remain.
    held->figures.erase(held->figures.begin(), held->figures.begin() + static_cast<std::ptrdiff_t>(done));
    return held->figures.empty();
  }
  // Unlinks the last n figures into held (in list order).
  void TakeLast(int n, HeldFigures* held) const {
    // Does not check n, so the caller must make sure the list has at least n figures; a larger n
    // would give a negative start index. The figures move as they are, without cloning, and held
    // becomes their owner.
    for (int i = List().GetCount() - n; i < List().GetCount(); ++i) held->figures.push_back(List().GetAt(i));
    List().DropLast(n);
  }
};

// ---------------------------------------------------------------------------------------
// Figure records

// Appended figures (25, 26, 27, 36, 59).
class AppendedRecord : public Record {
 public:
  AppendedRecord(CUndoManager* m, int kind, void* data) : Record(m, kind) {
    // For a dimension, data points to an int holding the command code, which is copied here; the
    // pointer is not kept.
    if (kind == UndoAddDimension && data) m_code = *static_cast<int*>(data);
  }
  int Begin(void* data) override {
    if (m_kind == UndoAddFigures || m_kind == UndoAddFigureBlock)
      m_count = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    return 1;
  }
  // Each unit of v lowers the dimension count by one through the hundreds part of the code. Code
  // 12 gives 4 figures; after SetValue(1) it is 112 and gives 3.
  void SetValue(int v) override { m_code += v * 100; }
  int Undo() override {
    m_manager->m_undo1 = 0;
    const int n = Count();
    // A code that DimensionCount rejects arrives here as -1, and the list is left untouched.
    if (n < 0 || List().GetCount() < n) return 0;
    // A redo that failed halfway can leave figures in m_held; they must go before the new tail is
    // taken, or the next redo would append both.
    m_held.Release();
    TakeLast(n, &m_held);
    m_manager->m_redo1 = 1;
    // The balloon number steps back with the removed dimension, and Redo steps it forward again,
    // so the numbering stays in step with the list.
    if (m_kind == UndoAddDimension) Doc().m_cmdManager.PrevBalloonNumber();
    return 1;
  }
  int Redo() override {
    m_manager->m_redo1 = 0;
    if (m_held.figures.empty()) return 0;
    if (!AppendHeld(&m_held)) return 0;
    m_manager->m_undo1 = 1;
    if (m_kind == UndoAddDimension) Doc().m_cmdManager.NextBalloonNumber();
    return 1;
  }
  // The number of figures a dimension command appends, from its code.
  static int DimensionCount(int code) {
    int table[5] = {8, 4, 6, 5, 5};
    // The last two digits choose the row and column, the hundreds are subtracted from the result.
    // Code 203 has rest 3, so the first table gives 5, less 2 is 3 figures. Code 14 uses the
    // second table at digit 4 and gives 4.
    const int hundreds = code / 100, rest = code % 100;
    int digit = rest;
    if (rest >= 10) {
      const int second[5] = {6, 3, 4, 4, 4};
      std::copy(second, second + 5, table);
      digit = rest % 10;
    }
    // A digit outside 0 to 4 has no entry. The -1 returned makes Undo refuse instead of dropping a
    // wrong number of figures.
    if (digit < 0 || digit > 4) return -1;
    return table[digit] - hundreds;
  }

 private:
  int Count() const {
    switch (m_kind) {
      case UndoAddFigure: return 1;
      case UndoAddRectangle: return 4;
      case UndoAddDimension: return DimensionCount(m_code);
      default: return m_count;
    }
  }
  int m_code = 0;
  int m_count = 0;
  HeldFigures m_held;
};

// Swapped figures (30-33, 35, 40, 42, 51, 55, 56).
class SwapRecord : public Record {
 public:
  using Record::Record;
  // Clones the figures about to change, so it has to run before the command alters them. The
  // layout of data depends on the kind: one index, two indices, an UndoIndexList, a plain array,
  // or nothing when the list's own selection is used.
  int Begin(void* data) override {
    std::vector<int> indices;
    const auto* ints = static_cast<const int*>(data);
    switch (m_kind) {
      case UndoReplaceFigure:
      case UndoEditFigure:
      case UndoStretch:
        if (ints) indices.push_back(ints[0]);
        break;
      case UndoStretchAdd:
      case UndoRightAngle:
        if (ints) indices.assign(ints, ints + 2);
        break;
      case UndoEditFigures:
      case UndoProperties:
        if (const auto* list = static_cast<const UndoIndexList*>(data))
          indices.assign(list->indices, list->indices + list->count);
        break;
      case UndoEditTexts:
        // The array carries no length; the count comes from the manager's m_value, which must be
        // set before Begin. A negative value counts as 0.
        if (ints) indices.assign(ints, ints + std::max(0, m_manager->m_value));
        break;
      case UndoMeasureChange:
        // The index array ends with -1, and that terminator must be present.
        for (int i = 0; ints && ints[i] != -1; ++i) indices.push_back(ints[i]);
        break;
      case UndoLayerMove: {
        int index = -1;
        // Walks the selected figures in list order and stops at the selection's total or at the
        // end of the list, whichever comes first.
        for (CFigure* fig = List().FirstSelected(&index);
             fig && static_cast<int>(indices.size()) < DocSelection().m_total; fig = List().NextSelected(&index))
          indices.push_back(index);
        break;
      }
      default: break;
    }
    const bool keepSelected =
        m_kind == UndoReplaceFigure || m_kind == UndoEditTexts || m_kind == UndoLayerMove || m_kind == UndoStretch;
    for (int index : indices) {
      // An index outside the list, or one whose clone fails, is skipped in both vectors, so
      // m_indices[i] and m_kept.figures[i] keep belonging together. Begin still returns 1 when
      // nothing was kept; Acts then makes Undo and Redo return 0.
      if (index < 0 || index >= List().GetCount()) continue;
      CFigure* copy = List().GetAt(index)->Clone().release();
      if (!copy) continue;
      // For the other kinds the copy loses its selected mark, so the exchange puts back an
      // unselected figure.
      if (!keepSelected) copy->AndAttr(~kAttrSelected);
      m_indices.push_back(index);
      m_kept.figures.push_back(copy);
    }
    return 1;
  }
  int Undo() override {
    m_manager->m_undo1 = 0;
    if (!Acts()) return 0;
    // This kind also appended one figure, which is moved into m_added. It sat at the end, so
    // removing it does not shift the indices that Exchange uses.
    if (m_kind == UndoStretchAdd) {
      if (List().GetCount() == 0) return 0;
      m_added.Release();
      TakeLast(1, &m_added);
    }
    Exchange();
    m_manager->m_redo1 = 1;
    return 1;
  }
  int Redo() override {
    m_manager->m_redo1 = 0;
    if (!Acts()) return 0;
    // When the append fails, Exchange is not run, so m_kept still holds the versions for this
    // redo.
    if (m_kind == UndoStretchAdd && !AppendHeld(&m_added)) return 0;
    Exchange();
    m_manager->m_undo1 = 1;
    return 1;
  }

 private:
  bool Acts() const {
    // These kinds change two figures together, so a record that could keep just one of them does
    // nothing.
    if (m_kind == UndoStretchAdd || m_kind == UndoRightAngle) return m_kept.figures.size() == 2;
    return !m_kept.figures.empty();
  }
  // Works in both directions: the list gets the kept version and the record takes over the one it
  // replaced. After an undo m_kept holds the edited figures, and the next call puts them back.
  void Exchange() {
    for (std::size_t i = 0; i < m_indices.size(); ++i) {
      CFigure* old = List().ExchangeAt(m_indices[i], m_kept.figures[i]);
      // A null result is taken as no exchange, and the record goes on owning its copy.
      if (old) m_kept.figures[i] = old;
    }
    if (m_kind == UndoStretch) {
      // With the command's step counter at 0 no stretch is in progress, so the restored figures
      // lose their selected mark before the selection is rebuilt.
      if (Doc().m_cmdManager.StepCounter() == 0)
        for (int index : m_indices)
          if (index < List().GetCount()) List().GetAt(index)->AndAttr(~kAttrSelected);
      Rebuild();
    }
  }
  std::vector<int> m_indices;
  HeldFigures m_kept;
  HeldFigures m_added;
};

// Removed selection (19, 21), pasted selection (20), appended copies (44, 48, 50),
// transformed tail (23, 24), replaced selection (22, 46, 54) and joined (37).
class SelectionRecord : public Record {
 public:
  using Record::Record;
  // Runs while the original figures are still selected, since it copies them from the selection.
  // The paste and copy kinds store nothing here; the copy kinds are filled in Finish.
  int Begin(void*) override {
    switch (m_kind) {
      case UndoCut:
      case UndoDelete:
      case UndoRotate:
      case UndoFlip:
        m_set = DocSelection();
        List().CopySelected(Page(), &m_before);
        break;
      case UndoMoveResize:
      case UndoReplaceSelected:
      case UndoJoin: List().CopySelected(Page(), &m_before); break;
      case UndoTransform:
        m_set = DocSelection();
        List().CopySelected(Page(), &m_before);
        break;
      default: break;
    }
    return 1;
  }
  int Finish() override {
    // The new copies are the selection now: the record keeps them for redo.
    if (m_kind == UndoTransformCopy || m_kind == UndoArrayCopy || m_kind == UndoLayerCopy) {
      m_set = DocSelection();
      List().CopySelected(Page(), &m_before);
    }
    // Move and resize leaves the manager's undo flag cleared when it finishes, unlike the other
    // kinds here.
    if (m_kind == UndoMoveResize) m_manager->m_undo1 = 0;
    return 1;
  }
  int GetCategory() const override { return m_kind == UndoMoveResize ? 2 : 1; }
  int Undo() override {
    CFigSelection scratch;
    switch (m_kind) {
      case UndoCut:
      case UndoDelete: {
        // The figures come back at the end of the list, not at their old positions. With 3 of 10
        // cut, undo pastes them after the remaining 7, and Redo relies on that by dropping the
        // last 3.
        const int r = Undone(Paste(m_before, &scratch));
        Rebuild();
        return r;
      }
      case UndoPaste: DeleteSelectedFigures(&DocSelection()); return Undone(1);
      case UndoLayerCopy:
      case UndoTransformCopy:
      case UndoArrayCopy: {
        const int r = Undone(DropAndDelete(m_set.m_total));
        // The dropped copies were the selection: the set must not keep their indices.
        Rebuild();
        return r;
      }
      case UndoRotate:
      case UndoFlip: {
        // The changed figures must be copied into m_after before they are dropped, as Redo has no
        // other source for them. The scratch selection receives what Paste selects, and Rebuild
        // then sets the document's own.
        List().CopyLast(Page(), m_set.m_total, &m_after);
        DropAndDelete(m_set.m_total);
        const int r = Undone(Paste(m_before, &scratch));
        Rebuild();
        return r;
      }
      case UndoMoveResize:
      case UndoReplaceSelected:
      case UndoTransform: {
        // A transform works on the record's m_set, so AfterReplace must rebuild the document's
        // selection from the list afterwards; the other two kinds update that selection directly.
        CFigSelection* set = m_kind == UndoTransform ? &m_set : &DocSelection();
        List().CopySelected(Page(), &m_after);
        DeleteSelectedFigures(set);
        const int r = Undone(Paste(m_before, set));
        AfterReplace();
        return r;
      }
      case UndoJoin: {
        if (List().GetCount() == 0) return Undone(0);
        // The joined figure itself is moved out of the list, not cloned, and Redo hands the same
        // object back. Then the figures it was made from are pasted and the command is returned to
        // step 0.
        m_joined.Release();
        TakeLast(1, &m_joined);
        const int r = Undone(Paste(m_before, &DocSelection()));
        Doc().ClearSelection(0);
        Doc().m_cmdManager.SetStepCounter(0);
        Doc().m_cmdManager.ReleaseCursorClip();
        return r;
      }
      default: return 0;
    }
  }
  int Redo() override {
    CFigSelection scratch;
    switch (m_kind) {
      case UndoCut:
      case UndoDelete: {
        const int r = Redone(DropAndDelete(m_set.m_total));
        Rebuild();
        return r;
      }
      case UndoPaste: {
        const PageSize page = Page();
        // This kind keeps no copy of its own and takes the figures from the figure clipboard, with
        // the page and the minimum selection size, then enters move and resize as a paste does.
        const int r = Redone(List().PasteGroup(&page, &DocSelection(), 1, Doc().m_minSelHalfSize, FigureClipboard()));
        if (r) Doc().StartMoveResize();
        return r;
      }
      case UndoLayerCopy:
      case UndoTransformCopy:
      case UndoArrayCopy: {
        const int r = Redone(Paste(m_before, &DocSelection()));
        Rebuild();
        return r;
      }
      case UndoRotate:
      case UndoFlip: {
        // Undo left the restored originals at the end of the list, so they are the last m_total
        // figures here.
        DropAndDelete(m_set.m_total);
        const int r = Redone(Paste(m_after, &scratch));
        Rebuild();
        return r;
      }
      case UndoMoveResize:
      case UndoReplaceSelected:
      case UndoTransform: {
        CFigSelection* set = m_kind == UndoTransform ? &m_set : &DocSelection();
        DeleteSelectedFigures(set);
        const int r = Redone(Paste(m_after, set));
        AfterReplace();
        return r;
      }
      case UndoJoin: {
        // Relies on Undo having put the two source figures back at the end of the list.
        DropAndDelete(2);
        if (!AppendHeld(&m_joined)) return 0;
        m_manager->m_undo1 = 1;
        m_manager->m_redo1 = 0;
        Rebuild();
        return 1;
      }
      default: return 0;
    }
  }

 private:
  void AfterReplace() {
    if (m_kind == UndoTransform) Rebuild();
    if (m_kind == UndoMoveResize) Doc().StartMoveResize();
  }
  CFigSelection m_set;
  // For the three copy kinds this holds the new copies, which Redo pastes. For the others it holds
  // the selection as it was before the change, which Undo pastes.
  CFigGroup m_before;
  CFigGroup m_after;
  HeldFigures m_joined;
};

// Attribute changes: line style (29), group (57), ungroup (58).
class AttributeRecord : public Record {
 public:
  using Record::Record;
  int Begin(void* data) override {
    if (m_kind == UndoLineStyle) {
      // The record takes ownership of the LineStyleChange, so the caller must have made it with
      // new and must not delete it. Null is accepted here, and Undo and Redo then return 0.
      m_change.reset(static_cast<LineStyleChange*>(data));
      return 1;
    }
    // With nothing selected Begin returns 0.
    return List().CollectSelected(&m_indices, &m_words) > 0;
  }
  int Undo() override {
    m_manager->m_undo1 = 0;
    const int n = static_cast<int>(m_words.size());
    switch (m_kind) {
      case UndoLineStyle:
        if (!m_change) return 0;
        List().RestoreSelectedLineStyles(m_change->old);
        break;
      case UndoGroup:
        if (n > List().GetCount()) return 0;
        // Grouped figures form one run at the end of the list, so the words go there and not to
        // the saved indices. With 3 words and 10 figures the range is 7 to 9; the check above
        // keeps its start from going negative.
        List().SetAttrWordsRange(List().GetCount() - n, List().GetCount() - 1, m_words.data());
        Rebuild();
        break;
      default:
        // Ungrouping leaves the figures in place, so the saved indices still fit.
        List().SetAttrWords(n, m_indices.data(), m_words.data());
        Rebuild();
        break;
    }
    m_manager->m_redo1 = 1;
    return 1;
  }
  int Redo() override {
    m_manager->m_redo1 = 0;
    const int n = static_cast<int>(m_words.size());
    switch (m_kind) {
      case UndoLineStyle:
        if (!m_change) return 0;
        // Only what the change set: a type chosen alone leaves each width as it was.
        List().SetSelectedAttr(m_change->lineType, m_change->widthIndex, m_change->which);
        break;
      case UndoGroup:
        if (n > List().GetCount()) return 0;
        // As the group command leaves them: one run, not selected.
        for (int i = List().GetCount() - n; i < List().GetCount(); ++i) List().GetAt(i)->AndAttr(~kAttrSelected);
        List().MarkRunAsGroup(List().GetCount() - n, List().GetCount() - 1);
        Rebuild();
        break;
      default:
        List().ClearGroupMarks(n, m_indices.data());
        Rebuild();
        break;
    }
    m_manager->m_undo1 = 1;
    return 1;
  }

 private:
  std::unique_ptr<LineStyleChange> m_change;
  std::vector<int> m_indices;
  std::vector<std::uint32_t> m_words;
};

// Structure: polyline exploded into lines (52), a figure split in two (53).
class StructureRecord : public Record {
 public:
  using Record::Record;
  ~StructureRecord() override {
    DestroyFigure(m_original);
    for (CFigure* part : m_parts) DestroyFigure(part);
  }
  int Begin(void* data) override {
    const auto* fig = static_cast<const CFigure*>(data);
    CFigure* copy = fig ? fig->Clone().release() : nullptr;
    if (!copy) return 0;
    // The new clone is stored before the previous one is destroyed, so m_original does not point
    // to a deleted figure.
    DestroyFigure(std::exchange(m_original, copy));
    return 1;
  }
  // A split must already have appended its two parts, since they are cloned from the last two
  // places of the list: m_parts[0] from count - 2, m_parts[1] from count - 1.
  int Finish() override {
    if (m_kind != UndoSplit) return 1;
    if (List().GetCount() < 2) return 0;
    for (int i = 0; i < 2; ++i) {
      CFigure* copy = List().GetAt(List().GetCount() - 2 + i)->Clone().release();
      if (!copy) return 0;
      DestroyFigure(std::exchange(m_parts[i], copy));
    }
    return 1;
  }
  int Undo() override {
    if (m_kind == UndoExplodePolyline) {
      // The number dropped must equal the number of lines the polyline was exploded into, or
      // neighbouring figures would go too or lines would stay behind.
      if (!DropAndDelete(Segments())) return Undone(0);
      return Undone(AppendSelected(m_original));
    }
    if (!DropAndDelete(2)) return Undone(0);
    Doc().ClearFigureSelection();
    const int r = AppendSelected(m_original);
    Doc().m_cmdManager.SetSplitIndex(List().GetCount() - 1);
    return Undone(r);
  }
  int Redo() override {
    // The last figure is the original that Undo appended again.
    if (!DropAndDelete(1)) return Redone(0);
    if (m_kind == UndoExplodePolyline) return Redone(AppendLines());
    Doc().ClearFigureSelection();
    int r = m_parts[0] && m_parts[1];
    if (r) {
      // The list gets clones and the record keeps its own parts, so undo and redo can be repeated.
      // A clone the list refuses is still owned here and is destroyed.
      CFigure* first = m_parts[0]->Clone().release();
      r = first && List().AddFigure(first);
      if (!r) DestroyFigure(first);
      r = r && AppendSelected(m_parts[1]);
    }
    Doc().m_cmdManager.SetSplitIndex(List().GetCount() - 1);
    return Redone(r);
  }

 private:
  int Segments() const {
    const auto* poly = dynamic_cast<const CFigPoly*>(m_original);
    if (!poly) return 0;
    const int n = static_cast<int>(poly->m_vertices.size());
    // An open polyline of 4 vertices has 3 segments; a closed one has 4, because the last vertex
    // joins the first.
    return poly->IsOpen() ? std::max(0, n - 1) : n;
  }
  // Appends a clone of fig and selects it.
  int AppendSelected(const CFigure* fig) {
    CFigure* copy = fig ? fig->Clone().release() : nullptr;
    if (!copy) return 0;
    if (!List().AddFigure(copy)) {
      DestroyFigure(copy);
      return 0;
    }
    List().SelectAt(List().GetCount() - 1, &DocSelection());
    return 1;
  }
  int AppendLines() {
    const auto* poly = dynamic_cast<const CFigPoly*>(m_original);
    if (!poly) return 0;
    std::vector<CDPoint> v = poly->m_vertices;
    // Repeating the first vertex closes the outline: A, B, C becomes A, B, C, A and yields AB, BC
    // and CA.
    if (!poly->IsOpen() && v.size() > 1) v.push_back(v.front());
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
      auto line = std::make_unique<CFigLine>();
      line->m_lineType = poly->m_lineType;
      line->m_widthIndex = poly->m_widthIndex;
      line->SetLayer(poly->GetLayer());
      line->SetColour(poly->GetColour());
      line->SetDrawn(poly->GetDrawn());
      line->m_start = v[k];
      line->m_end = v[k + 1];
      if (!List().AddFigure(line.get())) return 0;
      // Ownership passes to the list after AddFigure succeeds; on failure the unique_ptr still
      // deletes the line.
      line.release();
    }
    return 1;
  }
  CFigure* m_original = nullptr;
  CFigure* m_parts[2] = {nullptr, nullptr};
};

// Layer deletion (61).
class DeleteLayerRecord : public Record {
 public:
  using Record::Record;
  // Carries out the removal as well as recording it: the figures are cloned first, and the layer
  // is then taken out of the document into m_layer. A clone failure returns before the layer is
  // touched.
  int Begin(void* data) override {
    const auto* pair = static_cast<const int*>(data);
    m_index = pair ? pair[0] : -1;
    if (m_index < 0 || m_index >= Doc().LayerCount()) {
      m_index = -1;
      return 0;
    }
    m_countBefore = Doc().LayerCount();
    m_current = Doc().m_currentLayer;
    m_figures.Clear();
    for (int i = 0; i < List().GetCount(); ++i) {
      CFigure* copy = List().GetAt(i)->Clone().release();
      if (!copy || !AppendKeepingSerial(copy)) return 0;
    }
    m_layer = Doc().TakeLayerAt(m_index);
    return m_layer != nullptr;
  }
  int Finish() override { return m_index >= 0; }
  int Undo() override {
    // Undo needs the layer in the record and exactly one layer fewer than before the deletion;
    // otherwise the saved index might no longer fit.
    if (m_index < 0 || !m_layer || Doc().LayerCount() != m_countBefore - 1) return 0;
    Doc().InsertLayerAt(m_index, std::move(m_layer));
    // Exchanges the whole list, so m_figures then holds the figures as they stood after the
    // deletion, and Redo restores those with the same swap.
    List().SwapMembers(&m_figures);
    Doc().SetCurrentLayer(m_current, 1);
    return Undone(1);
  }
  int Redo() override {
    // A layer still held here means the deletion is in effect, so there is nothing to redo.
    if (m_index < 0 || m_layer || Doc().LayerCount() != m_countBefore) return 0;
    m_layer = Doc().TakeLayerAt(m_index);
    if (!m_layer) return 0;
    List().SwapMembers(&m_figures);
    Doc().SetCurrentLayer(m_current, 1);
    return Redone(1);
  }

 private:
  int AppendKeepingSerial(CFigure* copy) {
    // The serial is read before AddFigure and written back after it, so the copy keeps the
    // original's serial whatever the list assigns on adding.
    const int serial = copy->GetSerial();
    if (!m_figures.AddFigure(copy)) {
      DestroyFigure(copy);
      return 0;
    }
    copy->SetSerial(serial);
    return 1;
  }
  int m_index = -1;
  int m_countBefore = 0;
  int m_current = 0;
  std::unique_ptr<CRasterLayer> m_layer;
  CFigGroup m_figures;
};

}  // namespace

// AppendedRecord receives data in its constructor, for the dimension code; the other figure
// records read theirs in Begin. Any kind not listed goes to the raster factory, so a new figure
// kind must be added here.
std::unique_ptr<CUndoRecord> MakeUndoRecord(int kind, CUndoManager* manager, void* data) {
  switch (kind) {
    case UndoAddFigure:
    case UndoAddRectangle:
    case UndoAddDimension:
    case UndoAddFigures:
    case UndoAddFigureBlock: return std::make_unique<AppendedRecord>(manager, kind, data);
    case UndoReplaceFigure:
    case UndoEditFigure:
    case UndoEditFigures:
    case UndoEditTexts:
    case UndoStretchAdd:
    case UndoRightAngle:
    case UndoLayerMove:
    case UndoStretch:
    case UndoMeasureChange:
    case UndoProperties: return std::make_unique<SwapRecord>(manager, kind);
    case UndoCut:
    case UndoPaste:
    case UndoDelete:
    case UndoMoveResize:
    case UndoRotate:
    case UndoFlip:
    case UndoJoin:
    case UndoLayerCopy:
    case UndoTransform:
    case UndoTransformCopy:
    case UndoArrayCopy:
    case UndoReplaceSelected: return std::make_unique<SelectionRecord>(manager, kind);
    case UndoLineStyle:
    case UndoGroup:
    case UndoUngroup: return std::make_unique<AttributeRecord>(manager, kind);
    case UndoExplodePolyline:
    case UndoSplit: return std::make_unique<StructureRecord>(manager, kind);
    case UndoDeleteLayer: return std::make_unique<DeleteLayerRecord>(manager, kind);
    default: return MakeRasterUndoRecord(kind, manager, data);
  }
}

// Makes the count available outside the unnamed namespace; callers must handle -1 for a code
// without an entry.
int UndoDimensionCount(int code) { return AppendedRecord::DimensionCount(code); }

}  // namespace quillarc
