// The files the drawing's records are written to and read from: bytes at a position that
// moves with each read and write, seeks from the start, the position or the end. Every
// operation answers whether it succeeded. CKMemFile keeps its bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  virtual std::int64_t GetLength() const = 0;
  // Cuts or extends the file; the position stays.
  virtual bool SetLength(std::int64_t length) = 0;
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
  std::int64_t GetLength() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool SetLength(std::int64_t length) override;
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t at_ = 0;
};

// A file of the file system, opened for reading ("rb") or writing ("wb+").
class CKStdFile : public CKFile {
 public:
  CKStdFile() = default;
  CKStdFile(const CKStdFile&) = delete;
  CKStdFile& operator=(const CKStdFile&) = delete;
  ~CKStdFile() override { Close(); }
  bool Open(const char* path, const char* mode);
  void Close();
  bool Write(const void* data, std::size_t size) override;
  bool Read(void* data, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::int64_t GetPosition() const override;
  std::int64_t GetLength() const override;
  bool SetLength(std::int64_t length) override;
  // Writes the buffered bytes out and waits until the file's content is on the disk.
  bool Sync();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace ombrel
