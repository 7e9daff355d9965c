// The drawing defaults in the native file: three tagged blocks whose payloads take the
// record's bytes in the order the format grew in, and the skip over the old version's block.
#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "ombrel/defaults.h"
#include "ombrel/file.h"

namespace ombrel {

static_assert(sizeof(CMxDef) == 775, "the defaults record is stored byte for byte");

bool CKMemFile::Write(const void* data, std::size_t size) {
  if (at_ + size > bytes_.size()) bytes_.resize(at_ + size, 0);
  if (size) std::memcpy(bytes_.data() + at_, data, size);
  at_ += size;
  return true;
}

bool CKMemFile::Read(void* data, std::size_t size) {
  if (at_ > bytes_.size() || bytes_.size() - at_ < size) return false;
  if (size) std::memcpy(data, bytes_.data() + at_, size);
  at_ += size;
  return true;
}

bool CKMemFile::SetLength(std::int64_t length) {
  if (length < 0) return false;
  bytes_.resize(static_cast<std::size_t>(length), 0);
  return true;
}

bool CKMemFile::Seek(std::int64_t offset, SeekFrom from) {
  const std::int64_t base = from == begin     ? 0
                            : from == current ? static_cast<std::int64_t>(at_)
                                              : static_cast<std::int64_t>(bytes_.size());
  if (base + offset < 0) return false;
  at_ = static_cast<std::size_t>(base + offset);
  return true;
}

bool CKStdFile::Open(const char* path, const char* mode) {
  Close();
  file_ = path ? std::fopen(path, mode) : nullptr;
  return file_ != nullptr;
}

void CKStdFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool CKStdFile::Write(const void* data, std::size_t size) { return file_ && std::fwrite(data, 1, size, file_) == size; }

bool CKStdFile::Read(void* data, std::size_t size) {
  if (!file_) return false;
  const long at = std::ftell(file_);
  if (std::fread(data, 1, size, file_) == size) return true;
  std::clearerr(file_);
  std::fseek(file_, at, SEEK_SET);
  return false;
}

bool CKStdFile::Seek(std::int64_t offset, SeekFrom from) {
  if (!file_) return false;
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  return fseeko(file_, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t CKStdFile::GetPosition() const { return file_ ? static_cast<std::int64_t>(ftello(file_)) : -1; }

std::int64_t CKStdFile::GetLength() const {
  if (!file_) return -1;
  std::fflush(file_);
  struct stat st;
  return fstat(fileno(file_), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool CKStdFile::Sync() { return file_ && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0; }

bool CKStdFile::SetLength(std::int64_t length) {
  if (!file_ || length < 0) return false;
  std::fflush(file_);
  return ftruncate(fileno(file_), static_cast<off_t>(length)) == 0;
}

void CMxDef::ckSetDefDim(const tagNvDefDIM& v) {
  m_dim = v;
  m_dim.scaleText[sizeof m_dim.scaleText - 1] = 0;
}

int CMxDef::ckWrite(CKFile* file) const {
  const auto* rec = reinterpret_cast<const unsigned char*>(this);
  // Bytes first..last of the record.
  auto range = [&](int first, int last) {
    return file->Write(rec + first, static_cast<std::size_t>(last - first + 1));
  };
  auto u16 = [&](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return file->Write(b, 2);
  };
  auto u32 = [&](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return file->Write(b, 4);
  };
  // The scale text runs to its NUL, never past the 11 characters its field holds.
  const std::uint16_t n = static_cast<std::uint16_t>(strnlen(m_dim.scaleText, sizeof m_dim.scaleText - 1));
  if (!u16(5)) return 0;
  const std::int64_t lengthAt = file->GetPosition();
  if (lengthAt < 0 || !u32(0)) return 0;
  const bool body = range(0, 4) && range(6, 59) && range(61, 105) && range(107, 175) && u16(n) &&
                    (n == 0 || range(176, 175 + n)) && range(188, 196) && range(197, 241) && range(242, 265) &&
                    range(266, 329) && range(330, 331) && range(510, 525) && range(542, 573) && range(526, 541) &&
                    range(574, 605) && range(332, 364) && range(367, 382) && range(383, 391) && range(392, 509) &&
                    range(5, 5);
  if (!body) return 0;
  const std::int64_t endAt = file->GetPosition();
  if (!file->Seek(lengthAt, CKFile::begin) || !u32(static_cast<std::uint32_t>(endAt - lengthAt - 4)) ||
      !file->SeekToEnd())
    return 0;
  if (!u16(10) || !u32(149) || !range(60, 60) || !range(366, 366) || !range(106, 106) || !range(365, 365) ||
      !range(606, 750))
    return 0;
  return u16(18) && u32(24) && range(751, 774) ? 1 : 0;
}

int CMxDef::ckSeekOldV(CKFile* file) {
  auto skip = [&](std::int64_t n) { return file->Seek(n, CKFile::current); };
  auto skipCounted = [&] {
    unsigned char b[2];
    if (!file->Read(b, 2)) return false;
    const int count = b[0] | (b[1] << 8);
    return count == 0 || skip(count);
  };
  return skip(5) && skip(6) && skip(152) && skipCounted() && skipCounted() && skip(12) && skip(2) && skip(88) ? 1 : 0;
}

}  // namespace ombrel
