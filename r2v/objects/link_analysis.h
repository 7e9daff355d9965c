// Link analysis: each link of a traced object is divided into thin stretches (strokes of
// nearly constant width) and thick ones (blobs, junction swellings).
//
// Results: the link's kind in bits 12 to 15 of its type word (0 all thick, 1 begins thick,
// 2 begins thin; in kinds 1 and 2 every transition mark switches), transition marks (bit
// 15 of an entry's code) and taper marks (bit 15 of an entry's width) on pixels of a thick
// stretch next to a thin one where the width still tapers.
#pragma once

#include <cstdint>

#include "jobs/recognition_parameters.h"
#include "objects/tracing.h"

inline constexpr std::uint16_t VR_LINK_KIND_MASK = 0xF000;
inline constexpr int VR_LINK_KIND_SHIFT = 12;
inline constexpr std::uint16_t VR_TRANSITION_MARK = 0x8000;
inline constexpr std::uint16_t VR_TAPER_MARK = 0x8000;
inline constexpr int VR_HISTOGRAM_WIDTHS = 366;

inline int VrLinkKind(const VrTraceLink* link) { return link->type >> VR_LINK_KIND_SHIFT; }

// Sets kinds and marks of every link (S = TextMax, P = MaxLineWidth) and answers the
// graph. Out of memory: "VrAnalyzer - Insufficient memory" (level 6, code 6); the graph
// stays the caller's.
VrTraceGraph* VrAnalyzer(VrTraceGraph* graph, const vrRecogParam* param);

struct VrWidthCount {
  std::int16_t width;  // rounded, -1 ends the histogram
  std::int32_t count;
};
// The histogram of a link's rounded nonzero widths, in order of first appearance.
void VrAnalyzeWidthHistogram(VrTraceLink* link, VrWidthCount* histogram);
