// Little-endian binary records, serialised field by field. The reader checks every
// read against the bytes actually there: a short read sets the failed flag, yields
// zeros and never reads past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbase {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  ByteReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data), size) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return failed_ ? 0 : data_.size() - pos_; }
  bool failed() const { return failed_; }
  bool ok() const { return !failed_; }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(std::size_t offset);
  bool Skip(std::size_t n);

  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  float F32();
  double F64();

  // Copies n bytes; on a short read the destination is zeroed and the reader fails.
  bool Bytes(void* out, std::size_t n);
  // A fixed field of n bytes as text up to its first zero byte.
  std::string FixedString(std::size_t n);
  // The next n bytes in place (empty span and failure on a short read).
  std::span<const std::uint8_t> Take(std::size_t n);

 private:
  std::uint64_t Le(std::size_t n);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

class ByteWriter {
 public:
  ByteWriter() = default;
  // Writes into a buffer kept from earlier use: its bytes are dropped, its memory kept, so
  // that a block of many megabytes written again takes no fresh memory.
  explicit ByteWriter(std::vector<std::uint8_t> reuse) : buf_(std::move(reuse)) { buf_.clear(); }

  void U8(std::uint8_t v) { buf_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void F32(float v);
  void F64(double v);
  void Bytes(const void* data, std::size_t n);
  void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
  // Text in a fixed field of n bytes: cut to n bytes, padded with zero bytes.
  void FixedString(std::string_view s, std::size_t n);
  void Zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
  // Overwrites 4 bytes at an earlier offset (lengths and offsets known only later).
  void PatchU32(std::size_t offset, std::uint32_t v);

  std::size_t size() const { return buf_.size(); }
  const std::vector<std::uint8_t>& data() const { return buf_; }
  std::vector<std::uint8_t> take() { return std::move(buf_); }

 private:
  void Le(std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> buf_;
};

// Little-endian access to a byte array in memory (records read or written in place).
inline std::uint16_t LoadU16(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t LoadU32(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline void StoreU16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace qbase
