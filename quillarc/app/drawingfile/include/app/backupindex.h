// The backup index "Backup.dat": per backed-up document the copy's path, the document's
// path name and title, its current layer, its layers' flags, its guide-line display
// switch and its modified state. Little-endian: the signature "QL_BACKUP_FILE_V40", the
// entry count, then each entry as copy path (260 bytes), path name (260), title (256),
// current layer, layer count L, L flags, guide-line flag and modified flag (int32 each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillarc {

inline constexpr const char* kBackupSignature = "QL_BACKUP_FILE_V40";
inline constexpr std::size_t kBackupPathField = 260;
inline constexpr std::size_t kBackupTitleField = 256;

struct BackupEntry {
  std::string copyPath;
  std::string pathName;  // empty for a document never saved
  std::string title;
  std::int32_t currentLayer = 0;
  std::vector<std::int32_t> layerFlags;
  std::int32_t guideLines = 0;
  std::int32_t modified = 0;
};

// Whether a path fits its 260-byte field with the terminating zero.
inline bool FitsBackupField(const std::string& path) { return path.size() < kBackupPathField; }
// The title cut to 255 bytes at a character boundary.
std::string BackupTitle(const std::string& title);

// Writes the index through a temporary file; false (the old index kept) on failure.
bool WriteBackupIndex(const std::vector<BackupEntry>& entries, const std::string& path);
// Reads the index; false, with nothing read, when the file cannot be read or any field
// is out of its range (signature, count against the file's size, a field without its
// zero, a layer count outside 1..64, a current layer outside the layers, trailing bytes).
bool ReadBackupIndex(const std::string& path, std::vector<BackupEntry>* entries);

}  // namespace quillarc
