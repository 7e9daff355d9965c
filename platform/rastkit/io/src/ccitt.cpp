#include "rastkit/ccitt.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rastkit {

namespace {

using ccitt::Code;

// Two-dimensional mode codes of T.4/T.6, looked up on the next 7 bits.
enum Mode : std::uint8_t { kBad, kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kZeros };

struct ModeEntry {
  std::uint8_t mode;
  std::uint8_t length;
};

struct RunEntry {
  std::uint16_t run;
  std::uint8_t length;  // 0: no valid code starts with these bits
};

struct DecodeTables {
  RunEntry white[1 << 12];
  RunEntry black[1 << 13];
  ModeEntry modes[1 << 7];

  DecodeTables() : white(), black(), modes() {
    auto fill = [](RunEntry* table, int indexBits, const Code& code, int run) {
      const int free = indexBits - code.length;
      const int base = code.bits << free;
      for (int i = 0; i < (1 << free); ++i) {
        table[base + i] = {static_cast<std::uint16_t>(run), code.length};
      }
    };
    for (int r = 0; r < 64; ++r) {
      fill(white, 12, ccitt::kWhiteTerminating[r], r);
      fill(black, 13, ccitt::kBlackTerminating[r], r);
    }
    for (int m = 0; m < 27; ++m) {
      fill(white, 12, ccitt::kWhiteMakeUp[m], (m + 1) * 64);
      fill(black, 13, ccitt::kBlackMakeUp[m], (m + 1) * 64);
    }
    for (int m = 0; m < 13; ++m) {
      fill(white, 12, ccitt::kExtendedMakeUp[m], 1792 + m * 64);
      fill(black, 13, ccitt::kExtendedMakeUp[m], 1792 + m * 64);
    }
    auto mode = [this](int bits, int length, Mode m) {
      const int free = 7 - length;
      for (int i = 0; i < (1 << free); ++i) {
        modes[(bits << free) + i] = {m, static_cast<std::uint8_t>(length)};
      }
    };
    mode(0b1, 1, kV0);
    mode(0b011, 3, kVR1);
    mode(0b010, 3, kVL1);
    mode(0b001, 3, kHorizontal);
    mode(0b0001, 4, kPass);
    mode(0b000011, 6, kVR2);
    mode(0b000010, 6, kVL2);
    mode(0b0000011, 7, kVR3);
    mode(0b0000010, 7, kVL3);
    mode(0b0000000, 7, kZeros);
  }
};

const DecodeTables& Tables() {
  static const DecodeTables tables;
  return tables;
}

// Changing elements of a run list: first, end, first, end, ...
void RunsToChanges(const std::int32_t* runs, std::vector<std::int32_t>& changes) {
  changes.clear();
  for (; runs[0] >= 0; runs += 2) {
    changes.push_back(runs[0]);
    changes.push_back(runs[1]);
  }
}

void AddSentinels(std::vector<std::int32_t>& changes, std::int32_t width) { changes.insert(changes.end(), 3, width); }

}  // namespace

// ---------------------------------------------------------------------------- encoder

CcittEncoder::CcittEncoder(std::int32_t width, CcittLayout layout) : width_(width), layout_(layout) {
  reference_.assign(3, width_);
}

void CcittEncoder::PutEol() {
  if (layout_.alignEol) {
    // Fill so that the EOL's last bit is the last bit of a byte.
    const int fill = (8 - (writer_.pendingBits() + 12) % 8) % 8;
    if (fill) writer_.Put(0, fill);
  }
  writer_.Put(ccitt::kEol);
}

void CcittEncoder::EncodeRuns(const std::int32_t* runs) {
  RunsToChanges(runs, current_);
  if (layout_.coding == CcittCoding::kT6) {
    EncodeT6Row();
  } else {
    EncodeT4Row();
  }
}

void CcittEncoder::EncodePackedRow(const std::uint8_t* row) {
  PackedRowToRuns(row, width_, scratch_);
  EncodeRuns(scratch_.data());
}

void CcittEncoder::EncodeT4Row() {
  PutEol();
  std::int32_t pos = 0;
  for (std::size_t i = 0; i < current_.size(); i += 2) {
    writer_.PutRun(current_[i] - pos, false);
    writer_.PutRun(current_[i + 1] - current_[i], true);
    pos = current_[i + 1];
  }
  if (pos < width_ || current_.empty()) writer_.PutRun(width_ - pos, false);
}

