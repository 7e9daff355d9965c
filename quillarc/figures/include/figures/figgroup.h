// The figure list: the flat, owning container of a drawing's figures. A group of
// figures is a contiguous run marked by attribute bits (head 0x8000, then members
// 0x4000), never a nested list. The list hands out serial numbers, keeps the box of
// its figures and a count of guide lines, transforms, copies, cuts and pastes the
// selected figures, and reads and writes the figure block of the drawing files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "figures/figure.h"

namespace quillarc {

class CFigIndex;
class CFigSelection;

// Line styles of selected figures kept for undo: at most capacity pairs.
struct CLineStyleList {
  int capacity = 0;
  std::vector<std::int32_t> types;
  std::vector<std::int32_t> widths;
  int count = 0;
};

// A page size in whole mm.
struct PageSize {
  int width = 0;
  int height = 0;
  bool operator==(const PageSize&) const = default;
};

// The three drawing-file versions, newest first.
enum class FigureFileVersion { kRvx, kRvz, kRvd };

// Result of reading a figure block; a failure names the message the caller shows.
enum FigureBlockStatus : int {
  kBlockOk = 0,
  kBlockBadData = 50021,     // a record, count or index the block cannot hold
  kBlockBadEndMark = 50019,  // all figures read, but the end mark is wrong
};

inline constexpr int kFigListGrowth = 1024;
inline constexpr std::int32_t kFigureBlockEndMark = 199604;

class CFigGroup : public CFigure {
 public:
  CFigGroup();
  // The list owns its members: it is never copied (copies go through Clone).
  CFigGroup(const CFigGroup&) = delete;
  // Frees and deletes every member.
  ~CFigGroup() override;

  int GetType() const override { return kFigGroup; }
  // 16 + 40 + the members' data sizes.
  int GetDataSize() const override;
  // The figure block in the three file versions: .rvx, .rvz, .rvd.
  int Save(qbase::ByteWriter& out) override;
  int Load(qbase::ByteReader& in) override;
  int SaveBasic(qbase::ByteWriter& out) override;
  int LoadBasic(qbase::ByteReader& in) override;
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  // The box; 1 only when it is valid.
  int GetExtent(CBBox* out) const override;
  // Members of other layers first, then the current layer's; guide lines when shown
  // on a display. Outside a whole-page view figures off the visible box are skipped.
  int Draw(CDrawContext* dc) override;
  // Every member in one colour (black pens, the display background behind), as for a
  // one-bit rendering: all but texts, or with textPass only texts. Its one loop serves as
  // both DrawAllFigures and DrawAllSelected (selectedOnly).
  int DrawAll(CDrawContext* dc, int selectedOnly, int textPass, int visibleLayers);
  // A list cannot be cloned.
  std::unique_ptr<CFigure> Clone() const override { return nullptr; }
  // The nearest visible member by its DistanceTo (NearestFigureIndex).
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override { return NearestFigureIndex(p, index, dist2); }
  // The strictly nearest point on a candidate member: mode 0 all, 1 no guide lines,
  // 2 guide lines only (whatever their layer). 0 without an active document.
  int FindNearest(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2, int mode) override;

  // Writes the block of a version with the program's text fonts, compacted to those
  // the written texts use. .rvx writes types 1..9 and 101, the others types 1..6.
  void WriteBlock(qbase::ByteWriter& out, FigureFileVersion version) const;
  // Replaces the members with the block's figures and maps their fonts into the
  // program's table. On failure the figures read so far stay in the list.
  FigureBlockStatus ReadBlock(qbase::ByteReader& in, FigureFileVersion version);

  // ---- change tracking and the spatial index ----
  // Bumped by every operation that adds, removes, reorders or moves members.
  std::uint64_t GetChangeCount() const { return m_changeCount; }
  // Commands that edit a member in place (through GetAt) report it here, so that the
  // point queries see the change; -1 stands for any number of members.
  void NoteEdited(int index);
  // The index the point queries use, brought up to date with the members.
  CFigIndex& SpatialIndex();

  // ---- access and maintenance ----
  CFigGroup* Clear();
  // No bounds check.
  CFigure* GetAt(int index) const { return m_items[static_cast<std::size_t>(index)]; }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCapacity() const { return static_cast<int>(m_items.capacity()); }
  // The figures other than guide lines (CountNonGuideFigures) are GetCount() less this.
  int GetGuideLineCount() const { return m_guideLines; }
  // Appends and takes ownership; the figure gets the next serial. 0 when the array
  // cannot grow (the figure stays the caller's).
  int AddFigure(CFigure* fig);
  // As above for a figure handed over as an owner: one the array cannot take is deleted.
  int AddFigure(std::unique_ptr<CFigure> fig);
  int NextSerial() { return ++m_serialCounter; }
  // Unlinks (FreeData, not deleted; the caller owns it). Returns the count.
  int RemoveAt(int index);
  // As RemoveAt, and repairs the group marks of the run it was in.
  int RemoveMemberAt(int index);
  // Grows with null slots for the caller to fill, or deletes the figures from n on.
  int SetCount(int n);
  // Forgets the last n figures without deleting them.
  int DropLast(int n);
  // Puts fig at index and answers the figure that was there; no serial is given and
  // nothing is allocated. Null for a bad index.
  CFigure* ExchangeAt(int index, CFigure* fig);
  // Exchanges all members (with their box and guide-line count) with another list.
  void SwapMembers(CFigGroup* other);
  void UpdateBBox();
  int GetSelectedBBox(CBBox* out) const;
  int CountGuideLines();
  CFigure* FirstSelected(int* index) const;
  // The next selected member after *index.
  CFigure* NextSelected(int* index) const;

