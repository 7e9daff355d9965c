// The undo records of raster operations. Raster is never held in memory by a record:
// selection snapshots are the layer's selection image written to a selection file and
// pasted back (selected, at the page origin); page snapshots are the page saved to an
// image file and loaded back. A snapshot that cannot be written or read is reported to
// the manager, which stops the step and puts the document back.
#include <memory>
#include <vector>

#include "app/document.h"
#include "app/undo.h"
#include "undobase.h"
#include "figures/rasterlayer.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// The shared helpers of the raster records. They answer 1 or 0 so that steps can chain them with
// && and stop at the first failure, and those taking a layer use the current one when given null.
// Figures taken out of the list belong to m_held until they are appended again or released.
class RasterRecord : public UndoRecordBase {
 public:
  using UndoRecordBase::UndoRecordBase;
  // The category decides which selection RunStep clears after a step, figures (1) or raster (2).
  int GetCategory() const override {
    return m_kind == UndoRasterMoveResize || m_kind == UndoRasterizeFigures || m_kind == UndoTextReplace ? 1 : 2;
  }

 protected:
  // S names a selection file and M a page file; i is 0 or 1.
  const std::string& S(int i) const { return m_manager->m_selFiles[i]; }
  const std::string& M(int i) const { return m_manager->m_imageFiles[i]; }

  // Reporting is what makes the manager roll the step back; a 0 returned without it only says that
  // the step did nothing. The 0 answered here lets callers return the call directly.
  int Fail(const std::string& path) const {
    m_manager->ReportSnapshotFailure(path);
    return 0;
  }
  int WriteSelection(const std::string& path, CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    // A missing layer or selection image counts as a snapshot that could not be written, so the
    // step stops.
    if (!layer || !layer->m_selImage || !WriteImageFile(path, layer->m_selImage, kSnapshotFormat)) return Fail(path);
    return 1;
  }
  int SavePage(const std::string& path, CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    if (!layer || !layer->Save(path, 0.0, kSnapshotFormat)) return Fail(path);
    return 1;
  }
  int LoadPage(const std::string& path) const {
    if (!Layer() || !Layer()->Load(path)) return Fail(path);
    return 1;
  }
  int PasteSelection(const std::string& path, CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    if (!layer || !layer->PasteImageFile(path)) return Fail(path);
    return 1;
  }
  // Erases the selection; an erase of a selection that is there and fails (memory) fails
  // the step.
  int Erase(CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    if (!layer) return 0;
    // Read before the erase, to tell a failed erase from one that had nothing to erase. The first
    // is reported with an empty path, for lack of a file to name; the second is a plain 0.
    const bool selected = layer->HasSelection();
    if (layer->EraseSelection()) return 1;
    return selected ? Fail(std::string()) : 0;
  }
  void Deselect(CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    // The first argument makes the difference: 1 takes the selection off, 0 in SelectAll below
    // selects the whole page.
    if (layer) layer->SelectAll(1, 0);
  }
  void SelectAll(CRasterLayer* layer = nullptr) const {
    layer = layer ? layer : Layer();
    if (layer) layer->SelectAll(0, 0);
  }
  // Takes figures first..last out of the list into held (released first).
  void TakeFigures(int first, int last) {
    ReleaseFigures();
    for (int i = first; i <= last && i < List().GetCount(); ++i) m_held.push_back(List().GetAt(i));
    // Everything from first on leaves the list, so last has to be the list's last index. With 10
    // figures, first 7 and last 9, figures 7, 8 and 9 go to m_held and three are dropped. DropLast
    // does not delete them; the record owns them now.
    if (first >= 0 && first < List().GetCount()) List().DropLast(List().GetCount() - first);
  }
  void ReleaseFigures() {
    for (CFigure* fig : m_held) {
      fig->FreeData();
      delete fig;
    }
    m_held.clear();
  }
  // Appends the held figures in order; false when one could not be appended.
  bool AppendFigures() {
    std::size_t done = 0;
    while (done < m_held.size() && List().AddFigure(m_held[done])) ++done;
    // Figures the list accepted leave m_held, otherwise both would own them. With three held and
    // the second refused, one is removed here, two stay and the answer is false.
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(done));
    // Also true when nothing was held to begin with, so a caller that needs a figure tests m_held
    // first.
    return m_held.empty();
  }
  // Deletes the figures from first on.
  void DropFrom(int first) {
    // Works from the end, taking each figure off the list before deleting it, so the list never
    // points to a deleted one. A negative first does nothing.
    while (first >= 0 && List().GetCount() > first) {
      CFigure* fig = List().GetAt(List().GetCount() - 1);
      List().DropLast(1);
      fig->FreeData();
      delete fig;
    }
  }

 public:
  // Figures undone and not redone die with the record.
  ~RasterRecord() override { ReleaseFigures(); }

 protected:
  std::vector<CFigure*> m_held;
};

