// The run-length code tables of ITU-T T.4 (Modified Huffman) and the bit writer that the
// CCITT coders and the TIFF strip encoder share.
#pragma once

#include <cstdint>
#include <vector>

namespace rastkit::ccitt {

struct Code {
  std::uint16_t bits;  // the code, right-aligned
  std::uint8_t length;
};

// Terminating codes of runs 0..63, make-up codes of 64..1728 in steps of 64 (index run/64 - 1)
// and the extended make-up codes 1792..2560 common to both colours (index (run-1792)/64).
extern const Code kWhiteTerminating[64];
extern const Code kBlackTerminating[64];
extern const Code kWhiteMakeUp[27];
extern const Code kBlackMakeUp[27];
extern const Code kExtendedMakeUp[13];

inline constexpr Code kEol{0x001, 12};

// Each byte value with its bit order reversed (fill order 2 <-> 1).
extern const std::uint8_t kBitReversed[256];

// Appends codes most significant bit first to a byte vector.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Put(std::uint32_t bits, int length) {
    acc_ = (acc_ << length) | bits;
    count_ += length;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> count_));
    }
  }
  void Put(Code code) { Put(code.bits, code.length); }
  // Zero bits up to the next byte boundary.
  void Align() {
    if (count_ > 0) Put(0, 8 - count_);
  }
  // Writes a run of one colour: make-up codes of 2560 while it exceeds 2560, a make-up code
  // for the multiple of 64, then the terminating code.
  void PutRun(std::int32_t run, bool black) {
    const Code* terminating = black ? kBlackTerminating : kWhiteTerminating;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    while (run > 2560) {
      Put(kExtendedMakeUp[12]);
      run -= 2560;
    }
    if (run >= 64) {
      const std::int32_t m = run / 64;
      Put(m <= 27 ? makeUp[m - 1] : kExtendedMakeUp[m - 28]);
      run -= m * 64;
    }
    Put(terminating[run]);
  }
  int pendingBits() const { return count_; }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

}  // namespace rastkit::ccitt
