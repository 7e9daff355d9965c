// The two recognition modes: CAD (lines, arcs, circles, shapes) and MAP (lines and
// polylines). Numbers a file or a record fixes (the settings' 0/1, the parameter store's
// 1/2, the edge record's 2/3) are converted where that file or record is read or written.
#pragma once

#include <cstdint>

enum class R2vMode : std::uint8_t { kCad, kMap };

// The settings files' number of a mode (0 CAD, 1 MAP), and back (anything but 1 is CAD).
constexpr int R2vModeNumber(R2vMode mode) { return mode == R2vMode::kMap ? 1 : 0; }
constexpr R2vMode R2vModeOfNumber(int number) { return number == 1 ? R2vMode::kMap : R2vMode::kCad; }