void CcittEncoder::EncodeT6Row() {
  AddSentinels(current_, width_);
  const std::int32_t* ref = reference_.data();
  const std::int32_t* cur = current_.data();
  std::int32_t a0 = -1;
  bool black = false;
  std::size_t ci = 0;
  std::size_t k = 0;
  while (a0 < width_) {
    while (ref[k] <= a0) ++k;
    const std::size_t bi = k + ((k & 1) != static_cast<std::size_t>(black));
    const std::int32_t b1 = ref[bi];
    const std::int32_t b2 = ref[bi + 1];
    const std::int32_t a1 = cur[ci];
    if (b2 < a1) {
      writer_.Put(0b0001, 4);
      a0 = b2;
      continue;
    }
    const std::int32_t d = a1 - b1;
    if (d >= -3 && d <= 3) {
      static constexpr Code kVertical[7] = {{0b0000010, 7}, {0b000010, 6}, {0b010, 3},    {0b1, 1},
                                            {0b011, 3},     {0b000011, 6}, {0b0000011, 7}};
      writer_.Put(kVertical[d + 3]);
      a0 = a1;
      ++ci;
      black = !black;
      continue;
    }
    const std::int32_t a2 = cur[ci + 1];
    writer_.Put(0b001, 3);
    writer_.PutRun(a1 - std::max(a0, 0), black);
    writer_.PutRun(a2 - a1, !black);
    a0 = a2;
    ci += 2;
  }
  reference_.swap(current_);
}

void CcittEncoder::Finish() {
  const int eols = layout_.coding == CcittCoding::kT6 ? 2 : 6;
  for (int i = 0; i < eols; ++i) PutEol();
  writer_.Align();
}

std::vector<std::uint8_t> CcittEncoder::TakeBytes() {
  std::vector<std::uint8_t> taken;
  taken.swap(out_);
  if (layout_.reverseBits) {
    for (auto& byte : taken) byte = ccitt::kBitReversed[byte];
  }
  return taken;
}

// ---------------------------------------------------------------------------- decoder

CcittDecoder::CcittDecoder(std::span<const std::uint8_t> stream, std::int32_t width, CcittLayout layout)
    : data_(stream.data()), size_(stream.size()), totalBits_(stream.size() * 8), width_(width), layout_(layout) {
  if (layout_.reverseBits) {
    reversed_.resize(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) reversed_[i] = ccitt::kBitReversed[stream[i]];
    data_ = reversed_.data();
  }
  reference_.assign(3, width_);
  Refill();
}

std::size_t CcittDecoder::consumed() const { return std::min((used_ + 7) / 8, size_); }