// Selections: cut, delete and erase (11, 13, 14), paste (12), copy mode of a transform (47).
class SelectionRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  int Begin(void*) override {
    // A paste needs no snapshot of its own, since redo reads RasterSnapshotPath(). The copy mode
    // has its selection only after the operation, so Finish writes it.
    if (m_kind == UndoRasterPaste || m_kind == UndoRasterTransformCopy) return 1;
    return WriteSelection(S(0));
  }
  int Finish() override { return m_kind == UndoRasterTransformCopy ? WriteSelection(S(0)) : 1; }
  int Undo() override {
    switch (m_kind) {
      case UndoRasterPaste:
      // Undo erases the current selection, which is the raster the operation added.
      case UndoRasterTransformCopy: return Undone(Erase());
      case UndoRasterErase:
        if (!PasteSelection(S(0))) return 0;
        // An undone erase cannot be redone: the 0 withdraws redo, and the step still answers 1
        // because the raster is back.
        Undone(0);
        Doc().ClearSelection(0);
        return 1;
      default: return Undone(PasteSelection(S(0)));
    }
  }
  int Redo() override {
    switch (m_kind) {
      case UndoRasterPaste: {
        // The pasted raster comes from the raster snapshot file, not from one of the manager's
        // four files.
        const int r = PasteSelection(RasterSnapshotPath());
        if (r) Doc().StartMoveResize();
        return Redone(r);
      }
      case UndoRasterTransformCopy: return Redone(PasteSelection(S(0)));
      // Erases the selection that undo pasted back. RunStep withdraws redo when it takes that
      // selection off after the undo.
      default: return Redone(Erase());
    }
  }
};

// Selection pairs: the selection before (S0) and after (S1) an operation on it.
class SelectionPairRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  // Only the state before is written here. The state after is taken by Undo at the moment it runs.
  int Begin(void*) override { return WriteSelection(S(0)); }
  int Finish() override {
    if (m_kind == UndoRasterMoveResize) m_manager->m_undo1 = 0;
    return 1;
  }
  // The corners arrive through SetRecordWindow after the record is made; only the level window
  // kind uses them.
  void SetWindow(CDPoint p1, CDPoint p2) override {
    m_p1 = p1;
    m_p2 = p2;
  }
  int Undo() override {
    // Steps of this kind end deselected, so the window is selected again to give the snapshot and
    // the erase something to work on.
    if (m_kind == UndoRasterLevelWindow && Layer()) Layer()->SelectWindow(m_p1, m_p2, 0);
    // Has to come before the erase: this is the only copy of the changed selection that Redo can
    // paste.
    if (!WriteSelection(S(1))) return 0;
    Erase();
    const int r = PasteSelection(S(0));
    if (!r) return 0;
    // The flags are set before the follow-up work of After.
    Undone(r);
    After(true);
    return r;
  }
  int Redo() override {
    if (m_kind == UndoRasterLevelWindow && Layer()) Layer()->SelectWindow(m_p1, m_p2, 0);
    // Takes away the old selection that undo pasted, so the changed one does not land on top of
    // it.
    Erase();
    const int r = PasteSelection(S(1));
    if (!r) return 0;
    Redone(r);
    After(false);
    return r;
  }

 private:
  // What each kind needs once its selection is back: a move or resize goes on as one, a mirror is
  // deselected after undo but not after redo, and a level window is deselected both ways.
  void After(bool undo) {
    switch (m_kind) {
      case UndoRasterMoveResize: Doc().StartMoveResize(); break;
      case UndoRasterFlip:
        if (Layer()) Layer()->UpdateSelectionFlag();
        break;
      case UndoRasterMirror:
        if (Layer()) Layer()->UpdateSelectionFlag();
        if (undo) Deselect();
        break;
      case UndoRasterLevelWindow: Deselect(); break;
      default: break;
    }
  }
  CDPoint m_p1, m_p2;
};

