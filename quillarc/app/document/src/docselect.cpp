// The document's selection commands: select all and none, Esc, the add and remove modes of
// the raster selection tools, the select-and-cut and select-and-vectorise modes, deselect
// all, redisplay and the raster-figure colour switch, with their menu states.
#include "app/document.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "qui/cursor.h"
#include "rastkit/rastkit.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// OnSelectCmdMsg answers to all of these except kRectAreaSelect, which OnSelectAll itself sends
// through OnCmdMsg to start that tool.
constexpr unsigned kSelectAll = 33481, kEscape = 33482, kSelectNone = 33483;
constexpr unsigned kAddMode = 33484, kRemoveMode = 33485;
constexpr unsigned kCutMode = 33489, kVectorizeMode = 33490;
constexpr unsigned kDeselectAll = 33730, kRedraw = 33847, kRasterColour = 33885;
constexpr unsigned kRectAreaSelect = 33458;

// The raster selection sub-modes.
constexpr int kSubModeNone = 0, kSubModeCut = 1, kSubModeVectorize = 2;

}  // namespace

void CImgPDoc::StartDefaultSelect() { m_cmdManager.StartDefaultSelect(); }

int CImgPDoc::CountGuideLines() { return m_figures.CountGuideLines(); }

// Figure mode (1) needs at least one figure. Raster mode needs a current layer with content and is
// refused in the vectorise sub-mode.
bool CImgPDoc::CanSelectAll() const {
  if (m_selectionMode == 1) return m_figures.GetCount() > 0;
  return m_rasterSelectAction != kSubModeVectorize && !CRasterLayer::IsEmpty(Layer(m_currentLayer));
}

// Works on figures in mode 1 and on the current raster layer otherwise, then redraws no more than
// the selection's box when there is one.
void CImgPDoc::OnSelectAll() {
  qui::CWaitCursor wait;
  if (m_selectionMode == 1) {
    StartDefaultSelect();
    if (m_filterSelect) {
      // The filtered pass marks only the small figures: anything selected before (a large
      // figure, a text) is deselected first, so the set and the figures agree.
      ClearFigureSelection();
      const GeneralSettings& limits = GeneralSetting();
      // The limits are passed in mm, the unit of the figures, so they are not converted to pixels
      // as the raster filter's limits are.
      m_figures.SelectAllUpToSize(0, limits.speckleWidth, limits.speckleHeight, &m_selection);
    } else {
      m_figures.SelectAllVisible(0, &m_selection);
    }
  } else {
    // The rectangle area selection becomes the running tool, as the main window's
    // command would make it.
    OnCmdMsg(kRectAreaSelect, nullptr);
    CRasterLayer* layer = Layer(m_currentLayer);
    if (layer) layer->SelectAll(0, 0);
    // In the vectorise sub-mode a selection is consumed at once, just as the mode promises for the
    // selection tools.
    if (m_rasterSelectAction == kSubModeVectorize && CRasterLayer::HasSelection(layer)) VectorizeRasterSelection();
  }
  CBBox box;
  // The box is filled only when the call succeeds; with nothing selected there is no box to go by
  // and everything is redrawn.
  if (GetSelectionExtent(&box, m_currentLayer))
    UpdateAllViews(nullptr, kHintBox, &box);
  else
    UpdateAllViews(nullptr);
}

void CImgPDoc::OnSelectNone() {
  ClearSelection(0);
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnSelectAddMode() { m_removeSelect = 0; }

// A second use returns to adding, because m_removeSelect is 0 for add and 1 for remove.
void CImgPDoc::OnSelectRemoveMode() { m_removeSelect = m_removeSelect ? 0 : 1; }

// Switching the mode off keeps the current selection, while switching it on drops it so that
// cutting starts from nothing.
void CImgPDoc::OnSelectCutMode() {
  if (m_rasterSelectAction == kSubModeCut) {
    m_rasterSelectAction = kSubModeNone;
    return;
  }
  m_rasterSelectAction = kSubModeCut;
  ClearSelectionDroppingUndo();
}

// Unlike the cut mode, this forces raster mode and ends the size filter whether it is being
// switched on or off.
void CImgPDoc::OnSelectVectorizeMode() {
  if (m_rasterSelectAction == kSubModeVectorize) {
    m_rasterSelectAction = kSubModeNone;
  } else {
    m_rasterSelectAction = kSubModeVectorize;
    ClearSelectionDroppingUndo();
  }
  m_selectionMode = 0;
  UpdateAllViews(nullptr);
  EndSizeFilter();
}

void CImgPDoc::OnEscape() {
  ClearSelectionDroppingUndo();
  // Esc leaves the cut or vectorise sub-mode only from figure mode; in raster mode the sub-mode
  // stays on for the next selection.
  if (m_selectionMode == 1) m_rasterSelectAction = kSubModeNone;
  EndSizeFilter();
  UpdateAllViews(nullptr);
  StartDefaultSelect();
}

void CImgPDoc::OnDeselectAll() {
  SetModifiedFlag(1);
  ClearSelection(1);
}

void CImgPDoc::OnRedraw() { UpdateAllViews(nullptr); }

void CImgPDoc::OnToggleRasterColor() {
  // The reference writes straight into the shared colour settings, from which OnSelectCmdMsg also
  // takes the menu tick.
  int& option = ColorOptionSetting().rasterFigureColor;
  option = option ? 0 : 1;
  UpdateAllViews(nullptr);
}

// With ui the switch sets the menu state and runs nothing; without it the command is carried out.
// Both switches must know the same ids, and false means that the id belongs elsewhere.
bool CImgPDoc::OnSelectCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (ui) {
    const CRasterLayer* layer = Layer(m_currentLayer);
    switch (id) {
      case kSelectAll:
      // Select none follows the same test as select all, so it depends on there being something to
      // select and not on a present selection.
      case kSelectNone: ui->Enable(CanSelectAll()); break;
      case kAddMode:
        ui->Enable(layer && layer->m_image && !rastImageIsAllWhite(layer->m_image));
        ui->SetCheck(m_removeSelect == 0 ? 1 : 0);
        break;
      case kRemoveMode:
        // Removing needs an existing raster selection, whereas adding needs only a layer image
        // that is not all white.
        ui->Enable(CRasterLayer::HasSelection(layer) != 0);
        ui->SetCheck(m_removeSelect == 1 ? 1 : 0);
        break;
      case kCutMode:
      case kVectorizeMode:
        ui->Enable(true);
        ui->SetCheck(m_rasterSelectAction == (id == kCutMode ? kSubModeCut : kSubModeVectorize) ? 1 : 0);
        break;
      case kRasterColour:
        ui->Enable(true);
        ui->SetCheck(ColorOptionSetting().rasterFigureColor == 1 ? 1 : 0);
        break;
      case kEscape:
      case kDeselectAll:
      case kRedraw: ui->Enable(true); break;
      default: return false;
    }
    return true;
  }
  switch (id) {
    case kSelectAll: OnSelectAll(); break;
    case kSelectNone: OnSelectNone(); break;
    case kAddMode: OnSelectAddMode(); break;
    case kRemoveMode: OnSelectRemoveMode(); break;
    case kCutMode: OnSelectCutMode(); break;
    case kVectorizeMode: OnSelectVectorizeMode(); break;
    case kEscape: OnEscape(); break;
    case kDeselectAll: OnDeselectAll(); break;
    case kRedraw: OnRedraw(); break;
    case kRasterColour: OnToggleRasterColor(); break;
    default: return false;
  }
  return true;
}

}  // namespace quillarc
