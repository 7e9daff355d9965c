// The document's commands on whole raster pages: quarter and half turns of every layer,
// black-white inversion of the current layer, doubling the raster selection, and the
// small pick commands (cancel the pick, pick the previous selection again, exchange the
// selection image with the engine's second work image). Figures never move here.
#include <numbers>
#include <utility>

#include "app/document.h"
#include "figures/rasterlayer.h"
#include "qui/cursor.h"
#include "rastkit/rastkit.h"

namespace quillarc {

namespace {

constexpr unsigned kRotateAngle = 33420, kRotate90 = 33421, kRotate270 = 33423, kRotate180 = 33424;
constexpr unsigned kInvert = 33735, kInvertWait = 33764, kScaleDouble = 33734;
constexpr unsigned kCancelPick = 33350, kSwapSelection = 33883, kReselectPrevious = 33884;

}  // namespace

void CImgPDoc::TurnAllLayers(double angle) {
  SetModifiedFlag(1);
  ClearSelection(0);
  m_undo.m_layer = Layer(m_currentLayer);
  // The record keeps the angle; undoing it turns back only the one layer it knows.
  m_undo.CreateRecord(UndoImageTurn, &angle, 0);
  int result = 0;
  for (const auto& layer : m_layers) result = layer->Turn(angle);
  // A turn of several layers cannot be taken back.
  m_undo.FinishRecord(LayerCount() == 1 ? result : 0);
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnImageRotate90() { TurnAllLayers(std::numbers::pi / 2); }

void CImgPDoc::OnImageRotate180() { TurnAllLayers(std::numbers::pi); }

void CImgPDoc::OnImageRotate270() { TurnAllLayers(3 * std::numbers::pi / 2); }

void CImgPDoc::OnImageRotateAngle() {}

void CImgPDoc::OnImageInvert() {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return;
  SetModifiedFlag(1);
  ClearSelection(0);
  m_undo.m_layer = layer;
  m_undo.CreateRecord(UndoImageInvert, nullptr, 0);
  m_undo.FinishRecord(layer->Invert());
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnImageInvertWait() {
  qui::CWaitCursor wait;
  OnImageInvert();
}

void CImgPDoc::OnScaleSelectionDouble() {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return;
  SetModifiedFlag(1);
  gExtents bounds{};
  rastGetImageBounds(layer->m_image, &bounds);
  if (layer->m_selImage) rastGetImageBounds(layer->m_selImage, &bounds);
  layer->ScaleSelection(2.0, 2.0, CDPoint(bounds.xmin, bounds.ymin), 0);
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnCancelPick() {
  if (CRasterLayer* layer = Layer(m_currentLayer)) {
    layer->CancelPick();
    // The pick is gone: menus and commands must no longer see a selection.
    layer->UpdateSelectionFlag();
  }
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnReselectPrevious() {
  if (CRasterLayer* layer = Layer(m_currentLayer)) layer->ReselectPrevious();
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnSwapSelectionImage() {
  if (CRasterLayer* layer = Layer(m_currentLayer)) {
    std::swap(layer->m_selImage, layer->m_work2);
    // The flag follows the image that is now the selection.
    layer->UpdateSelectionFlag();
  }
  UpdateAllViews(nullptr);
}

bool CImgPDoc::OnImageCmdMsg(unsigned id, qui::CCmdUI* ui) {
  switch (id) {
    case kRotate90:
    case kRotate180:
    case kRotate270:
    case kRotateAngle:
    case kInvert:
    case kInvertWait:
    case kScaleDouble:
    case kCancelPick:
    case kSwapSelection:
    case kReselectPrevious: break;
    default: return false;
  }
  if (ui) {
    ui->Enable(id != kInvertWait || !CRasterLayer::IsEmpty(Layer(m_currentLayer)));
    return true;
  }
  switch (id) {
    case kRotate90: OnImageRotate90(); break;
    case kRotate180: OnImageRotate180(); break;
    case kRotate270: OnImageRotate270(); break;
    case kRotateAngle: OnImageRotateAngle(); break;
    case kInvert: OnImageInvert(); break;
    case kInvertWait: OnImageInvertWait(); break;
    case kScaleDouble: OnScaleSelectionDouble(); break;
    case kCancelPick: OnCancelPick(); break;
    case kSwapSelection: OnSwapSelectionImage(); break;
    default: OnReselectPrevious(); break;
  }
  return true;
}

}  // namespace quillarc