// Image operations: invert (2) and turn (4).
class ImageRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  int Begin(void* data) override {
    // No page is saved: both operations can be run backwards. Without data the angle stays 0.
    if (m_kind == UndoImageTurn && data) m_angle = *static_cast<const double*>(data);
    return 1;
  }
  int Undo() override {
    if (m_kind == UndoImageInvert) {
      Deselect();
      // Inverting twice gives the first image again, so undo and redo make the same call.
      const int r = Layer() && Layer()->Invert();
      Undone(1);
      return r;
    }
    // With m_angle 90, undo turns by -90 and redo by 90. Without a layer the answer is 0 and redo
    // is not offered.
    return Undone(Layer() && Layer()->Turn(-m_angle));
  }
  int Redo() override {
    if (m_kind == UndoImageInvert) {
      Deselect();
      const int r = Layer() && Layer()->Invert();
      Redone(1);
      return r;
    }
    return Redone(Layer() && Layer()->Turn(m_angle));
  }

 private:
  double m_angle = 0;
};

// Page images: level correction (3), figures written into the raster (10), array copy
// (49), resize of all layers (1).
class PageRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  int Begin(void* data) override {
    switch (m_kind) {
      case UndoLevelCorrect:
        if (data) m_level = *static_cast<const LevelLineData*>(data);
        return SavePage(M(0));
      case UndoRasterizeFigures: {
        PageSize page;
        if (Layer()) Layer()->GetSizeMm(&page.width, &page.height);
        // The selected figures are copied while they still exist; undo pastes this group beside
        // the old page.
        List().CopySelected(page, &m_group);
        return SavePage(M(0));
      }
      // The selection is written first and pasted again after the page is saved, so the copying
      // starts from a selection. A failure in between skips the rest.
      case UndoRasterArrayCopy: return WriteSelection(S(0)) && SavePage(M(0)) && PasteSelection(S(0));
      case UndoResizeAll: TakeValues(&m_before); return SavePage(M(0));
      default: return 1;
    }
  }
  int Finish() override {
    // The finished page, which Redo loads whole instead of making the copies again.
    if (m_kind == UndoRasterArrayCopy) return SavePage(M(1));
    if (m_kind == UndoResizeAll) TakeValues(&m_after);
    return 1;
  }
  int Undo() override {
    switch (m_kind) {
      case UndoLevelCorrect:
        Deselect();
        // The old page is loaded back rather than rotated back.
        if (!LoadPage(M(0))) return 0;
        return Undone(1);
      case UndoRasterizeFigures: {
        if (!LoadPage(M(0))) return 0;
        Undone(1);
        // Redo rasterises the selected figures, so without them it is withdrawn. The undo still
        // counts as done, as the page is back.
        if (!List().PasteGroup(nullptr, &Doc().m_selection, 0, 0, m_group)) m_manager->m_redo1 = 0;
        return 1;
      }
      case UndoRasterArrayCopy:
        // The whole page is emptied, then the old page is pasted and the old selection after it,
        // which is therefore the one left selected.
        SelectAll();
        Erase();
        if (!PasteSelection(M(0)) || !PasteSelection(S(0))) return 0;
        return Undone(1);
      case UndoResizeAll:
        if (!LoadPage(M(0))) return 0;
        // The manager's backup covers layer images but not these document fields, so they change
        // only once the page has been loaded.
        GiveValues(m_before);
        m_manager->m_undo1 = 0;
        m_manager->m_redo1 = 1;
        return 1;
      default: return 0;
    }
  }
  int Redo() override {
    switch (m_kind) {
      case UndoLevelCorrect:
        Deselect();
        // Runs the correction again from the kept line instead of loading a second page image.
        return Redone(Layer() && Layer()->RotateAlongLine(m_level.p1, m_level.p2, m_level.negate));
      case UndoRasterizeFigures: return Redone(Doc().RasterizeSelection());
      case UndoRasterArrayCopy:
        SelectAll();
        Erase();
        if (!LoadPage(M(1))) return 0;
        return Redone(1);
      case UndoResizeAll: return RedoResize();
      default: return 0;
    }
  }

 private:
  // The image size comes from the layer, the rest from the document's page settings.
  struct Values {
    double width = 0, height = 0;
    int paperCode = 0, landscape = 0;
    double dpiX = 0, dpiY = 0, pixPerMmX = 0, pixPerMmY = 0;
    int customWidth = 0, customHeight = 0, pageWidth = 0, pageHeight = 0;
  };
  void TakeValues(Values* v) const {
    // Width and height are written first because the assignment below reads them back while it
    // fills the whole block.
    if (Layer()) Layer()->GetImageSize(&v->width, &v->height);
    const CImgPDoc& d = Doc();
    *v = Values{v->width,      v->height,     d.m_paperCode,   d.m_landscape,    d.m_dpiX,      d.m_dpiY,
                d.m_pixPerMmX, d.m_pixPerMmY, d.m_customWidth, d.m_customHeight, d.m_pageWidth, d.m_pageHeight};
  }
  // Width and height are left out: they belong to the layer, and RedoResize passes them to Resize.
  void GiveValues(const Values& v) const {
    CImgPDoc& d = Doc();
    d.m_paperCode = v.paperCode;
    d.m_landscape = v.landscape;
    d.m_dpiX = v.dpiX;
    d.m_dpiY = v.dpiY;
    d.m_pixPerMmX = v.pixPerMmX;
    d.m_pixPerMmY = v.pixPerMmY;
    d.m_customWidth = v.customWidth;
    d.m_customHeight = v.customHeight;
    d.m_pageWidth = v.pageWidth;
    d.m_pageHeight = v.pageHeight;
  }
  // Works the resize out again from the values before and after; no page image of the result is
  // kept.
  int RedoResize() {
    CRasterLayer* layer = Layer();
    if (!layer) return 0;
    GiveValues(m_after);
    // Scaling is needed only when the resolution changed, and the test for a value above 0 keeps
    // the division below valid.
    if (m_after.dpiX != m_before.dpiX && m_before.dpiX > 0) {
      rastSetImageDPI(layer->m_image, m_after.dpiY, m_after.dpiX);
      Deselect();
      SelectAll();
      // From 200 to 400 dpi the factor is 2, applied to both axes of the whole page.
      const double factor = m_after.dpiX / m_before.dpiX;
      layer->ScaleSelection(factor, factor, CDPoint(0, 0), 0);
      Deselect();
    }
    layer->Resize(m_after.width, m_after.height, CDPoint(0, 0));
    m_manager->m_undo1 = 1;
    m_manager->m_redo1 = 0;
    return 1;
  }
  LevelLineData m_level;
  CFigGroup m_group;
  Values m_before, m_after;
};

