// The document's raster layers: choosing, adding and deleting them, their drawing
// under the figures, and the selection clearing the undo history asks for.
#include <cstdio>

#include "app/document.h"
#include "figures/figguide.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

constexpr unsigned kMessageTooManyLayers = 50032;

// Adapts the message box to the hook's signature, which passes a signed id.
void ShowRasterMessageBox(int id) { qui::MessageBoxId(static_cast<unsigned>(id), qui::MB_OK | qui::MB_ICONERROR); }

}  // namespace

// One clipboard shared by every document, built on the first call, so figures copied in one
// drawing can be pasted into another.
CFigGroup& FigureClipboard() {
  static CFigGroup clipboard;
  return clipboard;
}

void InstallRasterMessages() { SetRasterMessageHook(&ShowRasterMessageBox); }

// An index out of range is ignored. On a real change the outgoing layer loses its raster
// selection, and a redraw is forced if there was one, whatever the caller asked.
void CImgPDoc::SetCurrentLayer(int k, int redraw) {
  if (k < 0 || k >= LayerCount()) return;
  if (k != m_currentLayer) {
    if (CRasterLayer* current = Layer(m_currentLayer); current && current->SelectAll(1, 1)) redraw = 1;
  }
  m_currentLayer = k;
  m_undo.m_layer = Layer(k);
  NotifyLayerTableChanged();
  if (redraw) UpdateAllViews(nullptr);
}

// Appends at the end, so existing layer indices and the current layer stay as they are. Returns 0,
// with nothing added, at the layer limit or when the raster can't be created.
int CImgPDoc::AddLayer(const std::string& name, int colour, int updateBox) {
  if (LayerCount() >= kMaxLayers) {
    qui::MessageBoxId(kMessageTooManyLayers, qui::MB_OK | qui::MB_ICONERROR);
    return 0;
  }
  double width = 0, height = 0;
  if (CRasterLayer* first = Layer(0)) first->GetImageSize(&width, &height);
  auto layer = std::make_unique<CRasterLayer>();
  if (!layer->Create(width, height, m_dpiX, m_dpiY)) return 0;
  layer->m_colour = colour;
  if (name.empty()) {
    char text[24];
    // The count is taken before the append: with two layers present the new one is LAYER3.
    std::snprintf(text, sizeof text, "LAYER%d", LayerCount() + 1);
    layer->SetName(text);
  } else {
    layer->SetName(name);
  }
  m_layers.push_back(std::move(layer));
  m_undo.m_layer = Layer(m_currentLayer);
  SetModifiedFlag(1);
  if (updateBox) NotifyLayerTableChanged();
  return 1;
}

// The last remaining layer can't be deleted. The undo record is made before any figure is touched,
// so a failure there leaves the figures unchanged.
void CImgPDoc::DeleteLayer(int d, int updateBox) {
  if (LayerCount() <= 1 || d < 0 || d >= LayerCount()) return;
  int pair[2] = {d, updateBox};
  if (!m_undo.CreateRecord(UndoDeleteLayer, pair, 0)) return;
  // After a removal the next figure slides into position i, so i advances only past figures that
  // stay. Deleting layer 1 removes its figures and moves those on layer 3 to layer 2; guides keep
  // their number.
  for (int i = 0; i < m_figures.GetCount();) {
    CFigure* fig = m_figures.GetAt(i);
    if (fig->GetType() == kFigGuide) {
      ++i;
      continue;
    }
    if (fig->GetLayer() == d) {
      // The record keeps its own copies: the removed figure is no one's any more.
      m_figures.RemoveMemberAt(i);
      delete fig;
      continue;
    }
    if (fig->GetLayer() > d) {
      fig->SetLayer(fig->GetLayer() - 1);
      if (CRasterLayer* layer = Layer(fig->GetLayer())) fig->SetColour(layer->m_colour);
    }
    ++i;
  }
  // Removals shift list positions, so the selection is rebuilt from the figures that remain.
  m_figures.RebuildSelection(&m_selection);
  m_figures.UpdateBBox();
  m_undo.FinishRecord(1);
  if (m_currentLayer >= d) {
    // True only if the layer list has shrunk since the check at the top. Deleting layer 3 of four
    // gives 2; deleting layer 1 gives 1, the layer that followed it.
    int k = d >= LayerCount() ? d - 1 : d;
    k = std::max(k, 0);
    // The index now names another record: no raster of it to deselect.
    m_currentLayer = k;
    SetCurrentLayer(k, 1);
  }
  SetModifiedFlag(1);
  if (updateBox) NotifyLayerTableChanged();
}

