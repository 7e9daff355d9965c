// Square marks drawn on a raster layer at known pixels, found again by the centroid of the
// black pixels around them, and the page's words for byte-for-byte comparisons.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "figures/rasterlayer.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {

// A 9 x 9 mark centred on the pixel nearest to px; answers its centre.
inline CDPoint DrawMark(CRasterLayer* layer, CDPoint px) {
  const int cx = static_cast<int>(std::lround(px.x)), cy = static_cast<int>(std::lround(px.y));
  for (int y = cy - 4; y <= cy + 4; ++y) rastSetRowRun(layer->m_image, y, cx - 4, cx + 4, 1);
  layer->m_empty = 0;
  return CDPoint(cx, cy);
}

// The centroid of the black pixels (of the page or the floating selection) within 20
// pixels of px; (-1, -1) when none.
inline CDPoint MarkCentroid(const CRasterLayer* layer, CDPoint px) {
  double sx = 0, sy = 0, n = 0;
  for (int y = static_cast<int>(px.y) - 20; y <= static_cast<int>(px.y) + 20; ++y)
    for (int x = static_cast<int>(px.x) - 20; x <= static_cast<int>(px.x) + 20; ++x) {
      const gPoint g{x + 0.5, y + 0.5};
      if (rastPixelIsBlack(layer->m_image, &g) == 1 ||
          (layer->m_selImage && rastPixelIsBlack(layer->m_selImage, &g) == 1))
        sx += x, sy += y, n += 1;
    }
  return n ? CDPoint(sx / n, sy / n) : CDPoint(-1, -1);
}

inline std::vector<std::uint32_t> PageWords(rastImage page) {
  const int w = static_cast<int>(rastGetImageWidth(page)), h = static_cast<int>(rastGetImageHeight(page));
  const int per = (w + 31) / 32;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(per * h));
  for (int y = 0; y < h; ++y) rastGetRowWords(page, y, out.data() + static_cast<std::ptrdiff_t>(y) * per);
  return out;
}

}  // namespace quillarc::testing
