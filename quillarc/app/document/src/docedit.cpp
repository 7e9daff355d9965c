// The document's editing commands over the current selection: cut, copy, paste, delete,
// array copy, quarter turns and mirrors, group and ungroup, and writing figures into the
// raster. In vector mode they act on the selected figures, in raster mode on the raster
// selection of the current layer; each change is one undo step.
#include <memory>
#include <vector>

#include "app/document.h"
#include "app/editparams.h"
#include "app/mainframe.h"
#include "app/undo.h"
#include "figures/rasterlayer.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "rastkit/tiffwriter.h"
#include "shell/paths.h"
#include "shell/units.h"
#include "ui/cmdlinebar.h"

namespace quillarc {

namespace {

constexpr unsigned kCopyCommand = 57634;
constexpr unsigned kCutCommand = 57635;
constexpr unsigned kPasteCommand = 57637;
constexpr unsigned kDeleteCommand = 33351;
constexpr unsigned kArrayCopyCommand = 33357;
constexpr unsigned kRotateLeftCommand = 33378;
constexpr unsigned kRotateRightCommand = 33379;
constexpr unsigned kFlipVerticalCommand = 33380;
constexpr unsigned kFlipHorizontalCommand = 33381;
constexpr unsigned kFlipVerticalInPlaceCommand = 33382;
constexpr unsigned kFlipHorizontalInPlaceCommand = 33383;
constexpr unsigned kGroupCommand = 33384;
constexpr unsigned kUngroupCommand = 33385;
constexpr unsigned kRasterizeCommand = 33386;

constexpr int kEndPointMoveCommand = 33744;
// The selection tools during which grouping is offered.
constexpr int kGroupingTools[] = {33453, 33457, 33462};

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr unsigned kMessageOutOfMemory = 50012;
constexpr unsigned kMessageRasterWriteFailed = 50027;
constexpr int kTiffCompression = 4;

// The current layer's size in whole mm (zero without an image).
PageSize LayerPage(CImgPDoc* doc) {
  PageSize page;
  if (CRasterLayer* layer = doc->Layer(doc->m_currentLayer); layer && !layer->IsEmpty() && layer->m_image)
    layer->GetSizeMm(&page.width, &page.height);
  return page;
}

PageSize DrawingPage(const CImgPDoc* doc) {
  PageSize page;
  doc->GetPageSize(&page.width, &page.height);
  return page;
}

// Unlinks the selected figures and deletes them: the undo record opened before keeps
// copies of them.
void DeleteSelectedFigures(CImgPDoc* doc) {
  std::vector<CFigure*> selected;
  int index = -1;
  for (CFigure* fig = doc->m_figures.FirstSelected(&index); fig; fig = doc->m_figures.NextSelected(&index))
    selected.push_back(fig);
  doc->m_figures.DeleteSelected(&doc->m_selection);
  for (CFigure* fig : selected) {
    fig->FreeData();
    delete fig;
  }
}

// Moves the selected figures to the end of the list, still selected, where the turn and
// mirror records take them back from. A scratch group of its own carries them: the figure
// clipboard keeps what the user copied.
void MoveSelectionToEnd(CImgPDoc* doc, const PageSize& page) {
  CFigGroup moved;
  doc->m_figures.CopySelected(page, &moved);
  DeleteSelectedFigures(doc);
  doc->m_figures.PasteGroup(&page, &doc->m_selection, 1, 0.0, moved);
}

// A quarter turn or mirror about the selection's centre as one undo step: the raster
// step on the current layer's selection (centre in pixels), or the vector step on the
// selected figures once moved to the end of the list. Nothing selected: nothing changes.
template <class RasterStep, class VectorStep>
void TransformAboutCentre(CImgPDoc* doc, int rasterKind, int vectorKind, const PageSize& page, RasterStep raster,
                          VectorStep vector) {
  CDPoint centre;
  if (!doc->GetSelectionCenter(&centre)) return;
  doc->SetModifiedFlag(1);
  if (doc->m_selectionMode == 0) {
    CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
    CDPoint pixels;
    doc->MmToPixel(centre, &pixels);
    doc->m_undo.m_layer = layer;
    if (layer && doc->m_undo.CreateRecord(rasterKind, nullptr, 0)) doc->m_undo.FinishRecord(raster(layer, pixels));
  } else if (doc->m_undo.CreateRecord(vectorKind, nullptr, 0)) {
    MoveSelectionToEnd(doc, page);
    doc->m_undo.FinishRecord(vector(centre, page));
  }
  doc->m_cmdManager.RefitMoveResize();
  doc->UpdateAllViews(nullptr);
}

void ShowWarning(unsigned messageId) { qui::MessageBoxId(messageId, qui::MB_OK | qui::MB_ICONEXCLAMATION); }

bool IsGroupingTool(int command) {
  for (int tool : kGroupingTools)
    if (command == tool) return true;
  return false;
}

}  // namespace

bool PastePage(CRasterLayer* layer, const PageBitmap& page, double dpiX, double dpiY) {
  const std::string path = qbase::CreateTempFile(TempFolderPath(), "rz", ".tif");
  if (path.empty()) return false;
  const bool pasted = WriteTiffFile(path.c_str(), &page.info, page.bits.data(), dpiX, dpiY, kTiffCompression, 0) &&
                      layer->PasteImageFile(path);
  qbase::RemoveFile(path);
  return pasted;
}

int& CImgPDoc::ClipboardKind() {
  static int kind = 0;
  return kind;
}

bool CImgPDoc::OnEditCmdMsg(unsigned id, qui::CCmdUI* ui) {
  CRasterLayer* layer = Layer(m_currentLayer);
  const int running = GetCurrentCommandId();
  switch (id) {
    case kCopyCommand:
    case kCutCommand:
    case kDeleteCommand:
      if (ui)
        ui->Enable(m_selectionMode == 1 ? m_selection.m_total > 0 && running != kEndPointMoveCommand
                                        : CRasterLayer::HasSelection(layer) != 0);
      else if (id == kCopyCommand)
        OnEditCopy();
      else if (id == kCutCommand)
        OnEditCut();
      else
        OnEditDelete();
      return true;
    case kPasteCommand:
      if (ui)
        ui->Enable(ClipboardKind() > 0);
      else
        OnEditPaste();
      return true;
    case kArrayCopyCommand:
    case kRotateLeftCommand:
    case kRotateRightCommand:
    case kFlipVerticalCommand:
    case kFlipHorizontalCommand:
    case kFlipVerticalInPlaceCommand:
    case kFlipHorizontalInPlaceCommand:
      if (ui) {
        const bool enabled = HasSelection(m_currentLayer, false);
        if (!enabled && running == static_cast<int>(id)) StartDefaultSelect();
        ui->Enable(enabled);
        ui->SetCheck(GetCurrentCommandId() == static_cast<int>(id) ? 1 : 0);
      } else if (id == kArrayCopyCommand) {
        OnArrayCopy();
      } else if (id == kRotateLeftCommand || id == kRotateRightCommand) {
        OnQuarterTurn(id == kRotateLeftCommand ? kQuarterTurn : -kQuarterTurn);
      } else {
        // 33380 upside down (1), 33381 left-right (0), 33382 in place upside down (3),
        // 33383 in place left-right (2).
        static constexpr int kKinds[] = {1, 0, 3, 2};
        OnMirror(kKinds[id - kFlipVerticalCommand]);
      }
      return true;
    case kGroupCommand:
    case kUngroupCommand:
      if (ui)
        ui->Enable(m_selectionMode == 1 && IsGroupingTool(running) &&
                   (id == kGroupCommand ? m_selection.CanGroup() : m_selection.CanUngroup()));
      else
        OnGrouping(id == kGroupCommand);
      return true;
    case kRasterizeCommand:
      if (ui)
        ui->Enable(m_selectionMode == 1 && m_selection.m_total - m_selection.m_guideLines > 0);
      else
        OnRasterize();
      return true;
    default: return false;
  }
}

void CImgPDoc::OnEditCut() {
  qui::CWaitCursor wait;
  SetModifiedFlag(1);
  int result = 0;
  if (m_selectionMode == 1) {
    const PageSize page = LayerPage(this);
    if (!m_undo.CreateRecord(UndoCut, nullptr, 0)) return;
    result = m_figures.CutSelected(page, &m_selection, &FigureClipboard());
  } else {
    CRasterLayer* layer = Layer(m_currentLayer);
    m_undo.m_layer = layer;
    if (!layer || !m_undo.CreateRecord(UndoRasterCut, nullptr, 0)) return;
    result = layer->SaveAndErase();
  }
  m_undo.FinishRecord(result);
  if (!result) return;
  ClipboardKind() = m_selectionMode == 1 ? 2 : 1;
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnEditCopy() {
  int result = 0;
  if (m_selectionMode == 1) {
    result = m_figures.CopySelected(LayerPage(this), &FigureClipboard());
  } else if (CRasterLayer* layer = Layer(m_currentLayer)) {
    result = layer->SaveSelectionToTemp();
  }
  if (result) ClipboardKind() = m_selectionMode == 1 ? 2 : 1;
}

void CImgPDoc::OnEditPaste() {
  qui::CWaitCursor wait;
  SetModifiedFlag(1);
  ClearSelection(0);
  CRasterLayer* layer = Layer(m_currentLayer);
  if (ClipboardKind() == 2) {
    m_selectionMode = 1;
    const PageSize page = LayerPage(this);
    if (!m_undo.CreateRecord(UndoPaste, nullptr, 0)) return;
    const int result = m_figures.PasteGroupToLayer(&page, &m_selection, 1, m_minSelHalfSize, FigureClipboard(),
                                                   m_currentLayer, layer ? layer->m_colour : 0);
    m_undo.FinishRecord(result);
    if (!result) return;
    SetModifiedFlag(1);
    StartMoveResize();
    UpdateAllViews(nullptr);
    return;
  }
  m_selectionMode = 0;
  m_undo.m_layer = layer;
  if (!layer || !m_undo.CreateRecord(UndoRasterPaste, nullptr, 0)) return;
  const int result = layer->PasteImageFile(RasterSnapshotPath());
  m_undo.FinishRecord(result);
  if (!result) return;
  SetModifiedFlag(1);
  // Once back and forth through the record, which leaves the paste selected with the
  // move-and-resize command running.
  OnEditUndo();
  OnEditRedo();
}

void CImgPDoc::OnEditDelete() {
  SetModifiedFlag(1);
  CBBox extent;
  GetSelectionExtent(&extent, m_currentLayer);
  if (m_selectionMode == 1) {
    if (!m_undo.CreateRecord(UndoDelete, nullptr, 0)) return;
    DeleteSelectedFigures(this);
    m_undo.FinishRecord(1);
  } else {
    CRasterLayer* layer = Layer(m_currentLayer);
    m_undo.m_layer = layer;
    if (!layer || !m_undo.CreateRecord(UndoRasterDelete, nullptr, 0)) return;
    m_undo.FinishRecord(layer->EraseSelection());
  }
  m_cmdManager.RefitMoveResize();
  UpdateAllViews(nullptr, 1, &extent);
}

void CImgPDoc::OnQuarterTurn(double angle) {
  TransformAboutCentre(
      this, UndoRasterRotate, UndoRotate, LayerPage(this),
      [&](CRasterLayer* layer, CDPoint pixels) { return layer->RotateSelection(pixels, angle, 0); },
      [&](CDPoint centre, const PageSize&) { return m_figures.RotateSelected(centre, angle); });
}

void CImgPDoc::OnMirror(int kind) {
  TransformAboutCentre(
      this, UndoRasterFlip, UndoFlip, DrawingPage(this),
      [&](CRasterLayer* layer, CDPoint pixels) { return layer->MirrorSelection(kind, pixels.x, pixels.y, 0); },
      [&](CDPoint centre, const PageSize& page) {
        return m_figures.MirrorSelected(kind, page.width, page.height, centre.x, centre.y);
      });
}

void CImgPDoc::OnArrayCopy() {
  CCmdLineBar* bar = GetCommandLineBar();
  if (bar) bar->SetMessage("点数、間隔を入力してください。");
  CDlgArrayCopy dialog;
  dialog.m_unit = GetDisplayUnit();
  dialog.m_spacingXmm = dialog.m_spacingYmm = 1.0;
  dialog.m_dpiX = m_dpiX;
  dialog.m_dpiY = m_dpiY;
  if (dialog.DoModal(nullptr) == qui::IDOK) {
    SetModifiedFlag(1);
    qui::CWaitCursor wait;
    ArrayCopySelection(dialog.m_countX, dialog.m_countY, dialog.m_spacingXmm, dialog.m_spacingYmm);
    UpdateAllViews(nullptr);
  }
  if (bar) bar->SetMessage(nullptr);
}

int CImgPDoc::ArrayCopySelection(int columns, int rows, double xPitch, double yPitch) {
  if (columns < 1 || rows < 1) return 0;
  CBBox extent;
  if (!GetSelectionExtent(&extent, m_currentLayer)) return 0;
  if (m_selectionMode == 1) {
    const PageSize page = LayerPage(this);
    const CDPoint start(extent.minx, extent.maxy);
    int effectiveColumns = columns, effectiveRows = rows;
    for (int i = 1; i < columns; ++i)
      if (start.x + i * xPitch > page.width) {
        effectiveColumns = i;
        break;
      }
    for (int j = 1; j < rows; ++j)
      if (start.y - j * yPitch < 0) {
        effectiveRows = j;
        break;
      }
    // The cells are built in a group of their own: the figure clipboard keeps what the
    // user copied.
    CFigGroup cells;
    m_figures.ArraySelected(page, start, effectiveColumns, effectiveRows, xPitch, yPitch, &cells);
    m_figures.SelectAllVisible(1, &m_selection);
    if (!m_undo.CreateRecord(UndoArrayCopy, nullptr, 0)) return 0;
    const int result = m_figures.PasteGroup(&page, &m_selection, 1, 0.0, cells);
    m_undo.FinishRecord(result);
    return result;
  }
  CRasterLayer* layer = Layer(m_currentLayer);
  gExtents bounds{};
  if (!layer || !layer->GetImageBounds(&bounds)) return 0;
  const CDPoint base(bounds.xmin, bounds.ymax);
  m_undo.m_layer = layer;
  if (!m_undo.CreateRecord(UndoRasterArrayCopy, nullptr, 0)) return 0;
  if (!layer->SaveSelectionToTemp()) {
    m_undo.FinishRecord(0);
    return 0;
  }
  layer->SelectAll(1, 0);
  // Each cell: the snapshot pasted where the selection was, then moved by its offset.
  auto cell = [&](int k, int l) {
    const CDPoint offset(k * xPitch * m_pixPerMmX, -l * yPitch * m_pixPerMmY);
    layer->PasteImageFileAt(base, RasterSnapshotPath());
    layer->MoveSelection(base, CDPoint(base.x + offset.x, base.y + offset.y), 0);
  };
  for (int k = 1; k < columns; ++k) cell(k, 0);
  for (int l = 1; l < rows; ++l)
    for (int k = 0; k < columns; ++k) cell(k, l);
  m_undo.FinishRecord(1);
  return 1;
}

void CImgPDoc::OnGrouping(int group) {
  CBBox extent;
  GetSelectionExtent(&extent, m_currentLayer);
  if (!m_undo.CreateRecord(group ? UndoGroup : UndoUngroup, nullptr, 0)) return;
  m_undo.FinishRecord(group ? m_figures.GroupSelected(&m_selection) : m_figures.UngroupSelected(&m_selection));
  SetModifiedFlag(1);
  UpdateAllViews(nullptr, 1, &extent);
}

void CImgPDoc::OnRasterize() {
  qui::CWaitCursor wait;
  SetModifiedFlag(1);
  m_figures.DeselectGuideLines(&m_selection);
  CRasterLayer* layer = Layer(m_currentLayer);
  m_undo.m_layer = layer;
  if (!layer || !m_undo.CreateRecord(UndoRasterizeFigures, nullptr, 0)) return;
  m_undo.FinishRecord(RasterizeSelection());
  layer->SelectAll(1, 1);
  UpdateAllViews(nullptr);
}

int CImgPDoc::RasterizeSelection() {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return 0;
  // Everything but the texts first, then the texts.
  PageBitmap page;
  if (!RenderToDib(&page, kRenderSelectedFigures, 0, 0)) {
    ShowWarning(kMessageOutOfMemory);
    return 0;
  }
  // Nothing is removed unless both passes reached the raster: a figure deleted without
  // its pixels would be lost.
  if (!PastePage(layer, page, m_dpiX, m_dpiY)) {
    ShowWarning(kMessageRasterWriteFailed);
    return 0;
  }
  if (!RenderToDib(&page, kRenderSelectedFigures, 1, 0)) {
    ShowWarning(kMessageOutOfMemory);
    return 0;
  }
  if (!PastePage(layer, page, m_dpiX, m_dpiY)) {
    ShowWarning(kMessageRasterWriteFailed);
    return 0;
  }
  DeleteSelectedFigures(this);
  layer->SelectAll(1, 1);
  return 1;
}

}  // namespace quillarc
