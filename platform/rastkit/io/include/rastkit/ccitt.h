// The kit's CCITT coders: T.4 one-dimensional coding (Modified Huffman runs with EOL codes,
// as fax and the native raster format store them) and T.6 two-dimensional coding (Group 4).
//
// Rows go in and come out as run lists (see bitrows.h) or packed rows. Streams are bytes
// with the first bit in the most significant bit unless `reverseBits` is set, in which case
// every byte holds its first bit in the least significant bit (TIFF fill order 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rastkit/bitrows.h"
#include "rastkit/ccitt_bits.h"

namespace rastkit {

enum class CcittCoding {
  kT4OneDimensional,  // EOL before every row, RTC (six EOLs) at the end
  kT6,                // two-dimensional against the previous row, EOFB at the end
};

struct CcittLayout {
  CcittCoding coding = CcittCoding::kT6;
  bool alignEol = false;     // T.4: zero fill bits so that every EOL ends on a byte boundary
  bool reverseBits = false;  // bytes hold their first bit in the least significant bit
};

class CcittEncoder {
 public:
  CcittEncoder(std::int32_t width, CcittLayout layout);
  CcittEncoder(const CcittEncoder&) = delete;
  CcittEncoder& operator=(const CcittEncoder&) = delete;

  // Codes one row; runs must be ordered, non-overlapping and inside the width.
  void EncodeRuns(const std::int32_t* runs);
  void EncodePackedRow(const std::uint8_t* row);
  // Ends the stream (RTC or EOFB) and pads it to a whole byte.
  void Finish();

  // Hands over the whole bytes coded so far and starts an empty buffer, so a writer can
  // stream a long page out piece by piece (after Finish, everything that was coded).
  std::vector<std::uint8_t> TakeBytes();
  std::size_t pendingBytes() const { return out_.size(); }

 private:
  void EncodeT4Row();
  void EncodeT6Row();
  void PutEol();

  std::int32_t width_;
  CcittLayout layout_;
  std::vector<std::uint8_t> out_;
  ccitt::BitWriter writer_{out_};
  std::vector<std::int32_t> reference_;  // changing elements of the previous row + sentinels
  std::vector<std::int32_t> current_;
  RunList scratch_;
};

enum class CcittRowResult {
  kRow,    // a row was decoded
  kEnd,    // the stream ended properly (RTC, EOFB or the end of the data between rows)
  kError,  // undecipherable or illegal data (a bad code, a run past the width, truncation)
};

class CcittDecoder {
 public:
  // The stream must outlive the decoder (it is copied when its bits need reversing).
  CcittDecoder(std::span<const std::uint8_t> stream, std::int32_t width, CcittLayout layout);
  CcittDecoder(const CcittDecoder&) = delete;
  CcittDecoder& operator=(const CcittDecoder&) = delete;

  // Starts over on another stream of the same width and layout (the next strip of a page),
  // as a new decoder would but without allocating.
  void Restart(std::span<const std::uint8_t> stream);

  // Decodes the next row into a run list (T.6 codes it against the previous row decoded).
  CcittRowResult DecodeRuns(RunList& runs);
  CcittRowResult DecodePackedRow(std::uint8_t* row);
  // DecodeRuns on two decoders at once (T.6 both, of one width): where both rows go on in
  // horizontal mode, as the drawing files' strips do, their codes are read side by side,
  // so the processor follows one's table look-ups while the other's wait.
  static void DecodeRunsTogether(CcittDecoder& a, RunList& runsA, CcittRowResult& resultA, CcittDecoder& b,
                                 RunList& runsB, CcittRowResult& resultB);

  // Bytes of the stream consumed so far (whole bytes, rounded up).
  std::size_t consumed() const;

 private:
  // The stream's bits, most significant first, in a 64-bit window. Rows are decoded on a
  // copy held in registers.
  struct Bits {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;  // next byte to load into acc
    std::uint64_t acc = 0;
    int count = 0;  // valid bits in acc (beyond the data: zero padding)

    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(acc >> (64 - n)); }
    void Skip(int n) {
      acc <<= n;
      count -= n;
    }
    std::size_t Used() const { return pos * 8 - static_cast<std::size_t>(count); }
    void Refill();
  };

  // A T.6 row begun with horizontal codes (so a0 is white yet): the window, the changes so
  // far (past the last), a0, and whether the last code failed (the row ends there).
  struct RowState {
    Bits in;
    std::int32_t* end;
    std::int32_t a0;
    bool failed;
  };
  CcittRowResult DecodeT6Row();
  // Starts a T.6 row; false with `early` when the stream ends instead.
  bool BeginT6Row(RowState& s, CcittRowResult& early);
  CcittRowResult FinishT6Row(RowState& s);
  // A row's result into `runs` (its run list when a row was decoded).
  CcittRowResult TakeRow(CcittRowResult result, RunList& runs);
  CcittRowResult DecodeT4Row();
  bool SkipToEol();
  bool Overrun() const { return bits_.Used() > size_ * 8; }

  std::vector<std::uint8_t> reversed_;
  std::size_t size_;
  Bits bits_;
  std::int32_t width_;
  CcittLayout layout_;
  bool ended_ = false;
  // Changes of the previous row with sentinels, and room for those of the row being
  // decoded (changes_ of them); both width + 8 values, filled as rows are decoded, after
  // a -1 in front.
  std::int32_t* Reference() { return reference_.get() + 1; }
  std::int32_t* Current() { return current_.get() + 1; }
  std::unique_ptr<std::int32_t[]> reference_;
  std::unique_ptr<std::int32_t[]> current_;
  std::size_t changes_ = 0;
  RunList rowRuns_;
};

}  // namespace rastkit
