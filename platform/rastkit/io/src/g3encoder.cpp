#include "rastkit/g3encoder.h"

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
      for (unsigned i = 0; i < 8; ++i) word = word << 8 | row[byte + i];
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

}  // namespace

CG3Encoder::CG3Encoder(int size) {
  if (size > 0) {
    buffer_ = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (buffer_) size_ = size;
  }
}

CG3Encoder::~CG3Encoder() { std::free(buffer_); }

bool CG3Encoder::PutCode(std::uint32_t value, unsigned length) {
  // Room for the three bytes a code of at most 17 bits can touch.
  if (static_cast<unsigned>(size_) < bitPosition_ / 8 + 3) {
    auto* grown = static_cast<std::uint8_t*>(std::realloc(buffer_, static_cast<std::size_t>(size_) * 2 + kGrowth));
    if (!grown) return false;
    std::memset(grown + size_, 0, static_cast<std::size_t>(size_) + kGrowth);
    buffer_ = grown;
    size_ = size_ * 2 + kGrowth;
  }
  // Bits already written in the current byte stay; the code follows them, most significant
  // bit first, and the rest of the last byte it touches is cleared.
  const unsigned byte = bitPosition_ / 8;
  const unsigned used = bitPosition_ % 8;
  std::uint32_t window = static_cast<std::uint32_t>(buffer_[byte] & (0xFF00 >> used)) << 16;
  window |= value << (24 - used - length);
  buffer_[byte] = static_cast<std::uint8_t>(window >> 16);
  buffer_[byte + 1] = static_cast<std::uint8_t>(window >> 8);
  buffer_[byte + 2] = static_cast<std::uint8_t>(window);
  bitPosition_ += length;
  return true;
}

bool CG3Encoder::PutRun(unsigned run, bool black) {
  using namespace rastkit::ccitt;
  const Code* terminating = black ? kBlackTerminating : kWhiteTerminating;
  const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
  while (run > 2560) {
    if (!PutCode(kExtendedMakeUp[12].bits, kExtendedMakeUp[12].length)) return false;
    run -= 2560;
  }
  if (run >= 64) {
    const unsigned m = run / 64;
    const Code c = m <= 27 ? makeUp[m - 1] : kExtendedMakeUp[m - 28];
    if (!PutCode(c.bits, c.length)) return false;
    run -= m * 64;
  }
  return PutCode(terminating[run].bits, terminating[run].length);
}

unsigned CG3Encoder::EncodeRows(const std::uint8_t* end, unsigned width, unsigned rows, int polarity) {
  const int white = polarity ? 1 : 0;
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  bitPosition_ = 0;
  width_ = width;
  row_ = end;
  for (unsigned r = 0; r < rows; ++r) {
    row_ -= stride;
    column_ = 0;
    while (column_ < width_) {
      const unsigned whiteRun = RunOf(row_, column_, width_, white);
      const unsigned blackRun = RunOf(row_, column_ + whiteRun, width_, 1 - white);
      column_ += whiteRun + blackRun;
      if (!PutCode(0b001, 3) || !PutRun(whiteRun, false) || !PutRun(blackRun, true)) return 0;
    }
  }
  if (!PutCode(rastkit::ccitt::kEol.bits, rastkit::ccitt::kEol.length)) return 0;
  if (!PutCode(0, 8 - bitPosition_ % 8)) return 0;
  return bitPosition_ / 8;
}
