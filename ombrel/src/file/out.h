// Little-endian field writer over a CKFile: each put writes the field's bytes whatever
// the host's widths and padding, and the first failure sticks, so that a writer can
// put a whole record and ask once whether it went through.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ombrel/file.h"
#include "ombrel/types.h"

namespace ombrel::fileio {

class Out {
 public:
  explicit Out(CKFile* file) : file_(file), ok_(file != nullptr) {}

  bool ok() const { return ok_; }
  // Marks the write failed with a message (the first message is kept).
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    ok_ = false;
  }
  const std::string& error() const { return error_; }
  CKFile* file() const { return file_; }

  void Bytes(const void* p, std::size_t n) {
    if (ok_ && n && !file_->Write(p, n)) Fail("");
  }
  void U8(unsigned v) {
    const unsigned char b = static_cast<unsigned char>(v);
    Bytes(&b, 1);
  }
  void U16(unsigned v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    Bytes(b, 8);
  }
  void Pt(const tagDVT2D& p) { F64(p.x), F64(p.y); }
  void Zeros(std::size_t n) {
    static const unsigned char zeros[64] = {};
    while (n && ok_) {
      const std::size_t k = n < sizeof zeros ? n : sizeof zeros;
      Bytes(zeros, k);
      n -= k;
    }
  }

  std::int64_t Pos() {
    if (!ok_) return 0;
    const std::int64_t at = file_->GetPosition();
    if (at < 0) Fail("");
    return at;
  }
  void SeekTo(std::int64_t at) {
    if (ok_ && !file_->Seek(at, CKFile::begin)) Fail("");
  }
  void SeekEnd() {
    if (ok_ && !file_->SeekToEnd()) Fail("");
  }

 private:
  CKFile* file_;
  bool ok_;
  std::string error_;
};

}  // namespace ombrel::fileio
