/*
 * Converts the list of backup entries to and from one flat byte image held in memory. Writing
 * builds the whole image first and hands it to the file layer in one call. Reading loads the whole
 * file, bounds the entry count by the file's size, then parses entry by entry into a local list
 * that replaces the caller's only after the last check passes.
 */
#include "app/backupindex.h"

#include <cstring>
#include <optional>

#include "app/drawingfile.h"
#include "qbase/binio.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace quillarc {
namespace {

// The signature's characters alone; its terminating zero is not stored.
constexpr std::size_t kSignatureSize = 18;
constexpr std::size_t kFixedEntrySize = 2 * kBackupPathField + kBackupTitleField + 4 * 4;

// A field that must hold its terminating zero.
bool ReadField(qbase::ByteReader& r, std::size_t size, std::string* out) {
  // Bytes after the first zero are ignored, so padding never reaches the string.
  auto bytes = r.Take(size);
  if (!r.ok()) return false;
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  if (!zero) return false;
  out->assign(reinterpret_cast<const char*>(bytes.data()), static_cast<const std::uint8_t*>(zero) - bytes.data());
  return true;
}

}  // namespace

std::string BackupTitle(const std::string& title) {
  std::size_t length = 0;
  while (length < title.size()) {
    // A lead byte and its trail byte advance together: after 254 single bytes a two-byte character
    // would end at 256, past the limit of 255, so the cut stays at 254. A lone lead byte at the
    // end is dropped too.
    const std::size_t next = length + (qbase::IsLeadByte(static_cast<unsigned char>(title[length])) ? 2 : 1);
    if (next > kBackupTitleField - 1 || next > title.size()) break;
    length = next;
  }
  return title.substr(0, length);
}

bool WriteBackupIndex(const std::vector<BackupEntry>& entries, const std::string& path) {
  qbase::ByteWriter w;
  w.Bytes(kBackupSignature, kSignatureSize);
  w.I32(static_cast<std::int32_t>(entries.size()));
  for (const BackupEntry& e : entries) {
    w.FixedString(e.copyPath.substr(0, kBackupPathField - 1), kBackupPathField);
    w.FixedString(e.pathName.substr(0, kBackupPathField - 1), kBackupPathField);
    w.FixedString(BackupTitle(e.title), kBackupTitleField);
    w.I32(e.currentLayer);
    w.I32(static_cast<std::int32_t>(e.layerFlags.size()));
    for (std::int32_t flag : e.layerFlags) w.I32(flag);
    w.I32(e.guideLines);
    w.I32(e.modified);
  }
  return qbase::WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(w.data().data()), w.size()));
}

bool ReadBackupIndex(const std::string& path, std::vector<BackupEntry>* entries) {
  const std::optional<std::string> file = qbase::ReadWholeFile(path);
  if (!file || file->size() < kSignatureSize + 4 || file->compare(0, kSignatureSize, kBackupSignature) != 0)
    return false;
  qbase::ByteReader r(file->data(), file->size());
  r.Seek(kSignatureSize);
  const std::int32_t count = r.I32();
  // The smallest entry has one layer flag, 792 + 4 = 796 bytes, so a 1614-byte file admits a count
  // of at most 2.
  if (count < 0 || static_cast<std::size_t>(count) > (file->size() - kSignatureSize - 4) / (kFixedEntrySize + 4))
    return false;
  std::vector<BackupEntry> read;
  for (std::int32_t i = 0; i < count; ++i) {
    BackupEntry e;
    if (!ReadField(r, kBackupPathField, &e.copyPath) || !ReadField(r, kBackupPathField, &e.pathName) ||
        !ReadField(r, kBackupTitleField, &e.title))
      return false;
    e.currentLayer = r.I32();
    const std::int32_t layers = r.I32();
    // The 8 bytes beyond the flags are the guide-line and modified values, so the reads below
    // cannot run short.
    if (!r.ok() || layers < 1 || layers > kMaxDrawingLayers || e.currentLayer < 0 || e.currentLayer >= layers ||
        r.remaining() < static_cast<std::size_t>(layers) * 4 + 8)
      return false;
    for (std::int32_t k = 0; k < layers; ++k) e.layerFlags.push_back(r.I32());
    e.guideLines = r.I32();
    e.modified = r.I32();
    // Only the path name may be empty; an entry without a copy path rejects the whole index.
    if (e.copyPath.empty()) return false;
    read.push_back(std::move(e));
  }
  if (!r.ok() || r.remaining() != 0) return false;
  *entries = std::move(read);
  return true;
}

}  // namespace quillarc