  // ---- transfer between lists ----
  // Clones of the selected members.
  int CopySelected(const PageSize& page, CFigGroup* out) const;
  // Moves the selected members into out (with out's serials) and empties the selection.
  int CutSelected(const PageSize& page, CFigSelection* selection, CFigGroup* out);
  // Unlinks the selected members; the caller has taken them beforehand.
  int DeleteSelected(CFigSelection* selection);
  int CopyLast(const PageSize& page, int n, CFigGroup* out) const;
  // Appends clones of the source's members, fitted to the page when fit is set and a
  // page is given, and enters each into the selection.
  int PasteGroup(const PageSize* page, CFigSelection* selection, int fit, double margin, const CFigGroup& source);
  int PasteGroupToLayer(const PageSize* page, CFigSelection* selection, int fit, double margin, const CFigGroup& source,
                        int layer, int colour);

  // ---- transforms of the selected members ----
  int TranslateSelected(double dx, double dy);
  int ScaleSelected(const CDPoint& base, double factor);
  // angle in radians, visually anticlockwise.
  int RotateSelected(const CDPoint& centre, double angle);
  int MirrorSelected(int kind, int pageWidth, int pageHeight, double x, double y);
  int TransformSelected(const CDPoint* point, double a, double b);

  // The visible member whose DistanceTo is strictly smallest (the earlier on ties): the
  // list's FindNearestFigure.
  int NearestFigureIndex(const CDPoint* p, int* index, double* dist2);
  // The strictly nearest point (or key point) of the members on visible layers, guide
  // lines judged by their layer too; 0 without an active document.
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  // The nearest line, polyline or guide line within the pick tolerance: mode 1 skips
  // guide lines, mode 2 all others, and so does a layer whose flags word in layerFlags
  // (64 words, or null for none) is 0. Writes the line's ends, or the polyline segment's;
  // returns the index or -1.
  int SnapToNearestLinear(const CDPoint* p, CDPoint keyPoints[2], const std::int32_t* layerFlags, int mode);

  // ---- picking ----
  // Selects (or with toggle flips) the nearest visible member and its group run;
  // 1 when the selection changed.
  int PickAt(const CDPoint* p, int toggle, CFigSelection* selection);
  // Members (whole group runs) whose extent lies in the window; 1 when one changed.
  int SelectInWindow(const CDPoint* corner1, const CDPoint* corner2, int toggle, CFigSelection* selection);
  // Members (whole group runs) that the segment start-end meets; 1 when one changed.
  int SelectCrossing(const CDPoint* start, const CDPoint* end, int toggle, CFigSelection* selection);

  // ---- group runs (out-of-range indices change nothing) ----
  // (De)selects the rest of the run holding index; the index of its last figure.
  int SelectGroupRun(int index, int deselect, CFigSelection* selection);
  // The run's size with its first and last index; 0 (both index) when not grouped.
  int GetGroupRange(int index, int* first, int* last) const;
  // The union of the extents of first..last; 1 when one had an extent.
  int UnionExtents(int first, int last, CBBox* out) const;
  // The whole run's box and last index; 0 (last 0) when not grouped.
  int GetGroupExtent(int index, CBBox* out, int* last) const;
  // Makes the selected figures one group at the end of the list (head first, order
  // kept) and empties the set.
  int GroupSelected(CFigSelection* selection);
  // Deselects every selected figure and clears its group marks.
  int UngroupSelected(CFigSelection* selection);
  int IsTextRange(int first, int last) const;
  void MarkRunAsGroup(int first, int last);
  void ClearGroupMarks(int n, const int* indices);

  // ---- selection bookkeeping for undo ----
  void RebuildSelection(CFigSelection* selection);
  // Appends the index and attribute word of every selected figure; their number.
  int CollectSelected(std::vector<int>* indices, std::vector<std::uint32_t>* words) const;
  void SetAttrWords(int n, const int* indices, const std::uint32_t* words);
  void SetAttrWordsRange(int first, int last, const std::uint32_t* words);
  // The line style of the first selected figure that has one; 0 and 0 when none.
  void FirstSelectedLineStyle(int* lineType, int* widthIndex) const;
  // The line styles of the selected figures that have one, up to the capacity.
  void GetSelectedPoints(CLineStyleList* styles) const;
  // Gives them back in the same order.
  void RestoreSelectedLineStyles(const CLineStyleList& styles);
  void SetSelectedAttr(int lineType, int widthIndex, int which);

