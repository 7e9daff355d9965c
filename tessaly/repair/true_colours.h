// True colours (group 420) and transparency (440), which no version written holds: an
// entity or layer keeps its look through the nearest colour of the standard index table.
#pragma once

namespace tessaly {

// The index (1 to 255) of the standard colour table nearest to the red, green and blue
// values (least squared distance; the lower index on a tie).
int nearestPaletteColour(int red, int green, int blue);

// Gives every entity and layer of the slot with a true colour the nearest index
// colour in its group 62 (a layer that is off stays off) and drops the true colour
// and transparency groups; each change is counted for the caller.
void convertTrueColours(int slot);

}  // namespace tessaly
