/*
 * Keeps an ordered list of figures and does the work on it as a whole: storing, editing, copying,
 * pasting, selecting and picking. The list owns its figures and deletes them when it is cleared or
 * destroyed. A spatial index, a change count, a count of guide lines and a record of drawn marks
 * depend on the list, so code that removes or reorders members must report it through
 * NoteRestructured, and code that alters one in place through NoteEdited. The stored box does not
 * follow edits by itself; UpdateBBox has to be called. The selected bit of a figure is the
 * authority, and the separate selection set is kept in step with it.
 */
#include "figures/figgroup.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "figures/factory.h"
#include "figures/figindex.h"
#include "figures/figservices.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/selection.h"
#include "recordio.h"

namespace quillarc {

namespace {

// Accepts null, because SetCount can leave empty places in the list. FreeData has to run while the
// object still exists.
void DeleteFigure(CFigure* fig) {
  if (!fig) return;
  fig->FreeData();
  delete fig;
}

// kRvx stores every type that IsSavedType accepts; the other versions store only the codes from
// kFigLine to kFigPoly.
bool WrittenIn(FigureFileVersion version, int type) {
  if (version == FigureFileVersion::kRvx) return IsSavedType(type);
  return type >= kFigLine && type <= kFigPoly;
}

bool HasEntryStyle(FigureFileVersion version) { return version != FigureFileVersion::kRvd; }

// The smallest figure entry of a version: its entry words (type code, and layer and
// colour where stored) and an empty fill, the shortest record (attribute word and 24 bytes).
std::size_t MinEntrySize(FigureFileVersion version) { return (HasEntryStyle(version) ? 12 : 4) + 4 + 24; }

}  // namespace

CFigGroup::CFigGroup() = default;

CFigGroup::~CFigGroup() {
  for (CFigure* fig : m_items) DeleteFigure(fig);
}

// To be called after members have left or changed places. The record of drawn marks holds plain
// pointers, which could point to deleted figures from then on.
void CFigGroup::NoteRestructured() {
  ++m_changeCount;
  if (m_index) m_index->NoteRestructured();
  ForgetDrawnMarks();
}

void CFigGroup::ForgetDrawnMarks() {
  drawnMarks_.clear();
  // Makes the next indexed drawing go through the whole list once to clear the flags.
  drawnMarksExact_ = false;
}

void CFigGroup::NoteEdited(int index) {
  ++m_changeCount;
  // An index beyond the end is passed on as -1.
  if (m_index) m_index->NoteEdited(index < GetCount() ? index : -1);
}

// Creates the index on first use and brings it up to date at every call, so callers should fetch
// it anew after changing the list instead of keeping the reference.
CFigIndex& CFigGroup::SpatialIndex() {
  if (!m_index) m_index = std::make_unique<CFigIndex>();
  m_index->Sync(*this);
  return *m_index;
}

int CFigGroup::GetDataSize() const {
  int size = 16 + 40;
  for (const CFigure* fig : m_items) size += fig->GetDataSize();
  return size;
}

// Each writer has its reader with the same version: Save and Load, SaveBasic and LoadBasic, Write
// and Read. The version decides which types are stored and whether entries carry a layer and
// colour.
int CFigGroup::Save(qbase::ByteWriter& out) {
  WriteBlock(out, FigureFileVersion::kRvx);
  return 1;
}
int CFigGroup::SaveBasic(qbase::ByteWriter& out) {
  WriteBlock(out, FigureFileVersion::kRvz);
  return 1;
}
int CFigGroup::Write(qbase::ByteWriter& out) const {
  WriteBlock(out, FigureFileVersion::kRvd);
  return 1;
}
int CFigGroup::Load(qbase::ByteReader& in) { return ReadBlock(in, FigureFileVersion::kRvx) == kBlockOk ? 1 : 0; }
int CFigGroup::LoadBasic(qbase::ByteReader& in) { return ReadBlock(in, FigureFileVersion::kRvz) == kBlockOk ? 1 : 0; }
int CFigGroup::Read(qbase::ByteReader& in) { return ReadBlock(in, FigureFileVersion::kRvd) == kBlockOk ? 1 : 0; }

// Gives the stored box without computing it, so after a change UpdateBBox must have run first.
int CFigGroup::GetExtent(CBBox* out) const {
  *out = m_box;
  return m_box.IsValid();
}

// The order is attributes, layer and colour where the version has them, box, count, fonts, entries
// and end mark. ReadBlock takes them in the same order, so the two must change together.
void CFigGroup::WriteBlock(qbase::ByteWriter& out, FigureFileVersion version) const {
  out.U32(m_attr);
  if (HasEntryStyle(version)) {
    out.I32(m_layer);
    out.I32(m_colour);
  }
  const CBBox box = ComputeBox();
  // The box of a list without extents has its minimum above its maximum; four zeros are stored in
  // its place.
  const bool empty = box.minx > box.maxx;
  for (double v : {box.minx, box.miny, box.maxx, box.maxy}) out.F64(empty ? 0.0 : v);
  // Must use the same test as the loop that writes the entries, since the reader expects exactly
  // this many.
  const auto written =
      std::count_if(m_items.begin(), m_items.end(), [&](const CFigure* f) { return WrittenIn(version, f->GetType()); });
  out.I32(static_cast<std::int32_t>(written));

  // The fonts of the written texts, in the order the texts first use them.
  const CTextFontTable& program = TextFontTable();
  CTextFontTable compact;
  // Maps a font number of the program's table to its number in the file, with -1 for fonts not yet
  // added. For texts with the fonts 7, 2 and 7, font 7 is added first and 2 second; the third text
  // finds its place filled and adds nothing.
  std::vector<int> remap(static_cast<std::size_t>(program.GetCount()), -1);
  for (const CFigure* fig : m_items) {
    if (fig->GetType() != kFigText) continue;
    const int index = static_cast<const CFigText*>(fig)->m_fontIndex;
    if (program.IsValidIndex(index) && remap[static_cast<std::size_t>(index)] < 0) {
      remap[static_cast<std::size_t>(index)] = compact.FindOrAddFrom(index, program);
    }
  }
  compact.Write(out);

  for (const CFigure* fig : m_items) {
    const int type = fig->GetType();
    if (!WrittenIn(version, type)) continue;
    out.I32(type);
    if (HasEntryStyle(version)) {
      out.I32(fig->GetLayer());
      out.I32(fig->GetColour());
    }
    if (type == kFigText) {
      const auto* text = static_cast<const CFigText*>(fig);
      const int own = text->m_fontIndex;
      // A text without a known font is stored with -1, the default font.
      text->WriteWithFont(out, program.IsValidIndex(own) ? remap[static_cast<std::size_t>(own)] : -1);
    } else {
      fig->Write(out);
    }
  }
  out.I32(kFigureBlockEndMark);
}

// Replaces the content of the list. If an entry is bad, the figures read before it stay in the
// list with valid fonts and box, and only the status tells of the failure.
FigureBlockStatus CFigGroup::ReadBlock(qbase::ByteReader& in, FigureFileVersion version) {
  Clear();
  m_attr = in.U32();
  if (HasEntryStyle(version)) {
    m_layer = in.I32();
    m_colour = in.I32();
  }
  in.Skip(32);  // the stored box; recomputed from the figures read
  const std::int32_t count = in.I32();
  // The smallest entry takes 12 + 4 + 24 = 40 bytes, or 32 in kRvd. With 400 bytes left, a kRvx
  // block can therefore claim at most 10 figures, and a larger count is refused before any memory
  // is reserved.
  if (!in.ok() || count < 0 || static_cast<std::size_t>(count) > in.remaining() / MinEntrySize(version)) {
    return kBlockBadData;
  }
  CTextFontTable fileFonts;
  if (!fileFonts.Read(in)) return kBlockBadData;
  // Rounds up to a whole step beyond the count: 1500 figures reserve 2048 places.
  m_items.reserve((static_cast<std::size_t>(count) / kFigListGrowth + 1) * kFigListGrowth);

  FigureBlockStatus status = kBlockOk;
  for (std::int32_t i = 0; i < count && status == kBlockOk; ++i) {
    const std::int32_t type = in.I32();
    // Only stored figure types: a nested list or an unknown code ends the reading.
    CFigure* fig = in.ok() && IsSavedType(type) ? CreateFigure(type) : nullptr;
    if (!fig) {
      status = kBlockBadData;
      break;
    }
    // Layer and colour are kept as stored: their users range-check them (an unknown
    // colour draws in the fallback colour), so they never cost the file.
    if (HasEntryStyle(version)) {
      fig->SetLayer(in.I32());
      fig->SetColour(in.I32());
    }
    bool ok = fig->Read(in) && in.ok();
    if (ok && type == kFigText) {
      const int font = static_cast<CFigText*>(fig)->m_fontIndex;
      // A text may name a font of the file or -1 for the default. If the file brings no fonts at
      // all, any number is accepted and stays as it is.
      ok = fileFonts.GetCount() == 0 || font == -1 || fileFonts.IsValidIndex(font);
    }
    // In both cases the figure has not entered the list, so it must be deleted here.
    if (!ok || !AddFigure(fig)) {
      DeleteFigure(fig);
      status = kBlockBadData;
    }
  }

  // Texts point into the program's table from here on.
  if (fileFonts.GetCount() > 0) {
    std::vector<int> remap(static_cast<std::size_t>(fileFonts.GetCount()), -1);
    for (CFigure* fig : m_items) {
      if (fig->GetType() != kFigText) continue;
      // A reference into the figure, so that the assignment below changes the text itself. It
      // still holds a number of the file's table at this point.
      int& font = static_cast<CFigText*>(fig)->m_fontIndex;
      if (!fileFonts.IsValidIndex(font)) continue;
      int& mapped = remap[static_cast<std::size_t>(font)];
      // The program's table is searched once for each font of the file that is in use; further
      // texts with that font take the result from remap.
      if (mapped < 0) mapped = TextFontTable().FindOrAddFrom(font, fileFonts);
      font = mapped;
    }
  }
  // Comes before the status is returned, so that a partly read list also has a box that fits its
  // figures.
  UpdateBBox();
  if (status != kBlockOk) return status;
  if (in.I32() != kFigureBlockEndMark || !in.ok()) return kBlockBadEndMark;
  return kBlockOk;
}

// Attributes, layer, colour and source page keep their values; only the members and what is
// derived from them are reset.
CFigGroup* CFigGroup::Clear() {
  for (CFigure* fig : m_items) DeleteFigure(fig);
  m_items.clear();
  NoteRestructured();
  m_box.SetEmpty();
  m_guideLines = 0;
  return this;
}

// Returns the new count, or 0 if memory runs out. On success the list owns the figure; on 0 it
// still belongs to the caller. The pointer must not be null.
int CFigGroup::AddFigure(CFigure* fig) {
  if (m_items.size() == m_items.capacity()) {
    // Whole steps of 1,024, doubling: appending a large drawing stays linear.
    const std::size_t steps = std::max<std::size_t>(1, m_items.capacity() / kFigListGrowth);
    try {
      // From nothing the capacity goes to 1024, then to 2048, and with two steps added to 4096.
      m_items.reserve((m_items.capacity() / kFigListGrowth + steps) * kFigListGrowth);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  fig->SetSerial(NextSerial());
  m_items.push_back(fig);
  // A figure that arrives with its flag set has to join the record, or the next indexed drawing
  // would not clear it.
  if (drawnMarksExact_ && fig->GetDrawn()) drawnMarks_.push_back(fig);
  // Appending shifts no positions, so NoteRestructured is not needed; the index catches up in
  // Sync.
  ++m_changeCount;
  if (fig->IsGuideLine()) ++m_guideLines;
  return GetCount();
}

int CFigGroup::AddFigure(std::unique_ptr<CFigure> fig) {
  const int count = AddFigure(fig.get());
  // Ownership is given up only after the list has accepted the figure. Otherwise the pointer
  // deletes it on return.
  if (count) fig.release();
  return count;
}

int CFigGroup::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return GetCount();
  CFigure* fig = m_items[static_cast<std::size_t>(index)];
  if (fig->IsGuideLine()) --m_guideLines;
  fig->FreeData();
  m_items.erase(m_items.begin() + index);
  NoteRestructured();
  return GetCount();
}

// Keeps a group usable when its head is removed. With a head and two members, the first member
// becomes the new head; with a head and one member, the one left over loses its group bits and
// stands alone. This must happen before RemoveAt, which shifts the positions.
int CFigGroup::RemoveMemberAt(int index) {
  if (index < 0 || index >= GetCount()) return GetCount();
  const bool wasHead = m_items[static_cast<std::size_t>(index)]->IsGroupHead();
  const int next = index + 1;
  if (wasHead && next < GetCount() && GetAt(next)->IsGroupMember()) {
    CFigure* successor = GetAt(next);
    const bool runGoesOn = next + 1 < GetCount() && GetAt(next + 1)->IsGroupMember();
    successor->AndAttr(~kAttrGroupBits);
    if (runGoesOn) successor->OrAttr(kAttrGroupHead);
  }
  return RemoveAt(index);
}

// Shrinking deletes the figures at the end. Growing adds null places, which the caller has to fill
// before calling methods such as ComputeBox that go through every member. Returns 0 for a negative
// count or lack of memory.
int CFigGroup::SetCount(int n) {
  if (n < 0) return 0;
  const auto size = static_cast<std::size_t>(n);
  if (size > m_items.size()) {
    try {
      m_items.reserve((size / kFigListGrowth + 1) * kFigListGrowth);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    m_items.resize(size, nullptr);
    NoteRestructured();
  } else if (size < m_items.size()) {
    for (std::size_t i = size; i < m_items.size(); ++i) {
      if (m_items[i] && m_items[i]->IsGuideLine()) --m_guideLines;
      DeleteFigure(m_items[i]);
    }
    m_items.resize(size);
    NoteRestructured();
  }
  return 1;
}

// Takes the last n pointers off the list without deleting the figures, unlike SetCount, so the
// caller must already hold them. An n above the count empties the list: 5 figures and n = 8 keep
// max(0, -3) = 0.
int CFigGroup::DropLast(int n) {
  if (m_items.capacity() == 0) return 0;
  const int keep = std::max(0, GetCount() - n);
  m_items.resize(static_cast<std::size_t>(keep));
  NoteRestructured();
  CountGuideLines();
  return 1;
}

CBBox CFigGroup::ComputeBox() const {
  CBBox sum;
  for (const CFigure* fig : m_items) {
    CBBox box;
    // Both tests are needed, since a figure can report success with an empty box, as a fill
    // without regions does.
    if (fig->GetExtent(&box) && box.IsValid()) sum.Union(box);
  }
  return sum;
}

void CFigGroup::UpdateBBox() { m_box = ComputeBox(); }

// If no selected figure has a valid box, the result is 0 and out keeps its old content.
int CFigGroup::GetSelectedBBox(CBBox* out) const {
  CBBox sum;
  bool any = false;
  for (const CFigure* fig : m_items) {
    CBBox box;
    if (fig->IsSelected() && fig->GetExtent(&box) && box.IsValid()) {
      sum.Union(box);
      any = true;
    }
  }
  if (any) *out = sum;
  return any ? 1 : 0;
}

int CFigGroup::CountGuideLines() {
  m_guideLines = static_cast<int>(
      std::count_if(m_items.begin(), m_items.end(), [](const CFigure* f) { return f && f->IsGuideLine(); }));
  return m_guideLines;
}

// Starts a walk over the selection. NextSelected continues behind the position in index, and at
// the end returns null and leaves index where it was.
CFigure* CFigGroup::FirstSelected(int* index) const {
  *index = -1;
  return NextSelected(index);
}

CFigure* CFigGroup::NextSelected(int* index) const {
  for (int i = *index + 1; i < GetCount(); ++i) {
    if (GetAt(i)->IsSelected()) {
      *index = i;
      return GetAt(i);
    }
  }
  return nullptr;
}

// Takes the selected figures off the list without deleting them, because CutSelected has already
// handed them to another list.
void CFigGroup::CompactUnselected() {
  std::erase_if(m_items, [](const CFigure* f) { return f->IsSelected(); });
  NoteRestructured();
  CountGuideLines();
}

// Fills out with clones, so later changes to either list do not affect the other. The source page
// is noted for FitToPage. Since out is cleared first, it must not be this list.
int CFigGroup::CopySelected(const PageSize& page, CFigGroup* out) const {
  out->Clear();
  for (const CFigure* fig : m_items) {
    if (!fig->IsSelected()) continue;
    if (std::unique_ptr<CFigure> copy = fig->Clone()) out->AddFigure(std::move(copy));
  }
  if (out->GetCount() > 0) {
    out->UpdateBBox();
    out->m_sourcePage = page;
  }
  return 1;
}

// Moves the figures themselves instead of copying them. They must be in out before
// CompactUnselected drops them here, or nothing would hold them any more. As in CopySelected, out
// must be a different list.
int CFigGroup::CutSelected(const PageSize& page, CFigSelection* selection, CFigGroup* out) {
  out->Clear();
  for (CFigure* fig : m_items) {
    if (fig->IsSelected()) out->AddFigure(fig);
  }
  CompactUnselected();
  if (selection) selection->Clear();
  out->UpdateBBox();
  out->m_sourcePage = page;
  return 1;
}

int CFigGroup::DeleteSelected(CFigSelection* selection) {
  CompactUnselected();
  if (selection) selection->Clear();
  return 1;
}

int CFigGroup::CopyLast(const PageSize& page, int n, CFigGroup* out) const {
  out->Clear();
  // A negative n counts as 0 and one above the count takes everything: 5 figures and n = 2 start
  // at position 3.
  const int first = std::max(0, GetCount() - std::max(0, n));
  for (int i = first; i < GetCount(); ++i) {
    if (std::unique_ptr<CFigure> copy = GetAt(i)->Clone()) out->AddFigure(std::move(copy));
  }
  if (out->GetCount() > 0) {
    out->UpdateBBox();
    out->m_sourcePage = page;
  }
  return 1;
}

namespace {

// How a pasted block is placed: moved by (dx, dy), then scaled about the origin by k.
struct PasteFit {
  bool move = false;
  bool scale = false;
  double dx = 0.0, dy = 0.0, k = 1.0;
};

// Shifts a copy by the margin if there is room at the far side, otherwise back if there is room at
// the near side. With page 100 and margin 5, a block ending at 80 moves by +5; one from 20 to 98
// moves by -5; one from 3 to 98 stays.
double MarginOffset(double page, double lo, double hi, double margin) {
  if (page >= hi + margin) return margin;
  if (lo > margin) return -margin;
  return 0.0;
}

// On the page it came from, a block is only shifted by the margin. On another page it stays in
// place if it fits, is centred if it merely sticks out, and is scaled down if it is larger than
// the page; it is not enlarged.
PasteFit FitToPage(const PageSize& p, const CBBox& box, const PageSize& sourcePage, double margin) {
  PasteFit f;
  if (p == sourcePage) {
    f.move = true;
    f.dx = MarginOffset(p.width, box.minx, box.maxx, margin);
    f.dy = MarginOffset(p.height, box.miny, box.maxy, margin);
    return f;
  }
  const double width = box.Width(), height = box.Height();
  const auto centre = [&] {
    f.move = true;
    f.dx = (p.width - width) / 2 - box.minx;
    f.dy = (p.height - height) / 2 - box.miny;
  };
  bool scaledX = false;
  if (p.width < box.maxx) {
    if (width > p.width) {
      // The block first moves to the origin, so scaling about the origin keeps its corner there. A
      // block of 200 by 100 on a page of 100 by 40 gets 0.5 for the width and 0.4 for the height;
      // the smaller one makes it 80 by 40.
      f.k = p.width / width;
      f.scale = f.move = scaledX = true;
      f.dx = -box.minx;
      f.dy = -box.miny;
    } else {
      centre();
    }
  }
  if (p.height < box.maxy) {
    if (height > p.height) {
      const double k = p.height / height;
      f.k = scaledX ? std::min(f.k, k) : k;
      if (!scaledX) f.dx = -box.minx;
      f.dy = -box.miny;
      f.scale = f.move = true;
    } else if (!scaledX) {
      centre();
    }
  }
  return f;
}

}  // namespace

int CFigGroup::PasteGroup(const PageSize* page, CFigSelection* selection, int fit, double margin,
                          const CFigGroup& source) {
  // Layer -1 lets every copy keep its own layer and colour.
  return PasteGroupToLayer(page, selection, fit, margin, source, -1, -1);
}

// Appends clones and leaves the source as it is. The source must be another list, because its
// members are walked while this one grows. Without a page, or with fit 0, the copies keep their
// coordinates.
int CFigGroup::PasteGroupToLayer(const PageSize* page, CFigSelection* selection, int fit, double margin,
                                 const CFigGroup& source, int layer, int colour) {
  if (selection) selection->Clear();
  PasteFit f;
  if (fit && page) f = FitToPage(*page, source.m_box, source.m_sourcePage, margin);
  const CDPoint origin(0.0, 0.0);
  for (const CFigure* fig : source.m_items) {
    std::unique_ptr<CFigure> copy = fig->Clone();
    if (!copy) continue;
    // The move comes before the scaling because FitToPage gives it in unscaled units.
    if (f.move) copy->Move(f.dx, f.dy);
    if (f.scale) copy->Scale(&origin, f.k);
    if (layer >= 0) {
      copy->SetLayer(layer);
      copy->SetColour(colour);
    }
    // The plain pointer is kept for the selection, as copy is empty after the move.
    CFigure* added = copy.get();
    if (!AddFigure(std::move(copy))) continue;
    if (selection) selection->AddRemove(added, static_cast<std::uint32_t>(GetCount() - 1), 0);
  }
  return 1;
}

template <typename Fn>
int CFigGroup::ForEachSelected(Fn fn) {
  // Each changed position is reported, so the index need not treat the whole list as new. The
  // function passed in must not add or remove figures.
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    if (!fig->IsSelected()) continue;
    fn(fig);
    NoteEdited(i);
  }
  return 1;
}

int CFigGroup::TranslateSelected(double dx, double dy) {
  return ForEachSelected([&](CFigure* f) { f->Move(dx, dy); });
}

int CFigGroup::ScaleSelected(const CDPoint& base, double factor) {
  return ForEachSelected([&](CFigure* f) { f->Scale(&base, factor); });
}

int CFigGroup::RotateSelected(const CDPoint& centre, double angle) {
  // The angle is in radians; its cosine and sine are computed once for all figures.
  const double c = std::cos(angle), s = std::sin(angle);
  return ForEachSelected([&](CFigure* f) { f->Rotate(&centre, c, s); });
}

int CFigGroup::MirrorSelected(int kind, int pageWidth, int pageHeight, double x, double y) {
  return ForEachSelected([&](CFigure* f) { f->Flip(kind, pageWidth, pageHeight, x, y); });
}

int CFigGroup::TransformSelected(const CDPoint* point, double a, double b) {
  return ForEachSelected([&](CFigure* f) { f->MirrorLine(point, a, b); });
}

int CFigGroup::IndexOf(const CFigure* fig) const {
  auto it = std::find(m_items.begin(), m_items.end(), fig);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// The set is told only when the bit really changes, so selecting a figure twice does not enter it
// twice. The last argument of AddRemove is 0 to add and 1 to remove.
int CFigGroup::SelectAt(int index, CFigSelection* selection) {
  if (index < 0 || index >= GetCount()) return 0;
  CFigure* fig = GetAt(index);
  const bool was = fig->IsSelected();
  fig->OrAttr(kAttrSelected);
  if (!was && selection) selection->AddRemove(fig, static_cast<std::uint32_t>(index), 0);
  return 1;
}

int CFigGroup::SelectFigure(CFigure* fig, CFigSelection* selection) {
  if (!fig) return 0;
  const bool was = fig->IsSelected();
  fig->OrAttr(kAttrSelected);
  // Searches the list from the front, so SelectAt is cheaper where the position is known. A figure
  // that is not in this list gets its bit but does not enter the set.
  const int index = IndexOf(fig);
  if (!was && selection && index >= 0) selection->AddRemove(fig, static_cast<std::uint32_t>(index), 0);
  return 1;
}

int CFigGroup::DeselectAt(int index, CFigSelection* selection) {
  if (index < 0 || index >= GetCount()) return 0;
  CFigure* fig = GetAt(index);
  const bool was = fig->IsSelected();
  fig->AndAttr(~kAttrSelected);
  if (was && selection) selection->AddRemove(fig, static_cast<std::uint32_t>(index), 1);
  return 1;
}

int CFigGroup::Deselect(CFigure* fig, CFigSelection* selection) {
  if (!fig) return 0;
  const bool was = fig->IsSelected();
  fig->AndAttr(~kAttrSelected);
  const int index = IndexOf(fig);
  if (was && selection && index >= 0) selection->AddRemove(fig, static_cast<std::uint32_t>(index), 1);
  return 1;
}

void CFigGroup::DeselectGuideLines(CFigSelection* selection) {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetAt(i)->IsGuideLine() && GetAt(i)->IsSelected()) DeselectAt(i, selection);
  }
}

// Takes the visibility of all layers at once, so that a loop over many figures asks the services a
// single time.
CFigGroup::LayerVisibility::LayerVisibility() {
  FigureServices* services = GetFigureServices();
  known = services != nullptr && services->GetLayerVisibility(visible);
}

// If the visibility could not be obtained, every layer shows. Otherwise a number outside the table
// is hidden, the same rule as in drawing.
bool CFigGroup::LayerVisibility::Shows(int layer) const {
  if (!known) return true;
  return layer >= 0 && layer < kFigLayerCount && visible[layer] != 0;
}

bool CFigGroup::IsVisible(const CFigure* fig, const LayerVisibility& layers) const {
  if (fig->IsGuideLine()) return m_guidesShown != 0;
  return layers.Shows(fig->GetLayer());
}

// Fetches the layer visibility at every call; loops should make one LayerVisibility and pass it to
// the other form.
bool CFigGroup::IsVisible(const CFigure* fig) const { return IsVisible(fig, LayerVisibility()); }

// Lets the index choose the candidates and then measures each visible one exactly. If none
// answers, the result is 0 and both output values stay unchanged.
int CFigGroup::NearestFigureIndex(const CDPoint* p, int* index, double* dist2) {
  const LayerVisibility layers;
  // Only figures whose key box lies within the pick tolerance can answer DistanceTo.
  std::vector<int> near;
  SpatialIndex().Near(*p, GetPickTolerance(), &near);
  int best = -1;
  double bestD = kFarDistance;
  for (int i : near) {
    CFigure* fig = GetAt(i);
    if (!IsVisible(fig, layers)) continue;
    int part = 0;
    double d;
    // With equal distances the first candidate stays, because only a smaller one replaces it.
    if (fig->DistanceTo(p, &part, &d) && d < bestD) {
      best = i;
      bestD = d;
    }
  }
  if (best < 0) return 0;
  *index = best;
  *dist2 = bestD;
  return 1;
}

int CFigGroup::SelectAllVisible(int deselect, CFigSelection* selection) {
  if (m_items.empty()) return 0;
  // The set is emptied and built anew from the bits in the loop, which is why hidden selected
  // figures have to be entered again. An empty list returns 0 before this point and leaves the set
  // alone.
  if (selection) selection->Clear();
  const LayerVisibility layers;
  for (int i = 0; i < GetCount(); ++i) {
    CFigure* fig = GetAt(i);
    if (!IsVisible(fig, layers)) {
      // A hidden figure keeps its selected bit; the set keeps mirroring the bits.
      if (fig->IsSelected() && selection) selection->AddRemove(fig, static_cast<std::uint32_t>(i), 0);
      continue;
    }
    MarkSelected(i, deselect, selection);
  }
  return 1;
}

}  // namespace quillarc

namespace quillarc {

// Hands the old figure to the caller, who owns it from then on. On null the exchange did not take
// place and fig still belongs to the caller.
CFigure* CFigGroup::ExchangeAt(int index, CFigure* fig) {
  if (index < 0 || index >= GetCount() || !fig) return nullptr;
  CFigure* old = std::exchange(m_items[static_cast<std::size_t>(index)], fig);
  // The difference of the two tests is -1, 0 or 1, which keeps the count right without going
  // through the list.
  m_guideLines += fig->IsGuideLine() - old->IsGuideLine();
  NoteEdited(index);
  // The record may still hold the old figure, which the caller is free to delete.
  ForgetDrawnMarks();
  return old;
}

// Exchanges figures, box and guide line count; attributes, layer, colour and source page stay with
// each list. The indexes are not exchanged, so both lists must be reported as restructured.
void CFigGroup::SwapMembers(CFigGroup* other) {
  m_items.swap(other->m_items);
  std::swap(m_box, other->m_box);
  std::swap(m_guideLines, other->m_guideLines);
  NoteRestructured();
  other->NoteRestructured();
}

}  // namespace quillarc
