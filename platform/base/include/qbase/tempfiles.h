// Temporary files. Every file is created exclusively (O_EXCL, mode 0600), so a name
// handed out is one this process owns; no name is ever handed out that another
// process could take first.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qbase {

// The per-user temporary folder (mode 0700; see RuntimeFolder), ending with '/'.
std::string TempFolder();
// Points TempFolder() at folder (ending with '/') for the rest of the process, so that every
// temporary of a program run goes into a folder of that run's own; empty goes back to the
// per-user folder. Set it before any other thread asks for the folder.
void SetTempFolder(std::string folder);

// GetTempFileName: creates a new empty file named prefix (its first three bytes at
// a character boundary) + four hexadecimal digits + ".tmp" in folder (TempFolder()
// when empty) and returns its path; "" when no file could be created.
std::string GetTempFileName(std::string_view folder, std::string_view prefix);

// Creates a new empty file prefix + unique part + suffix in folder; "" on failure.
std::string CreateTempFile(std::string_view folder, std::string_view prefix, std::string_view suffix);

// Removes what CreateTempFile(folder, prefix, suffix) handed out to a process that was killed
// before it could rename or remove the file: regular files of this user named exactly prefix
// + eight lowercase hexadecimal digits + suffix, unchanged for longer than minAge (a live
// writer keeps changing its file). Every other file is left alone. Returns how many went.
// How long a temporary of a live writer may stay unchanged at most: older ones are stale.
inline constexpr std::chrono::seconds kStaleTempAge = std::chrono::hours(1);
int RemoveStaleTempFiles(std::string_view folder, std::string_view prefix, std::string_view suffix,
                         std::chrono::seconds minAge);

// A path of at most `longest` bytes for a library that keeps paths in a record of fixed
// size: the path itself when it fits, else a symbolic link of a short name (prefix + unique
// part + suffix) in TempFolder() that leads to the file (made absolute), removed again with
// this object. path() is empty when the path does not fit and no link could be made.
class ShortPath {
 public:
  ShortPath(std::string_view path, std::size_t longest, std::string_view prefix, std::string_view suffix);
  ~ShortPath();
  ShortPath(const ShortPath&) = delete;
  ShortPath& operator=(const ShortPath&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_, link_;
};

}  // namespace qbase
