// Segmentation of touching characters: a component of character size is described as a
// sequence of column profiles and matched by dynamic programming against a chain of
// reference patterns; the ends of the matched patterns are where it is cut.
#pragma once

#include <string>
#include <vector>

#include "text/character_recognition.h"

constexpr int kSegColumns = 200, kSegRows = 70, kMaxRefs = 50;

struct SegColumn {
  double min = 0, max = 0, rho = 0, ls = 0, us = 0, md = 0;
};
struct SegProfile {
  double stepsize = 0;
  std::string cls;
  std::vector<SegColumn> columns;
};
// A raster of at most 200 x 70 cells, cell (column, row).
struct SegRaster {
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(kSegColumns * kSegRows, 0);
  int cols = 0, rows = 0;
  std::uint8_t& at(int c, int r) { return cells[static_cast<std::size_t>(c) * kSegRows + static_cast<std::size_t>(r)]; }
  std::uint8_t at(int c, int r) const {
    return cells[static_cast<std::size_t>(c) * kSegRows + static_cast<std::size_t>(r)];
  }
};

SegProfile crsegMakeProfile(const SegRaster& raster);
// Cut positions: 0, then the right end of each matched pattern, increasing.
std::vector<int> crsegSegment(const SegRaster& raster);
// 0, 1 (file missing, without a pattern, or beyond the format's 50 patterns of 200 x 70), 2 (no memory).
int crsegReadRefs(const std::string& path);
int crsegReadConfig(const std::string& path);
bool crsegActive();
std::size_t crsegRefCount();
// Splits the touching characters among the nodes; false without memory.
bool textSplitTouching(std::vector<CharItem>& chars, int maxCharSize, int minCharSize);