// Layer move (41) and copy (43) of raster between layers (data: the target layer's
// index). The target's page is kept before (M0) and after (M1) and put back whole, so
// raster it already had under the new raster comes back as it was; neither page stays
// selected. The move also keeps the moved selection (S0): undo pastes it back on the
// source layer, which becomes current again, and redo erases it there before the target
// becomes current again.
class LayerRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  int Begin(void* data) override {
    // The layer numbers are kept in the manager, where Guarded finds them to back up both layers
    // before undo and redo.
    m_manager->m_srcLayer = Doc().m_currentLayer;
    // Without data the index is -1; when no target is found the record is refused.
    m_manager->m_dstLayer = data ? *static_cast<const int*>(data) : -1;
    CRasterLayer* target = Doc().Layer(m_manager->m_dstLayer);
    if (!target) return 0;
    if (m_kind == UndoRasterLayerCopy) return WriteSelection(S(1)) && SavePage(M(0), target);
    // Saving another layer's page takes the engine's pick from this one: the selection
    // is pasted again where it was, picked as before.
    return WriteSelection(S(0)) && SavePage(M(0), target) && PasteSelection(S(0));
  }
  // The target's page as it shows, the new raster floating on it included.
  int Finish() override { return SavePage(M(1), Doc().Layer(m_manager->m_dstLayer)); }
  int Undo() override {
    CRasterLayer* source = Doc().Layer(m_manager->m_srcLayer);
    CRasterLayer* target = Doc().Layer(m_manager->m_dstLayer);
    // The target is put back first, for both kinds; a copy needs nothing more, as its source was
    // not changed.
    if (!source || !target || !Restore(target, M(0))) return 0;
    if (m_kind == UndoRasterLayerMove) {
      // The source becomes current before its selection is pasted, so the raster comes back
      // selected on the layer being worked on.
      Doc().SetCurrentLayer(m_manager->m_srcLayer, 0);
      if (!PasteSelection(S(0), source)) return 0;
    }
    return Undone(1);
  }
  int Redo() override {
    CRasterLayer* source = Doc().Layer(m_manager->m_srcLayer);
    CRasterLayer* target = Doc().Layer(m_manager->m_dstLayer);
    if (!source || !target) return 0;
    if (m_kind == UndoRasterLayerMove) {
      // Also 0 when nothing is selected on the source; the step then ends before the target is
      // touched.
      if (!Erase(source)) return 0;
      source->ClearSelection();
      Doc().SetCurrentLayer(m_manager->m_dstLayer, 0);
    }
    return Redone(Restore(target, M(1)));
  }

 private:
  int Restore(CRasterLayer* target, const std::string& page) {
    // The page is emptied before the kept one is pasted, so nothing of the present raster shows
    // through. Clearing the selection afterwards leaves the pasted page unselected.
    SelectAll(target);
    Erase(target);
    if (!PasteSelection(page, target)) return 0;
    target->ClearSelection();
    return 1;
  }
};

