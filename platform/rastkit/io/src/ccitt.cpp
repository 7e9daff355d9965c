#include "rastkit/ccitt.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rastkit {

namespace {

using ccitt::Code;

// Two-dimensional mode codes of T.4/T.6, looked up on the next 7 bits.
enum Mode : std::uint8_t { kBad, kVertical, kPass, kHorizontal };

struct ModeEntry {
  std::uint8_t mode;
  std::uint8_t length;
  std::int8_t delta;  // vertical modes: a1 - b1
};

// A run code looked up on the next 12 (white) or 13 (black) bits: the run (0..2560) in the
// high 12 bits, the code's length in the low 4 (0: no valid code starts with these bits).
// Two bytes an entry keep both tables in the first-level cache.
using RunEntry = std::uint16_t;
inline unsigned EntryRun(RunEntry e) { return e >> 4; }
inline unsigned EntryLength(RunEntry e) { return e & 15u; }

struct DecodeTables {
  RunEntry white[1 << 12];
  RunEntry black[1 << 13];
  ModeEntry modes[1 << 7];

  DecodeTables() : white(), black(), modes() {
    auto fill = [](RunEntry* table, int indexBits, const Code& code, int run) {
      const int free = indexBits - code.length;
      const int base = code.bits << free;
      for (int i = 0; i < (1 << free); ++i) {
        table[base + i] = static_cast<RunEntry>(run << 4 | code.length);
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
    // Everything else (EOL inside a row, extensions, zeros) stays kBad.
    auto mode = [this](int bits, int length, Mode m, int delta = 0) {
      const int free = 7 - length;
      for (int i = 0; i < (1 << free); ++i) {
        modes[(bits << free) + i] = {m, static_cast<std::uint8_t>(length), static_cast<std::int8_t>(delta)};
      }
    };
    mode(0b1, 1, kVertical, 0);
    mode(0b011, 3, kVertical, 1);
    mode(0b010, 3, kVertical, -1);
    mode(0b001, 3, kHorizontal);
    mode(0b0001, 4, kPass);
    mode(0b000011, 6, kVertical, 2);
    mode(0b000010, 6, kVertical, -2);
    mode(0b0000011, 7, kVertical, 3);
    mode(0b0000010, 7, kVertical, -3);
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

namespace {

// Appends a change to a strictly increasing list; a change repeated (a run of length zero)
// cancels the previous one. end[-1] is readable: the list's lists keep a sentinel below
// every change before their first.
inline void AddChange(std::int32_t*& end, std::int32_t x) {
  const bool repeated = end[-1] == x;
  *end = x;
  end += repeated ? -1 : 1;
}

}  // namespace

// Every row's changes are strictly increasing and inside 0..width, so width + 1 of them at
// most, then an end change and three sentinels.
CcittDecoder::CcittDecoder(std::span<const std::uint8_t> stream, std::int32_t width, CcittLayout layout)
    : size_(0), bits_{nullptr, 0}, width_(width), layout_(layout) {
  // One more in front: the sentinel -1, below every change.
  const std::size_t room = static_cast<std::size_t>(std::max(width_, 0)) + 9;
  reference_.reset(new std::int32_t[room]);
  current_.reset(new std::int32_t[room]);
  reference_[0] = current_[0] = -1;
  Restart(stream);
}

void CcittDecoder::Restart(std::span<const std::uint8_t> stream) {
  size_ = stream.size();
  bits_ = Bits{stream.data(), stream.size()};
  if (layout_.reverseBits) {
    reversed_.resize(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) reversed_[i] = ccitt::kBitReversed[stream[i]];
    bits_.data = reversed_.data();
  }
  // An all-white reference row: its sentinels alone.
  std::fill_n(Reference(), 3, width_);
  ended_ = false;
  changes_ = 0;
  bits_.Refill();
}

std::size_t CcittDecoder::consumed() const { return std::min((bits_.Used() + 7) / 8, size_); }

inline void CcittDecoder::Bits::Refill() {
  if (pos + 8 <= size) {
    std::uint64_t v;
    std::memcpy(&v, data + pos, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    acc |= v >> count;
    pos += static_cast<std::size_t>((63 - count) >> 3);
    count |= 56;
    return;
  }
  // Near the end: byte by byte, with zero bits past the data.
  while (count <= 56) {
    const std::uint64_t byte = pos < size ? data[pos] : 0;
    ++pos;
    acc |= byte << (56 - count);
    count += 8;
  }
}

namespace {

// Reads one run of a colour: make-up codes, then the terminating code. False on a bad code
// or a run past the width.
template <bool kBlack, class Bits>
inline bool ReadRun(const DecodeTables& t, Bits& in, std::int32_t width, std::int32_t& run) {
  run = 0;
  for (;;) {
    if (in.count < 13) in.Refill();
    const RunEntry e = kBlack ? t.black[in.Peek(13)] : t.white[in.Peek(12)];
    if (EntryLength(e) == 0) return false;
    in.Skip(static_cast<int>(EntryLength(e)));
    run += static_cast<std::int32_t>(EntryRun(e));
    if (EntryRun(e) < 64) return true;
    if (run > width) return false;
  }
}

template <class Bits>
inline bool ReadRun(const DecodeTables& t, Bits& in, bool black, std::int32_t width, std::int32_t& run) {
  return black ? ReadRun<true>(t, in, width, run) : ReadRun<false>(t, in, width, run);
}

// ReadRun from a window that holds a make-up and a terminating code of either colour
// (25 bits) and the look-up after them: no refill for the common runs. Runs of more codes
// go on through ReadRun and fill the window again for the code that follows.
template <bool kBlack, class Bits>
[[gnu::always_inline]] inline bool ReadShortRun(const DecodeTables& t, Bits& in, std::int32_t width, std::int32_t& run) {
  RunEntry e = kBlack ? t.black[in.Peek(13)] : t.white[in.Peek(12)];
  if (EntryLength(e) == 0) return false;
  in.Skip(static_cast<int>(EntryLength(e)));
  run = static_cast<std::int32_t>(EntryRun(e));
  if (run < 64) return true;
  e = kBlack ? t.black[in.Peek(13)] : t.white[in.Peek(12)];
  if (EntryLength(e) == 0) return false;
  in.Skip(static_cast<int>(EntryLength(e)));
  run += static_cast<std::int32_t>(EntryRun(e));
  if (EntryRun(e) < 64) return true;
  std::int32_t rest;
  if (run > width || !ReadRun<kBlack>(t, in, width, rest)) return false;
  run += rest;
  in.Refill();
  return true;
}

// The two runs of a horizontal mode code, the first of the colour at a0.
template <class Bits>
[[gnu::always_inline]] inline bool ReadRunPair(const DecodeTables& t, Bits& in, bool black, std::int32_t width, std::int32_t& run1,
                        std::int32_t& run2) {
  if (black) return ReadShortRun<true>(t, in, width, run1) && ReadShortRun<false>(t, in, width, run2);
  return ReadShortRun<false>(t, in, width, run1) && ReadShortRun<true>(t, in, width, run2);
}

// A horizontal mode code, its 001 at the window's front: two runs from a0, the first of a0's
// colour. It needs no reference change, so rows coded in this mode alone (as the drawing
// files' strips are) never look at the reference row. False on bad codes or runs past the
// width, with the changes and a0 as they were.
template <class Bits>
[[gnu::always_inline]] inline bool HorizontalPair(const DecodeTables& t, Bits& in, bool black, std::int32_t width, std::int32_t*& end,
                           std::int32_t& a0) {
  in.Skip(3);
  std::int32_t run1, run2;
  if (!ReadRunPair(t, in, black, width, run1, run2)) return false;
  const std::int32_t a1 = std::max(a0, 0) + run1;
  const std::int32_t a2 = a1 + run2;
  if (a2 > width) return false;
  // Every change so far is at a0 or before it: only an empty run can repeat one.
  if (run1 == 0) {
    AddChange(end, a1);
  } else {
    *end++ = a1;
  }
  if (run2 == 0) {
    AddChange(end, a2);
  } else {
    *end++ = a2;
  }
  a0 = a2;
  return true;
}

}  // namespace

CcittRowResult CcittDecoder::DecodeRuns(RunList& runs) {
  if (ended_) return CcittRowResult::kEnd;
  return TakeRow(layout_.coding == CcittCoding::kT6 ? DecodeT6Row() : DecodeT4Row(), runs);
}

CcittRowResult CcittDecoder::TakeRow(CcittRowResult result, RunList& runs) {
  if (result != CcittRowResult::kRow) {
    ended_ = true;
    return result;
  }
  std::int32_t* changes = Current();
  std::size_t n = changes_;
  // A change at the row's end starts no run: a row that ends white has no run there.
  if (n % 2 && changes[n - 1] >= width_) --n;
  if (n % 2) changes[n++] = width_;
  runs.resize(n + 2);
  std::copy(changes, changes + n, runs.begin());
  runs[n] = runs[n + 1] = -1;
  std::fill(changes + n, changes + n + 3, width_);
  reference_.swap(current_);
  return CcittRowResult::kRow;
}

void CcittDecoder::DecodeRunsTogether(CcittDecoder& a, RunList& runsA, CcittRowResult& resultA, CcittDecoder& b,
                                      RunList& runsB, CcittRowResult& resultB) {
  if (a.ended_ || b.ended_ || a.layout_.coding != CcittCoding::kT6 || b.layout_.coding != CcittCoding::kT6 ||
      a.width_ != b.width_) {
    resultA = a.DecodeRuns(runsA);
    resultB = b.DecodeRuns(runsB);
    return;
  }
  RowState sa, sb;
  CcittRowResult earlyA = CcittRowResult::kEnd, earlyB = CcittRowResult::kEnd;
  const bool rowA = a.BeginT6Row(sa, earlyA);
  const bool rowB = b.BeginT6Row(sb, earlyB);
  if (rowA && rowB) {
    const DecodeTables& t = Tables();
    const std::int32_t width = a.width_;
    // Pairs of horizontal codes, one of each row, for as long as both rows have one next (a0
    // stays white: a horizontal code gives a run of each colour).
    // A pair that fails ends its row there, as the row's own decoding would.
    for (;;) {
      sa.in.Refill();
      sb.in.Refill();
      if (sa.a0 >= width || sb.a0 >= width || (sa.in.acc >> 61) != 1 || (sb.in.acc >> 61) != 1) break;
      sa.failed = !HorizontalPair(t, sa.in, false, width, sa.end, sa.a0);
      sb.failed = !HorizontalPair(t, sb.in, false, width, sb.end, sb.a0);
      if (sa.failed || sb.failed) break;
    }
  }
  resultA = a.TakeRow(rowA ? a.FinishT6Row(sa) : earlyA, runsA);
  resultB = b.TakeRow(rowB ? b.FinishT6Row(sb) : earlyB, runsB);
}

CcittRowResult CcittDecoder::DecodePackedRow(std::uint8_t* row) {
  const CcittRowResult result = DecodeRuns(rowRuns_);
  if (result == CcittRowResult::kRow) RunsToPackedRow(rowRuns_.data(), row, width_);
  return result;
}

CcittRowResult CcittDecoder::DecodeT6Row() {
  RowState s;
  CcittRowResult early;
  return BeginT6Row(s, early) ? FinishT6Row(s) : early;
}

bool CcittDecoder::BeginT6Row(RowState& s, CcittRowResult& early) {
  changes_ = 0;
  Bits in = bits_;
  in.Refill();
  const std::size_t total = size_ * 8;
  const std::size_t left = in.Used() <= total ? total - in.Used() : 0;
  early = CcittRowResult::kEnd;
  if (left < 8 && in.Peek(8) == 0) {  // only padding remains
    bits_ = in;
    return false;
  }
  if (in.Peek(12) == 1) {  // EOFB: two EOL codes
    in.Skip(12);
    if (in.Peek(12) == 1) in.Skip(12);
    bits_ = in;
    return false;
  }
  s = RowState{in, Current(), -1, false};
  return true;
}

CcittRowResult CcittDecoder::FinishT6Row(RowState& s) {
  if (s.failed) {
    bits_ = s.in;
    changes_ = static_cast<std::size_t>(s.end - Current());
    return CcittRowResult::kError;
  }
  const DecodeTables& t = Tables();
  Bits in = s.in;
  const std::int32_t* ref = Reference();
  std::int32_t* const changes = Current();
  std::int32_t* end = s.end;  // past the last change
  const std::int32_t width = width_;
  std::int32_t a0 = s.a0;
  std::size_t black = 0;  // a0 is white after horizontal codes alone
  std::size_t k = 0;  // ref[k] is the first reference change past a0 once looked for
  CcittRowResult result = CcittRowResult::kRow;
  // Past the data the window holds zeros, which decode as no mode: the row fails there, and
  // a row that ends on padding bits fails the check after the loop.
  while (a0 < width) {
    // Every step starts on a window of 56 bits at least (the horizontal mode's code and two
    // runs of up to two codes each fit), refilled without a branch on how full it was.
    in.Refill();
    if ((in.acc >> 61) == 1) {
      if (!HorizontalPair(t, in, black != 0, width, end, a0)) {
        result = CcittRowResult::kError;
        break;
      }
      continue;
    }
    while (ref[k] <= a0) ++k;
    const std::size_t bi = k + ((k & 1) ^ black);
    if (in.acc >> 63) {
      // V0 codes (a single 1 bit each) in a row copy the reference's changes from b1 on:
      // the common case of edges running straight down.
      const int ones = std::min(std::countl_one(in.acc), 32);  // the window holds 32 bits at least
      const std::int32_t* from = ref + bi;
      int j = 0;
      std::int32_t a1;
      do {
        a1 = from[j++];
        *end++ = a1;
      } while (a1 < width && j < ones);
      in.Skip(j);
      a0 = a1;
      black ^= static_cast<std::size_t>(j & 1);
      k = bi + static_cast<std::size_t>(j);
      continue;
    }
    const ModeEntry m = t.modes[in.Peek(7)];
    if (m.mode == kVertical) {
      in.Skip(m.length);
      const std::int32_t a1 = ref[bi] + m.delta;
      if (a1 > width || a1 <= a0) {
        result = CcittRowResult::kError;
        break;
      }
      *end++ = a1;
      a0 = a1;
      black ^= 1;
      continue;
    }
    if (m.mode != kPass) {
      result = CcittRowResult::kError;  // EOL inside a row, an extension or a bad code
      break;
    }
    in.Skip(4);
    a0 = ref[bi + 1];
  }
  bits_ = in;
  changes_ = static_cast<std::size_t>(end - changes);
  if (result == CcittRowResult::kRow && Overrun()) result = CcittRowResult::kError;
  return result;
}

bool CcittDecoder::SkipToEol() {
  int zeros = 0;
  const std::size_t total = size_ * 8;
  for (;;) {
    bits_.Refill();
    if (bits_.Used() >= total) return false;
    const int lz = std::min(bits_.acc == 0 ? 32 : std::countl_zero(bits_.acc), 32);
    if (lz == 0) break;
    bits_.Skip(lz);
    zeros += lz;
  }
  bits_.Skip(1);
  return zeros >= 11;
}

CcittRowResult CcittDecoder::DecodeT4Row() {
  changes_ = 0;
  bits_.Refill();
  const std::size_t total = size_ * 8;
  // Every row follows an EOL; an EOL right after it (RTC) or the end of the data ends the page.
  const std::size_t left = bits_.Used() <= total ? total - bits_.Used() : 0;
  if (left == 0 || (left < 8 && bits_.Peek(8) == 0)) return CcittRowResult::kEnd;
  if (!SkipToEol()) {
    return bits_.Used() >= total ? CcittRowResult::kEnd : CcittRowResult::kError;
  }
  bits_.Refill();
  if (bits_.Used() >= total || (bits_.acc >> 53) == 0) return CcittRowResult::kEnd;  // 11 zeros: RTC
  std::int32_t* const changes = Current();
  std::int32_t* end = changes;
  std::int32_t pos = 0;
  bool black = false;
  while (pos < width_) {
    std::int32_t run;
    if (!ReadRun(Tables(), bits_, black, width_, run) || Overrun()) return CcittRowResult::kError;
    if (run > width_ - pos) return CcittRowResult::kError;
    if (black) {
      AddChange(end, pos);
      AddChange(end, pos + run);
    }
    pos += run;
    black = !black;
  }
  changes_ = static_cast<std::size_t>(end - changes);
  return CcittRowResult::kRow;
}

}  // namespace rastkit
