#include "rastkit/g3encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "rastkit/ccitt_bits.h"

namespace {

constexpr int kGrowth = 10240;

// Pixels from `x` on that equal `value` (0 or 1), up to `width`: 64 pixels at a time,
// reading no byte beyond the row's (width + 7) / 8.
unsigned RunOf(const std::uint8_t* row, unsigned x, unsigned width, int value) {
  const std::uint64_t flip = value ? ~std::uint64_t{0} : 0;
  const unsigned rowBytes = (width + 7) / 8;
  const unsigned start = x;
  while (x < width) {
    const unsigned byte = x >> 3;
    const unsigned shift = x & 7;
    std::uint64_t word = 0;
    unsigned valid;
    if (byte + 8 <= rowBytes) {
      std::memcpy(&word, row + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      valid = 64 - shift;
    } else {
      const unsigned count = rowBytes - byte;
      for (unsigned i = 0; i < count; ++i) word = word << 8 | row[byte + i];
      word <<= 64 - 8 * count;
      valid = 8 * count - shift;
    }
    const std::uint64_t differ = (word << shift) ^ flip;
    const unsigned same = differ ? static_cast<unsigned>(std::countl_zero(differ)) : 64;
    if (same < valid) {
      x += same;
      break;
    }
    x += valid;
  }
  return (x < width ? x : width) - start;
}

// The whole code of each run of 0 .. 2560 pixels: its make-up code (from 64 on) and its
// terminating code, at most 25 bits; a white run's has the horizontal mode's prefix 001
// before it.
struct RunCode {
  std::uint32_t bits;
  std::uint32_t length;
};
constexpr unsigned kLongestTabled = 2560;

RunCode CodeOfRun(unsigned run, bool black) {
  using namespace rastkit::ccitt;
  const Code* makeUps = black ? kBlackMakeUp : kWhiteMakeUp;
  const Code* terminatings = black ? kBlackTerminating : kWhiteTerminating;
  std::uint32_t bits = black ? 0 : 0b001;
  std::uint32_t length = black ? 0 : 3;
  if (run >= 64) {
    const unsigned m = run / 64;
    const Code makeUp = m <= 27 ? makeUps[m - 1] : kExtendedMakeUp[m - 28];
    bits = bits << makeUp.length | makeUp.bits;
    length += makeUp.length;
  }
  const Code terminating = terminatings[run % 64];
  bits = bits << terminating.length | terminating.bits;
  length += terminating.length;
  return {bits, length};
}

struct RunCodes {
  RunCode white[kLongestTabled + 1];
  RunCode black[kLongestTabled + 1];
  RunCodes() {
    for (unsigned run = 0; run <= kLongestTabled; ++run) {
      white[run] = CodeOfRun(run, false);
      black[run] = CodeOfRun(run, true);
    }
  }
};

const RunCodes& TabledRunCodes() {
  static const RunCodes codes;
  return codes;
}

}  // namespace

CG3Encoder::CG3Encoder(int size) {
  if (size > 0) {
    buffer_ = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (buffer_) size_ = size;
  }
}

CG3Encoder::~CG3Encoder() { std::free(buffer_); }

// The buffer doubles as well as growing by 10240 bytes, so that a large strip costs a few
// reallocations rather than one per 10 KB.
bool CG3Encoder::Room() {
  if (static_cast<unsigned>(size_) >= bytes_ + 8) return true;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(buffer_, static_cast<std::size_t>(size_) * 2 + kGrowth));
  if (!grown) return false;
  std::memset(grown + size_, 0, static_cast<std::size_t>(size_) + kGrowth);
  buffer_ = grown;
  size_ = size_ * 2 + kGrowth;
  return true;
}

bool CG3Encoder::PutCode(std::uint32_t value, unsigned length) {
  // Codes of at most 25 bits gather in a 64-bit word, most significant bit first, and go
  // to the buffer four bytes at a time.
  pending_ = pending_ << length | value;
  pendingBits_ += length;
  if (pendingBits_ < 32) return true;
  if (!Room()) return false;
  pendingBits_ -= 32;
  const auto word = static_cast<std::uint32_t>(pending_ >> pendingBits_);
  buffer_[bytes_] = static_cast<std::uint8_t>(word >> 24);
  buffer_[bytes_ + 1] = static_cast<std::uint8_t>(word >> 16);
  buffer_[bytes_ + 2] = static_cast<std::uint8_t>(word >> 8);
  buffer_[bytes_ + 3] = static_cast<std::uint8_t>(word);
  bytes_ += 4;
  return true;
}

