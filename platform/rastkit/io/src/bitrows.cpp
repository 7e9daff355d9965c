/*
 * Converts between bitmap rows, one bit a pixel with the leftmost pixel in a byte's top bit and a
 * set bit black, and run lists of first column and column after. A scan for the next colour change
 * turns bits into runs, and a masked fill turns runs back into bits. Run lists end with a pair of
 * -1, which the readers here use as their stop. Repair puts a damaged list back into the strict
 * order that the scan itself yields.
 */
#include "rastkit/bitrows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace rastkit {

bool MakeBitRows(std::int32_t width, std::int32_t height, BitRows& page) {
  if (width <= 0 || height <= 0) return false;
  BitRows made;
  made.width = width;
  made.height = height;
  made.stride = PackedRowBytes(width);
  try {
    // Starts all white. The product is taken in size_t, and a size the vector cannot hold ends in
    // false with `page` untouched.
    made.bits.assign(made.stride * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  page = std::move(made);
  return true;
}

namespace {

// Index of the first pixel at or after `x` whose value differs from `black`, or `width`.
std::int32_t FindChange(const std::uint8_t* row, std::int32_t x, std::int32_t width, bool black) {
  const std::uint8_t skip = black ? 0xFF : 0x00;
  while (x < width) {
    std::uint8_t byte = row[x >> 3];
    if (black) byte = static_cast<std::uint8_t>(~byte);
    // Shifts out the pixels before `x`; the zeros shifted in never count as a change. For byte
    // 0x3C, x = 2 and black, the inverse 0xC3 becomes 0x0C, whose 4 leading zeros give column 6.
    byte = static_cast<std::uint8_t>(byte << (x & 7));
    if (byte != 0) {
      x += std::countl_zero(byte);
      // The hit may lie in the padding bits behind the last pixel.
      return std::min(x, width);
    }
    x = (x | 7) + 1;
    // Whole bytes of the run's colour at once.
    std::int32_t byteIndex = x >> 3;
    const std::int32_t lastByte = (width - 1) >> 3;
    while (byteIndex <= lastByte && row[byteIndex] == skip) ++byteIndex;
    x = byteIndex * 8;
  }
  return width;
}

}  // namespace

void PackedRowToRuns(const std::uint8_t* row, std::int32_t width, RunList& runs) {
  runs.clear();
  std::int32_t x = 0;
  while (x < width) {
    const std::int32_t first = FindChange(row, x, width, false);
    // White up to the edge makes no run, while a black run touching the edge ends at `width`.
    // Bytes 0x3C 0x00 with width 16 give 2, 6, -1, -1.
    if (first >= width) break;
    const std::int32_t end = FindChange(row, first, width, true);
    runs.push_back(first);
    runs.push_back(end);
    x = end;
  }
  runs.push_back(-1);
  runs.push_back(-1);
}

void FillBlack(std::uint8_t* row, std::int32_t first, std::int32_t end) {
  if (first >= end) return;
  std::int32_t firstByte = first >> 3;
  const std::int32_t lastByte = (end - 1) >> 3;
  // For columns 3 to 12 (end 13) the head mask is 0x1F in byte 0 and the tail mask 0xF8 in byte 1.
  const std::uint8_t headMask = static_cast<std::uint8_t>(0xFF >> (first & 7));
  const std::uint8_t tailMask = static_cast<std::uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (firstByte == lastByte) {
    row[firstByte] |= headMask & tailMask;
    return;
  }
  row[firstByte++] |= headMask;
  // Runs of a drawing are short: a loop beats a call for a few bytes.
  if (lastByte - firstByte <= 16) {
    for (std::int32_t b = firstByte; b < lastByte; ++b) row[b] = 0xFF;
  } else {
    std::memset(row + firstByte, 0xFF, static_cast<std::size_t>(lastByte - firstByte));
  }
  row[lastByte] |= tailMask;
}

void RunsToPackedRow(const std::int32_t* runs, std::uint8_t* row, std::int32_t width) {
  std::memset(row, 0, PackedRowBytes(width));
  for (; runs[0] >= 0; runs += 2) {
    const std::int32_t first = std::max(runs[0], 0);
    const std::int32_t end = std::min(runs[1], width);
    FillBlack(row, first, end);
  }
}

bool RepairRunList(RunList& runs, std::int32_t width) {
  // Most lists are in order already: pairs left to right, apart, inside the row, then -1 -1.
  {
    std::size_t i = 0;
    std::int32_t reached = -1;
    // The strict comparison with `reached` sends touching runs to the slow path too, where they
    // are merged.
    while (i + 1 < runs.size() && runs[i] >= 0 && runs[i] > reached && runs[i] < runs[i + 1] && runs[i + 1] <= width) {
      reached = runs[i + 1];
      i += 2;
    }
    if (i + 2 == runs.size() && runs[i] == -1 && runs[i + 1] == -1) return false;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::size_t i = 0; i + 1 < runs.size() && !(runs[i] < 0 && runs[i + 1] < 0); i += 2) {
    const std::int32_t first = std::max(runs[i], 0);
    const std::int32_t end = std::min(runs[i + 1], width);
    if (first < end) pairs.emplace_back(first, end);
  }
  std::sort(pairs.begin(), pairs.end());
  RunList repaired;
  for (const auto& [first, end] : pairs) {
    // Sorted by start, a pair can only meet the last run kept: 10-20, 15-30 and 30-40 become
    // 10-40.
    if (!repaired.empty() && first <= repaired.back()) {
      repaired.back() = std::max(repaired.back(), end);
    } else {
      repaired.push_back(first);
      repaired.push_back(end);
    }
  }
  repaired.push_back(-1);
  repaired.push_back(-1);
  if (repaired == runs) return false;
  runs = std::move(repaired);
  return true;
}

void InvertBitRows(BitRows& page) {
  const std::size_t used = PackedRowBytes(page.width);
  // Keeps the padding white after the inversion: width 10 gives 0xC0, a multiple of 8 gives 0xFF.
  const std::uint8_t tailMask = static_cast<std::uint8_t>(0xFF << ((8 - (page.width & 7)) & 7));
  for (std::int32_t y = 0; y < page.height; ++y) {
    std::uint8_t* row = page.Row(y);
    for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    row[used - 1] &= tailMask;
  }
}

}  // namespace rastkit
