// The document's drawing into a prepared draw context: the raster layers, then the
// figures, unselected first, then the selected ones in the selection colour on top.
#include <vector>

#include "app/document.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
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

  const CDisplayColors& colors = DisplayColors();
  const ColorRef fallback = colors.colors[colors.fallbackIndex];
  Drawing().pen = PenCache{fallback, 1, PS_SOLID};
  const Pen previousPen = dc->SelectPen(Pen{PS_SOLID, 1, fallback});
  const Brush previousBrush = dc->SelectBrush(BackgroundBrush());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(fallback);

  context->m_pass = 0;
  dc->IntersectClipRect(context->m_page);
  std::vector<int> layerFlags(kMaxLayers, 0);
  for (int i = 0; i < LayerCount() && i < kMaxLayers; ++i) layerFlags[static_cast<std::size_t>(i)] = Layer(i)->m_flags;
  context->m_selectionMode = m_selectionMode;
  context->m_layerFlags = layerFlags.data();
  context->m_currentLayer = m_currentLayer;
  m_figures.Draw(context);

  context->m_pass = 1;
  SetDrawColor(dc, colors.colors[colors.selectedFigureIndex]);
  m_figures.Draw(context);

  context->m_layerFlags = nullptr;
  if (restore) preview.active = previewActive;
  dc->SelectClipRgn();
  dc->SelectPen(previousPen);
  dc->SelectBrush(previousBrush);
}

}  // namespace quillarc
