// The document's drawing into a prepared draw context: the raster layers, then the
// figures, unselected first, then the selected ones in the selection colour on top; and
// the drawing of the current layer and the figures through the first view, which the
// drag image uses.
#include <vector>

#include "app/document.h"
#include "app/view.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {

void CImgPDoc::DrawContents(CDrawContext* context, int restore) {
  CDC* dc = context->m_dc;
  if (!dc) return;
  DragPreviewState& preview = DragPreview();
  const std::uint8_t previewActive = preview.active;
  if (restore) preview.active = 0;

  DrawLayers(context);

  // The survey grid on screen, placed at the page's bottom-left the first time.
  if (dc->GetDeviceCaps().technology == DT_RASDISPLAY && GeneralSetting().surveyMode && m_gridShown) {
    if (!m_gridPlaced) {
      CDPoint world;
      context->DeviceToWorld(0, context->m_page.bottom, &world);
      m_gridPlaceY = world.y;
      m_gridPlaced = 1;
    }
    DrawGrid(context);
  }

  DrawFigures(context, true);
  if (restore) preview.active = previewActive;
}

void CImgPDoc::DrawFigures(CDrawContext* context, bool unselected) {
  CDC* dc = context->m_dc;
  const CDisplayColors& colors = DisplayColors();
  const ColorRef fallback = colors.colors[colors.fallbackIndex];
  Drawing().pen = PenCache{fallback, 1, PS_SOLID};
  const Pen previousPen = dc->SelectPen(Pen{PS_SOLID, 1, fallback});
  const Brush previousBrush = dc->SelectBrush(BackgroundBrush());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(fallback);

  dc->IntersectClipRect(context->m_page);
  std::vector<int> layerFlags(kMaxLayers, 0);
  for (int i = 0; i < LayerCount() && i < kMaxLayers; ++i) layerFlags[static_cast<std::size_t>(i)] = Layer(i)->m_flags;
  context->m_selectionMode = m_selectionMode;
  context->m_layerFlags = layerFlags.data();
  context->m_currentLayer = m_currentLayer;
  if (unselected) {
    context->m_pass = 0;
    m_figures.Draw(context);
  }

  context->m_pass = 1;
  SetDrawColor(dc, colors.colors[colors.selectedFigureIndex]);
  m_figures.Draw(context);

  context->m_layerFlags = nullptr;
  dc->SelectClipRgn();
  dc->SelectPen(previousPen);
  dc->SelectBrush(previousBrush);
}

void CImgPDoc::Draw(qui::CDC* dc) {
  CImgPView* view = nullptr;
  for (qui::CView* v : Views())
    if ((view = dynamic_cast<CImgPView*>(v))) break;
  if (!view || !dc) return;
  QuiDevice device(dc);
  CDrawContext context;
  view->PrepareDrawContext(&device, &context);
  context.m_wholePageVisible = 1;
  if (CRasterLayer* layer = Layer(m_currentLayer); layer && (layer->m_flags & 1)) layer->DrawInView(&context);
  // A drag preview shows only the selection, moved.
  DrawFigures(&context, !DragPreview().active);
}

}  // namespace quillarc