bool CG3Encoder::PutPair(unsigned white, unsigned black) {
  const RunCodes& codes = TabledRunCodes();
  const auto& extended = rastkit::ccitt::kExtendedMakeUp[12];  // 2560 more of the same colour
  if (white > kLongestTabled) {
    if (!PutCode(0b001, 3)) return false;
    for (; white > kLongestTabled; white -= kLongestTabled)
      if (!PutCode(extended.bits, extended.length)) return false;
    const RunCode& rest = codes.white[white];
    if (!PutCode(rest.bits & ((1u << (rest.length - 3)) - 1), rest.length - 3)) return false;
  } else if (!PutCode(codes.white[white].bits, codes.white[white].length)) {
    return false;
  }
  for (; black > kLongestTabled; black -= kLongestTabled)
    if (!PutCode(extended.bits, extended.length)) return false;
  return PutCode(codes.black[black].bits, codes.black[black].length);
}

unsigned CG3Encoder::EncodeRows(const std::uint8_t* end, unsigned width, unsigned rows, int polarity) {
  const auto stride = static_cast<std::ptrdiff_t>((static_cast<std::size_t>(width) + 31) / 32 * 4);
  return Encode(end - stride, -stride, width, rows, polarity);
}

unsigned CG3Encoder::EncodeRowsTopDown(const std::uint8_t* first, unsigned width, unsigned rows, int polarity) {
  const auto stride = static_cast<std::ptrdiff_t>((static_cast<std::size_t>(width) + 31) / 32 * 4);
  return Encode(first, stride, width, rows, polarity);
}

unsigned CG3Encoder::Encode(const std::uint8_t* top, std::ptrdiff_t step, unsigned width, unsigned rows, int polarity) {
  const int white = polarity ? 1 : 0;
  bytes_ = 0;
  pending_ = 0;
  pendingBits_ = 0;
  for (unsigned r = 0; r < rows; ++r) {
    const std::uint8_t* row = top + static_cast<std::ptrdiff_t>(r) * step;
    unsigned column = 0;
    while (column < width) {
      const unsigned whiteRun = RunOf(row, column, width, white);
      const unsigned blackRun = RunOf(row, column + whiteRun, width, 1 - white);
      column += whiteRun + blackRun;
      if (!PutPair(whiteRun, blackRun)) return 0;
    }
  }
  return Close();
}

unsigned CG3Encoder::EncodeRunRows(const std::function<const std::int32_t*(unsigned)>& row, unsigned width,
                                   unsigned rows) {
  bytes_ = 0;
  pending_ = 0;
  pendingBits_ = 0;
  const auto end = static_cast<std::int32_t>(width);
  for (unsigned r = 0; r < rows; ++r) {
    const std::int32_t* runs = row(r);
    if (!runs) return 0;
    // A white run and a black run a pair, the row's white rest last: the pairs the row's
    // bits give.
    std::int32_t column = 0;
    for (; runs[0] >= 0 && column < end; runs += 2) {
      const std::int32_t first = std::clamp(runs[0], column, end), after = std::clamp(runs[1], first, end);
      if (after == first) continue;
      if (!PutPair(static_cast<unsigned>(first - column), static_cast<unsigned>(after - first))) return 0;
      column = after;
    }
    if (column < end && !PutPair(static_cast<unsigned>(end - column), 0)) return 0;
  }
  return Close();
}

unsigned CG3Encoder::Close() {
  if (!PutCode(rastkit::ccitt::kEol.bits, rastkit::ccitt::kEol.length)) return 0;
  // Zero bits to a whole byte: a whole zero byte when the codes end on one.
  if (!PutCode(0, 8 - pendingBits_ % 8)) return 0;
  if (!Room()) return 0;
  for (; pendingBits_ > 0; pendingBits_ -= 8)
    buffer_[bytes_++] = static_cast<std::uint8_t>(pending_ >> (pendingBits_ - 8));
  return bytes_;
}
