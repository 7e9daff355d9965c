// CG3Encoder: codes rows of a one-bit bitmap as CCITT T.6 (Group 4) using the horizontal
// mode only, one TIFF strip per call.
#pragma once

#include <cstdint>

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

  const std::uint8_t* GetBuffer() const { return buffer_; }

 private:
  bool PutCode(std::uint32_t value, unsigned length);
  bool PutRun(unsigned run, bool black);

  std::uint8_t* buffer_ = nullptr;
  unsigned bitPosition_ = 0;
  const std::uint8_t* row_ = nullptr;
  unsigned column_ = 0;
  unsigned width_ = 0;
  int size_ = 0;
};