// Ownership passes to the caller. The current index and the figures' layer numbers are not
// adjusted here.
std::unique_ptr<CRasterLayer> CImgPDoc::TakeLayerAt(int i) {
  if (i < 0 || i >= LayerCount()) return nullptr;
  std::unique_ptr<CRasterLayer> layer = std::move(m_layers[static_cast<std::size_t>(i)]);
  m_layers.erase(m_layers.begin() + i);
  m_undo.m_layer = Layer(m_currentLayer);
  return layer;
}

// An index equal to the count appends; a rejected layer is destroyed on return.
void CImgPDoc::InsertLayerAt(int i, std::unique_ptr<CRasterLayer> layer) {
  if (!layer || i < 0 || i > LayerCount()) return;
  m_layers.insert(m_layers.begin() + i, std::move(layer));
  m_undo.m_layer = Layer(m_currentLayer);
}

// The command that created the undo record always qualifies; otherwise the mode decides. Command
// 33455, for example, keeps the selection in raster mode but not in vector mode (1).
int CImgPDoc::KeepsSelectionAfterUndo() const {
  const int command = GetCurrentCommandId();
  if (command == 0) return 0;
  if (command == m_undo.GetCreatorCommand()) return 1;
  if (m_selectionMode == 1) return command == 33453 || command == 33457 || command == 33462;
  return (command >= 33453 && command <= 33458) || command == 33460 || command == 33462 || command == 33463;
}

void CImgPDoc::ClearSelection(int redraw) {
  ClearFigureSelection();
  ClearRasterSelection();
  if (redraw) UpdateAllViews(nullptr);
}

void CImgPDoc::ClearFigureSelection() { m_figures.SelectAll(1, &m_selection); }

// Nonzero tells the caller that a raster selection was actually cleared.
int CImgPDoc::ClearRasterSelection() {
  CRasterLayer* layer = Layer(m_currentLayer);
  return layer ? layer->SelectAll(1, 1) : 0;
}

void CImgPDoc::DrawLayers(CDrawContext* context) {
  const bool printing = context->m_dc->GetDeviceCaps().technology != DT_RASDISPLAY;
  const bool dark = GetDarkBackground() != 0;
  // Integer division: on screen in raster mode, colour 7 on another layer becomes 7 / 2 + 18 = 21
  // if that option is set.
  auto colourFor = [&](const CRasterLayer& layer, bool current) {
    int colour = layer.m_colour;
    if (!printing) {
      if (m_selectionMode == 1)
        colour = 25;
      else if (!current && ColorOptionSetting().rasterFigureColor)
        colour = colour / 2 + 18;
    } else if (dark) {
      if (colour == 0 || colour == 1)
        colour = 14;
      else if (colour == 14 || colour == 15)
        colour = 0;
    }
    return colour;
  };
  auto draw = [&](CRasterLayer* layer, bool current) {
    if (!layer || !(layer->m_flags & 1)) return;
    const int own = layer->m_colour;
    // The layer's colour is replaced only for the drawing call, then restored.
    layer->m_colour = colourFor(*layer, current);
    layer->DrawInView(context);
    layer->m_colour = own;
  };
  // The current layer is left until last so it lies on top: with four layers and 2 current, the
  // order is 3, 1, 0, 2.
  for (int i = LayerCount() - 1; i >= 0; --i)
    if (i != m_currentLayer) draw(Layer(i), false);
  draw(Layer(m_currentLayer), true);
}

}  // namespace quillarc
