/*
 * Reads and writes little-endian binary data: the reader moves a cursor over bytes, the writer
 * appends to a buffer. The first read that does not fit sets failed_, and later reads then yield
 * zeros or nothing without moving the cursor.
 */
#include "qbase/binio.h"

#include <bit>

namespace qbase {

// An offset equal to the size is accepted; pos_ never passes the end, so data_.size() - pos_
// cannot wrap.
bool ByteReader::Seek(std::size_t offset) {
  if (failed_ || offset > data_.size()) {
    failed_ = true;
    return false;
  }
  pos_ = offset;
  return true;
}

bool ByteReader::Skip(std::size_t n) {
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

std::uint64_t ByteReader::Le(std::size_t n) {
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    return 0;
  }
  std::uint64_t v = 0;
  // The lowest byte comes first: 34 12 gives 0x1234. An n above 8 would shift beyond 64 bits.
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += n;
  return v;
}

float ByteReader::F32() { return std::bit_cast<float>(U32()); }
double ByteReader::F64() { return std::bit_cast<double>(U64()); }

bool ByteReader::Bytes(void* out, std::size_t n) {
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

std::string ByteReader::FixedString(std::size_t n) {
  std::span<const std::uint8_t> field = Take(n);
  std::string s(reinterpret_cast<const char*>(field.data()), field.size());
  // All n bytes are consumed, but the text ends at the first NUL, if there is one.
  return s.substr(0, s.find('\0'));
}

std::span<const std::uint8_t> ByteReader::Take(std::size_t n) {
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    return {};
  }
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

void ByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
void ByteWriter::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

void ByteWriter::Bytes(const void* data, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  buf_.insert(buf_.end(), b, b + n);
}

void ByteWriter::FixedString(std::string_view s, std::size_t n) {
  // Longer text is cut at n bytes and then has no terminating NUL.
  std::size_t len = std::min(s.size(), n);
  Bytes(s.data(), len);
  Zeros(n - len);
}

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t v) {
  // An offset without four bytes already written is ignored silently.
  if (offset + 4 <= buf_.size()) StoreU32(buf_.data() + offset, v);
}

}  // namespace qbase