// Text replacing raster (28).
class TextReplaceRecord : public RasterRecord {
 public:
  using RasterRecord::RasterRecord;
  int Begin(void* data) override {
    if (data) m_polygon = *static_cast<const UndoPolygonBlock*>(data);
    return WriteSelection(S(0));
  }
  int Undo() override {
    m_manager->m_undo1 = 0;
    if (List().GetCount() == 0) return 0;
    // Pasted before the figure is taken, so a snapshot that cannot be read leaves the text in the
    // list.
    if (!PasteSelection(S(0))) return 0;
    // The text is expected as the last figure of the list. It is held, not deleted, so redo
    // appends the same object.
    TakeFigures(List().GetCount() - 1, List().GetCount() - 1);
    m_manager->m_redo1 = 1;
    Deselect();
    return 1;
  }
  int Redo() override {
    m_manager->m_redo1 = 0;
    // AppendFigures answers true for an empty m_held, hence the separate test.
    if (!m_held.empty() && AppendFigures()) m_manager->m_undo1 = 1;
    if (m_manager->m_undo1 && Layer()) {
      // Keeps the count within the five points of the block: 7 becomes 5 and -1 becomes 0.
      const int count = std::clamp(m_polygon.count, 0, 5);
      Layer()->SelectPolygon(count, m_polygon.points, 0, 0);
      Erase();
    }
    return m_manager->m_undo1;
  }

 private:
  UndoPolygonBlock m_polygon;
};

// Conversions that turn the selected raster into figures: vectorise (5), vectorise text
// (9), edge edit (34), smoothing (38) and the raster picks (6, 7, 8).
class ConversionRecord : public RasterRecord {
 public:
  ConversionRecord(CUndoManager* m, int kind, void* data) : RasterRecord(m, kind) {
    if (kind == UndoEdgeEdit && data) m_edgeFlags = *static_cast<const int*>(data);
  }
  int Begin(void* data) override {
    // The list length before the run is the index of the first figure it appends. With 12 figures
    // and 3 made, m_first is 12 and m_last 14; with none made, m_last is 11.
    m_first = List().GetCount();
    if (data) KeepPick(data);
    // Smoothing keeps its starting state in the files numbered 1, because undo writes the smoothed
    // page to M(0).
    if (m_kind == UndoSmoothing) return WriteSelection(S(1)) && SavePage(M(1)) && PasteSelection(S(1));
    return WriteSelection(S(0));
  }
  int Finish() override {
    m_last = List().GetCount() - 1;
    switch (m_kind) {
      case UndoSmoothing: return 1;
      case UndoEdgeEdit: return m_last >= m_first - 1 && SavePage(M(0));
      case UndoVectorize:
      case UndoVectorizeText:
        // The page is kept also when the run made nothing: the cancel hook reads it back,
        // and an older record's page would undo work done since.
        if (!SavePage(M(0))) return 0;
        // A run that made nothing passes when the list held figures before, but not on an empty
        // list: there m_last is -1, the answer is 0 and no undo is offered.
        return m_last >= 0 && m_last >= m_first - 1;
      default: return m_last >= m_first - 1;
    }
  }
  int Undo() override {
    switch (m_kind) {
      case UndoVectorize:
      case UndoVectorizeText: return UndoConversion();
      case UndoEdgeEdit:
        if (!m_manager->m_undo1) return 0;
        if (!LoadPage(M(0)) || !PasteSelection(S(0))) return 0;
        // The appended figures are deleted only when bit 2 or 4 is set: flags of 5 give 4 and
        // delete them, flags of 1 give 0 and keep them.
        if (m_edgeFlags & (2 | 4)) DropFrom(m_first);
        return Undone(1);
      case UndoSmoothing:
        // The smoothed page has to be saved before the old one replaces it, since Redo loads it
        // from M(0).
        if (!SavePage(M(0)) || !LoadPage(M(1)) || !PasteSelection(S(1))) return 0;
        return Undone(1);
      default:
        if (!PasteSelection(S(0))) return 0;
        // Deleted rather than held: RedoPick makes the figure again from the raster.
        DropFrom(m_first);
        Deselect();
        return Undone(1);
    }
  }
  int Redo() override {
    switch (m_kind) {
      case UndoVectorize:
      case UndoVectorizeText: return RedoConversion();
      case UndoSmoothing: return Redone(LoadPage(M(0)));
      case UndoEdgeEdit: return RedoEdgeEdit();
      default: return RedoPick();
    }
  }
  // Takes the result of a conversion or smoothing back outside the undo and redo steps. The
  // figures are deleted for good, so a later redo has none to append; other kinds are left alone.
  void RevertRaster() override {
    if (m_kind == UndoSmoothing) {
      DropFrom(m_first);
      m_manager->m_undo2 = PasteSelection(S(1));
      Deselect();
      return;
    }
    if (m_kind != UndoVectorize && m_kind != UndoVectorizeText) return;
    if (!LoadPage(M(0))) return;
    m_manager->m_undo2 = PasteSelection(S(0));
    TakeFigures(m_first, m_last);
    ReleaseFigures();
    Deselect();
  }

