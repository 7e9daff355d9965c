// CG3Encoder: codes rows of a one-bit bitmap as CCITT T.6 (Group 4) using the horizontal
// mode only, one TIFF strip per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CG3Encoder {
 public:
  CG3Encoder() = default;
  // A zero-filled buffer of `size` bytes to start with (it grows as needed).
  explicit CG3Encoder(int size);
  ~CG3Encoder();
  CG3Encoder(const CG3Encoder&) = delete;
  CG3Encoder& operator=(const CG3Encoder&) = delete;

  // Codes `rows` rows of `width` pixels that end at `end` (rows of ((width + 31) / 32) * 4
  // bytes stored bottom-up: the row just before `end` is the top row and is coded first),
  // then one EOL and zero bits to a whole byte. Polarity 1: set bits are white; 0: clear
  // bits are white. Answers the number of bytes at the start of the buffer, 0 when the
  // buffer could not grow.
  unsigned EncodeRows(const std::uint8_t* end, unsigned width, unsigned rows, int polarity);
  // The same for rows stored top-down from `first` (the top row first in memory).
  unsigned EncodeRowsTopDown(const std::uint8_t* first, unsigned width, unsigned rows, int polarity);

  // The same for rows given as lists of their runs of set bits (pairs of first column and
  // the column after, in order, ending with -1), row r of the strip's list from `row(r)`,
  // set bits coded black: the bytes EncodeRowsTopDown gives for those rows with polarity 0.
  // 0 also when `row` answers null.
  unsigned EncodeRunRows(const std::function<const std::int32_t*(unsigned)>& row, unsigned width, unsigned rows);

  const std::uint8_t* GetBuffer() const { return buffer_; }

 private:
  bool PutCode(std::uint32_t value, unsigned length);
  // A horizontal mode code: 001, the white run's codes, the black run's.
  bool PutPair(unsigned white, unsigned black);
  // Codes `rows` rows, the top one at `top`, each next one `step` bytes on.
  unsigned Encode(const std::uint8_t* top, std::ptrdiff_t step, unsigned width, unsigned rows, int polarity);
  // Ends the strip: the EOL and zero bits to a whole byte; the bytes stored, 0 on failure.
  unsigned Close();
  // Room for 8 more bytes at bytes_; false when the buffer cannot grow.
  bool Room();

  std::uint8_t* buffer_ = nullptr;
  int size_ = 0;
  unsigned bytes_ = 0;         // whole bytes stored
  std::uint64_t pending_ = 0;  // the last pendingBits_ bits coded, not stored yet
  unsigned pendingBits_ = 0;
};