  // ---- filtered selections (1 when a figure changed, or 0 for an empty list) ----
  // Visible, ungrouped non-text figures inside the window and within the size.
  int SelectSmallFigures(const CDPoint* corner1, const CDPoint* corner2, int toggle, double maxWidth, double maxHeight,
                         CFigSelection* selection);
  int SelectAllUpToSize(int deselect, double maxWidth, double maxHeight, CFigSelection* selection);
  // Every figure, visible or not.
  int SelectAll(int deselect, CFigSelection* selection);
  // Visible texts inside the window; a group only when it holds texts alone.
  int SelectTextInWindow(const CDPoint* corner1, const CDPoint* corner2, int toggle, CFigSelection* selection);

  // ---- bulk operations ----
  // all 1: no figures; all 0: nothing but guide lines.
  int IsEmpty(int all) const;
  CFigure* GetLast() const;
  // The colour of every figure on the layer but guide lines; a negative colour changes nothing.
  void ReassignLayerAttr(int layer, int colour);
  int CopySelectedToLayer(const PageSize& page, int layer, int colour, CFigGroup* out) const;
  // Moves by to - from, scales about to (unless the factor is 1) and rotates about base.
  int MoveScaleRotateSelected(const CDPoint& from, const CDPoint& to, const CDPoint& base, double angle, double factor,
                              int enable);
  // Clones of the selected figures for the other cells of columns x rows; rows go up the page.
  int ArraySelected(const PageSize& page, const CDPoint& base, int columns, int rows, double dx, double dy,
                    CFigGroup* out) const;
  // Every polyline becomes lines (mode 2) or polylines of mode vertices (mode > 2) at the
  // end of the list; 0 for mode <= 1.
  int ExplodePolylines(int mode);

  // ---- selection (the set may be null) ----
  int SelectAt(int index, CFigSelection* selection);
  int SelectFigure(CFigure* fig, CFigSelection* selection);
  int DeselectAt(int index, CFigSelection* selection);
  int Deselect(CFigure* fig, CFigSelection* selection);
  // Deselects the selected guide lines (DeselectSelectedGuides).
  void DeselectGuideLines(CFigSelection* selection);
  // Selects (or deselects) every visible member; hidden members keep their state and
  // stay in the set when selected.
  int SelectAllVisible(int deselect, CFigSelection* selection);
  // A guide line while guide lines are shown, any other figure when its layer shows
  // (every layer shows while no document is active).
  bool IsVisible(const CFigure* fig) const;

  PageSize m_sourcePage;  // stored by copy and cut, compared by paste
  int m_guidesShown = 1;

 private:
  // The active document's layer visibility, fetched once per operation.
  struct LayerVisibility {
    bool known = false;
    std::uint8_t visible[kFigLayerCount] = {};
    LayerVisibility();
    bool Shows(int layer) const;
  };
  bool IsVisible(const CFigure* fig, const LayerVisibility& layers) const;
  int IndexOf(const CFigure* fig) const;
  // Flips (toggle) or selects the member at index; false when nothing changed.
  bool TakeFigure(int index, int toggle, CFigSelection* selection);
  void MarkSelected(int index, int deselect, CFigSelection* selection);
  // The union of the members' valid extents (the empty box when there is none).
  CBBox ComputeBox() const;
  // Keeps the unselected members in order and recounts the guide lines.
  void CompactUnselected();
  template <typename Fn>
  int ForEachSelected(Fn fn);

  // Members removed, reordered or replaced: the index is built anew when next used.
  void NoteRestructured();
  // The strictly nearest answer (the earlier member on a tie) of the members that
  // answer(member, &who, &point, &d2) accepts, searched outwards from p by the index.
  template <typename Answer>
  int NearestAnswer(CDPoint p, CFigure** fig, CDPoint* out, double* dist2, Answer answer);

  // Members removed, replaced or swapped: the record of drawn flags no longer holds.
  void ForgetDrawnMarks();

  CBBox m_box;
  std::vector<CFigure*> m_items;
  // Every member whose drawn flag may be 1, while drawnMarksExact_ holds; a repaint
  // through the spatial index then clears the flags of these alone, not of the whole list.
  std::vector<CFigure*> drawnMarks_;
  bool drawnMarksExact_ = false;
  std::uint64_t m_changeCount = 0;
  std::unique_ptr<CFigIndex> m_index;
  int m_guideLines = 0;
  int m_serialCounter = 0;
};

}  // namespace quillarc
