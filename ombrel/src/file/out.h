// Little-endian field writer over a CKFile: each put writes the field's bytes whatever
// the host's widths and padding, and the first failure sticks, so that a writer can
// put a whole record and ask once whether it went through.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ombrel/file.h"
#include "ombrel/types.h"

namespace ombrel::fileio {

class Out {
 public:
  explicit Out(CKFile* file) : file_(file), ok_(file != nullptr) {
    if (ok_) Resync();
  }
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  bool ok() const { return ok_; }
  // Marks the write failed with a message (the first message is kept).
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    ok_ = false;
  }
  const std::string& error() const { return error_; }

  // The file for a writer of its own, positioned where this one stands; Resync after it.
  CKFile* Raw() {
    Flush();
    return ok_ ? file_ : nullptr;
  }
  // Takes the file's position and length after another writer wrote to it.
  void Resync() {
    if (!ok_) return;
    base_ = file_->GetPosition();
    end_ = file_->GetLength();
    if (base_ < 0 || end_ < 0) Fail("");
  }
  // Writes the buffered bytes; the file then stands at the logical position.
  void Flush() {
    if (!ok_ || buf_.empty()) return;
    if (filePos_ != base_ && !file_->Seek(base_, CKFile::begin)) return Fail("");
    if (!file_->Write(buf_.data(), buf_.size())) return Fail("");
    const std::int64_t written = base_ + static_cast<std::int64_t>(buf_.size());
    if (written > end_) end_ = written;
    base_ += static_cast<std::int64_t>(cursor_);
    filePos_ = written;
    if (filePos_ != base_ && !file_->Seek(base_, CKFile::begin)) return Fail("");
    filePos_ = base_;
    buf_.clear();
    cursor_ = 0;
  }

  void Bytes(const void* p, std::size_t n) {
    if (!ok_ || !n) return;
    if (cursor_ + n > buf_.size()) buf_.resize(cursor_ + n);
    std::memcpy(buf_.data() + cursor_, p, n);
    cursor_ += n;
    if (cursor_ == buf_.size() && buf_.size() >= kFlushAt) Flush();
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

  std::int64_t Pos() const { return base_ + static_cast<std::int64_t>(cursor_); }
  // A position inside the buffered bytes moves within them; any other flushes first.
  void SeekTo(std::int64_t at) {
    if (!ok_) return;
    if (at >= base_ && at <= base_ + static_cast<std::int64_t>(buf_.size()) && !buf_.empty()) {
      cursor_ = static_cast<std::size_t>(at - base_);
      return;
    }
    Flush();
    if (ok_ && at != filePos_ && !file_->Seek(at, CKFile::begin)) return Fail("");
    base_ = filePos_ = at;
  }
  void SeekEnd() {
    const std::int64_t bufEnd = base_ + static_cast<std::int64_t>(buf_.size());
    SeekTo(bufEnd > end_ ? bufEnd : end_);
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  CKFile* file_;
  bool ok_;
  std::string error_;
  std::vector<unsigned char> buf_;
  std::size_t cursor_ = 0;
  std::int64_t base_ = 0, end_ = 0;  // the file position of the buffer's first byte; the file's length
  std::int64_t filePos_ = 0;         // where the file itself stands
};

}  // namespace ombrel::fileio