 private:
  // Reads the setting as it stands when redo runs; the record keeps no copy.
  bool DeleteOption() const {
    return m_kind == UndoVectorize ? ConvertSetting().deleteAfterConversion != 0
                                   : ConvertTextSetting().deleteRaster != 0;
  }
  void RefreshAndDeselect() {
    if (m_kind == UndoVectorize && Layer()) Layer()->UpdateSelectionFlag();
    Deselect();
  }
  // Undo has two stages. With m_undo1 set the page and its selection come back and the figures
  // move to m_held; with only m_undo2 set nothing but the selection is taken off, and m_redo2 is
  // offered to bring it back.
  int UndoConversion() {
    if (m_manager->m_undo1) {
      if (!LoadPage(M(0)) || !PasteSelection(S(0))) return 0;
      TakeFigures(m_first, m_last);
      if (m_manager->m_savedRasterSelectAction == 2) RefreshAndDeselect();
      m_manager->m_undo1 = 0;
      m_manager->m_redo1 = 1;
      return 1;
    }
    if (m_manager->m_undo2) {
      RefreshAndDeselect();
      m_manager->m_undo2 = 0;
      m_manager->m_redo1 = 0;
      m_manager->m_redo2 = 1;
      return 1;
    }
    return 0;
  }
  int RedoConversion() {
    // Tested first: this stage only reloads the page with its selection, and then offers both
    // m_undo2 and m_redo1.
    if (m_manager->m_redo2) {
      if (!LoadPage(M(0)) || !PasteSelection(S(0))) return 0;
      m_manager->m_undo1 = 0;
      m_manager->m_undo2 = 1;
      m_manager->m_redo2 = 0;
      m_manager->m_redo1 = 1;
      return 1;
    }
    if (!m_manager->m_redo1) return 0;
    // The selection may have been taken off since the undo. It has to be there again before the
    // raster can be erased.
    if (Layer() && !Layer()->HasSelection()) {
      if (!LoadPage(M(0)) || !PasteSelection(S(0))) return 0;
      m_manager->m_undo2 = 1;
      // Stops after showing the selection. m_redo1 is still set, so the next redo finds the
      // selection and appends the figures.
      if (m_kind == UndoVectorize && m_manager->m_savedRasterSelectAction != 2) return 1;
    }
    if (!m_held.empty()) {
      if (DeleteOption())
        Erase();
      else
        Deselect();
      AppendFigures();
    }
    m_manager->m_undo1 = 1;
    m_manager->m_undo2 = m_manager->m_redo1 = m_manager->m_redo2 = 0;
    return 1;
  }
  // The edge edit again on the raster it started from; a failed edit leaves the raster as
  // undo left it and offers neither step.
  int RedoEdgeEdit() {
    if (!m_manager->m_redo1 || !Layer()) return 0;
    // The page is reloaded only when the selection is gone; otherwise the raster is already as
    // undo left it.
    if (!Layer()->HasSelection() && (!LoadPage(M(0)) || !PasteSelection(S(0)))) return 0;
    m_first = List().GetCount();
    if (!Layer()->EdgeEdit(&List())) {
      // Removes what the failed edit may have appended before it stopped.
      DropFrom(m_first);
      return Redone(0);
    }
    m_last = List().GetCount() - 1;
    Erase();
    return Redone(1);
  }
  // Copies the caller's block by kind, so a redo can pick the same element again long after the
  // operation.
  void KeepPick(const void* data) {
    switch (m_kind) {
      case UndoRasterLine: m_line = *static_cast<const reditLine*>(data); break;
      case UndoRasterArc: m_arc = *static_cast<const reditArc*>(data); break;
      case UndoRasterCircle: m_circle = *static_cast<const reditCircle*>(data); break;
      default: break;
    }
  }
  // The raster element picked again with the kept block and added as its figure (the pick
  // is erased). A pick that finds nothing changes nothing and keeps the step offered.
  int RedoPick() {
    CRasterLayer* layer = Layer();
    if (!m_manager->m_redo1 || !layer) return 0;
    m_first = List().GetCount();
    switch (m_kind) {
      case UndoRasterLine: {
        // The calls get a local copy, so the kept block stays the same for every redo; arcs and
        // circles do likewise.
        reditLine block = m_line;
        if (!layer->SelectLine(&block, 0)) return 0;
        layer->AddLineFromRaster(&List(), &block);
        break;
      }
      case UndoRasterArc: {
        reditArc block = m_arc;
        if (!layer->SelectArc(&block, 0)) return 0;
        layer->AddArcFromRaster(&List(), &block);
        break;
      }
      case UndoRasterCircle: {
        reditCircle block = m_circle;
        if (!layer->SelectCircle(&block, 0)) return 0;
        layer->AddCircleFromRaster(&List(), &block);
        break;
      }
      default: return 0;
    }
    m_last = List().GetCount() - 1;
    return Redone(1);
  }
  int m_first = 0;
  // Before a run 0 and -1 describe an empty range, as m_last lies just below m_first.
  int m_last = -1;
  int m_edgeFlags = 0;
  reditLine m_line{};
  reditArc m_arc{};
  reditCircle m_circle{};
};

}  // namespace