void CcittDecoder::Refill() {
  if (pos_ + 8 <= size_) {
    std::uint64_t v;
    std::memcpy(&v, data_ + pos_, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    acc_ |= v >> bits_;
    pos_ += static_cast<std::size_t>((63 - bits_) >> 3);
    bits_ |= 56;
    return;
  }
  // Near the end: byte by byte, with zero bits past the data.
  while (bits_ <= 56) {
    const std::uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
    ++pos_;
    acc_ |= byte << (56 - bits_);
    bits_ += 8;
  }
}

bool CcittDecoder::ReadRun(bool black, std::int32_t& run) {
  const DecodeTables& t = Tables();
  run = 0;
  for (;;) {
    if (bits_ < 13) Refill();
    const RunEntry e = black ? t.black[Peek(13)] : t.white[Peek(12)];
    if (e.length == 0) return false;
    Skip(e.length);
    run += e.run;
    if (e.run < 64) return !Overrun();
    if (run > width_) return false;
  }
}

CcittRowResult CcittDecoder::DecodeRuns(RunList& runs) {
  if (ended_) return CcittRowResult::kEnd;
  const CcittRowResult result = layout_.coding == CcittCoding::kT6 ? DecodeT6Row() : DecodeT4Row();
  if (result != CcittRowResult::kRow) {
    ended_ = true;
    return result;
  }
  // Zero-length runs (a change repeated) cancel out; what remains is the row's changes.
  std::size_t n = 0;
  for (std::int32_t x : current_) {
    if (n > 0 && current_[n - 1] == x) {
      --n;
    } else {
      current_[n++] = x;
    }
  }
  // A change at the row's end starts no run: a row that ends white has no run there.
  if (n % 2 && current_[n - 1] >= width_) --n;
  current_.resize(n);
  if (n % 2) current_.push_back(width_);
  runs.assign(current_.begin(), current_.end());
  runs.push_back(-1);
  runs.push_back(-1);
  reference_.swap(current_);
  AddSentinels(reference_, width_);
  return CcittRowResult::kRow;
}

CcittRowResult CcittDecoder::DecodePackedRow(std::uint8_t* row) {
  const CcittRowResult result = DecodeRuns(rowRuns_);
  if (result == CcittRowResult::kRow) {
    std::memset(row, 0, PackedRowBytes(width_));
    // reference_ now holds the row's changes followed by sentinels.
    for (std::size_t i = 0; i + 1 < reference_.size() && reference_[i] < width_; i += 2) {
      FillBlack(row, reference_[i], reference_[i + 1]);
    }
  }
  return result;
}

CcittRowResult CcittDecoder::DecodeT6Row() {
  const DecodeTables& t = Tables();
  current_.clear();
  Refill();
  const std::size_t left = used_ <= totalBits_ ? totalBits_ - used_ : 0;
  if (left < 8 && Peek(8) == 0) return CcittRowResult::kEnd;  // only padding remains
  if (Peek(12) == 1) {                                        // EOFB: two EOL codes
    Skip(12);
    if (Peek(12) == 1) Skip(12);
    return CcittRowResult::kEnd;
  }
  const std::int32_t* ref = reference_.data();
  std::int32_t a0 = -1;
  bool black = false;
  std::size_t k = 0;
  while (a0 < width_) {
    if (bits_ < 32) Refill();
    if (Overrun()) return CcittRowResult::kError;
    while (ref[k] <= a0) ++k;
    const std::size_t bi = k + ((k & 1) != static_cast<std::size_t>(black));
    const std::int32_t b1 = ref[bi];
    const ModeEntry m = t.modes[Peek(7)];
    std::int32_t d;
    switch (m.mode) {
      case kPass:
        Skip(4);
        a0 = ref[bi + 1];
        continue;
      case kHorizontal: {
        Skip(3);
        std::int32_t run1, run2;
        if (!ReadRun(black, run1) || !ReadRun(!black, run2)) return CcittRowResult::kError;
        const std::int32_t a1 = std::max(a0, 0) + run1;
        const std::int32_t a2 = a1 + run2;
        if (a2 > width_) return CcittRowResult::kError;
        current_.push_back(a1);
        current_.push_back(a2);
        a0 = a2;
        continue;
      }
      case kV0: d = 0; break;
      case kVR1: d = 1; break;
      case kVR2: d = 2; break;
      case kVR3: d = 3; break;
      case kVL1: d = -1; break;
      case kVL2: d = -2; break;
      case kVL3: d = -3; break;
      default: return CcittRowResult::kError;  // EOL inside a row, an extension or a bad code
    }
    Skip(m.length);
    const std::int32_t a1 = b1 + d;
    if (a1 > width_ || (a0 < 0 ? a1 < 0 : a1 <= a0)) return CcittRowResult::kError;
    current_.push_back(a1);
    a0 = a1;
    black = !black;
  }
  return Overrun() ? CcittRowResult::kError : CcittRowResult::kRow;
}

bool CcittDecoder::SkipToEol() {
  int zeros = 0;
  for (;;) {
    Refill();
    if (used_ >= totalBits_) return false;
    const int lz = std::min(acc_ == 0 ? 32 : std::countl_zero(acc_), 32);
    if (lz == 0) break;
    Skip(lz);
    zeros += lz;
  }
  Skip(1);
  return zeros >= 11;
}

CcittRowResult CcittDecoder::DecodeT4Row() {
  current_.clear();
  Refill();
  // Every row follows an EOL; an EOL right after it (RTC) or the end of the data ends the page.
  const std::size_t left = used_ <= totalBits_ ? totalBits_ - used_ : 0;
  if (left == 0 || (left < 8 && Peek(8) == 0)) return CcittRowResult::kEnd;
  if (!SkipToEol()) {
    return used_ >= totalBits_ ? CcittRowResult::kEnd : CcittRowResult::kError;
  }
  Refill();
  if (used_ >= totalBits_ || (acc_ >> 53) == 0) return CcittRowResult::kEnd;  // 11 zeros: RTC
  std::int32_t pos = 0;
  bool black = false;
  while (pos < width_) {
    std::int32_t run;
    if (!ReadRun(black, run)) return CcittRowResult::kError;
    if (run > width_ - pos) return CcittRowResult::kError;
    if (black) {
      current_.push_back(pos);
      current_.push_back(pos + run);
    }
    pos += run;
    black = !black;
  }
  return CcittRowResult::kRow;
}

}  // namespace rastkit
