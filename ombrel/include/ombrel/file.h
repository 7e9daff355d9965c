// The files the drawing's records are written to and read from: bytes at a position that
// moves with each read and write, seeks from the start, the position or the end. Every
// operation answers whether it succeeded. CKMemFile keeps its bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel {

class CKFile {
 public:
  enum SeekFrom { begin, current, end };
  virtual ~CKFile() = default;
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Fails on a short read (the position then stays where the read started).
  virtual bool Read(void* data, std::size_t size) = 0;
  // A position before the start fails and leaves the position.
  virtual bool Seek(std::int64_t offset, SeekFrom from) = 0;
  virtual std::int64_t GetPosition() const = 0;
  bool SeekToEnd() { return Seek(0, end); }
};

class CKMemFile : public CKFile {
 public:
  CKMemFile() = default;
  explicit CKMemFile(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  // Writing past the end fills the gap with zeros.
  bool Write(const void* data, std::size_t size) override;
  bool Read(void* data, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::int64_t GetPosition() const override { return static_cast<std::int64_t>(at_); }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t at_ = 0;
};

}  // namespace ombrel