// Only the conversion record gets data in its constructor, for the flags of the edge edit; the
// others read it in Begin. A kind that is not listed gives null.
std::unique_ptr<CUndoRecord> MakeRasterUndoRecord(int kind, CUndoManager* manager, void* data) {
  switch (kind) {
    case UndoRasterCut:
    case UndoRasterPaste:
    case UndoRasterDelete:
    case UndoRasterErase:
    case UndoRasterTransformCopy: return std::make_unique<SelectionRecord>(manager, kind);
    case UndoRasterMoveResize:
    case UndoRasterRotate:
    case UndoRasterFlip:
    case UndoRasterLevelWindow:
    case UndoRasterCorrect:
    case UndoRasterTransform:
    case UndoRasterMirror: return std::make_unique<SelectionPairRecord>(manager, kind);
    case UndoImageInvert:
    case UndoImageTurn: return std::make_unique<ImageRecord>(manager, kind);
    case UndoResizeAll:
    case UndoLevelCorrect:
    case UndoRasterizeFigures:
    case UndoRasterArrayCopy: return std::make_unique<PageRecord>(manager, kind);
    case UndoRasterLayerMove:
    case UndoRasterLayerCopy: return std::make_unique<LayerRecord>(manager, kind);
    case UndoTextReplace: return std::make_unique<TextReplaceRecord>(manager, kind);
    case UndoVectorize:
    case UndoVectorizeText:
    case UndoEdgeEdit:
    case UndoSmoothing:
    case UndoRasterLine:
    case UndoRasterArc:
    case UndoRasterCircle: return std::make_unique<ConversionRecord>(manager, kind, data);
    default: return nullptr;
  }
}

}  // namespace quillarc
