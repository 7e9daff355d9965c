// Files and paths. Every function takes system paths: CP932 text in which a folder
// is separated by '\' or '/'. Paths written on Windows are accepted: backslashes
// become slashes and a drive letter ("C:") is dropped, so "C:\work\a.tif" names
// /work/a.tif. The conversion to the file system's UTF-8 happens only here.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbase {

// The native (UTF-8) path of a system path.
std::filesystem::path NativePath(std::string_view systemPath);
// The system (CP932) path of a native path, with '/' separators.
std::string SystemPath(const std::filesystem::path& native);

// Position of the last folder separator ('\' or '/', never a trail byte), or npos.
std::size_t FindLastSeparator(std::string_view path);
// The folder part of a path including its final separator ("" when there is none).
std::string FolderOf(std::string_view path);
// The file name part of a path (after the last separator).
std::string FileNameOf(std::string_view path);
// Joins a folder and a name with one '/' between them.
std::string JoinPath(std::string_view folder, std::string_view name);
// The path with its extension (from the last '.' of the file name) replaced; ext starts with '.'.
std::string ReplaceExtension(std::string_view path, std::string_view ext);
// The extension of the file name including the '.', or "".
std::string ExtensionOf(std::string_view path);

bool PathExists(std::string_view path);
bool IsFile(std::string_view path);
bool IsFolder(std::string_view path);
// True when the path exists and the user may not write it.
bool IsReadOnly(std::string_view path);
std::optional<std::uint64_t> FileSize(std::string_view path);
// Last modification time, seconds since the epoch.
std::optional<std::time_t> ModifiedTime(std::string_view path);

// Creates one folder; true when it was created or already is a folder.
bool CreateFolder(std::string_view path);
// Creates a folder and all its missing parents; true when the folder exists afterwards.
bool CreateFolderTree(std::string_view path);
// Removes a file (never a folder); false when it could not be removed.
bool RemoveFile(std::string_view path);
// Removes an empty folder.
bool RemoveFolder(std::string_view path);
// Copies a file; with overwrite false an existing target makes the copy fail.
// The copy is written through a temporary file, so a failure leaves the target as it was.
bool CopyFile(std::string_view from, std::string_view to, bool overwrite);
// Renames a file; with replace false an existing target makes it fail.
bool RenameFile(std::string_view from, std::string_view to, bool replace);
// Names of the entries of a folder ("." and ".." excluded), in no particular order.
std::vector<std::string> ListFolder(std::string_view folder);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(std::string_view path);
// Reads n bytes at offset of an open file descriptor without moving its position (other
// threads may read the same file meanwhile); false when they cannot all be read.
bool ReadFileAt(int fd, std::uint64_t offset, void* out, std::size_t n);

// Safe replace: the content goes to a new temporary file in the target's folder,
// is flushed to disk and then renamed over the target, and the folder is flushed so
// that the new name survives a power loss. The target is never deleted first; any
// failure removes the temporary file and leaves the target untouched. A target that is
// a symbolic link has the file it points to replaced; the link stays. Temporaries are
// named ".~<start of the target's name>.<8 hex digits>.tmp" and locked by their writer;
// one left by a writer killed mid-write is removed by the next replace of the target.
bool WriteFileSafely(std::string_view path, std::string_view content);

// Renames a finished temporary file (one of CreateTempFile, private to its maker) over
// target, giving it first what a replace keeps: the mode and group of the file target
// leads to (a symbolic link is followed and stays), or, for a new target, mode 0666 less
// the process's creation mask. modeFrom, when given, names the file whose mode and group
// are taken instead (a target moved aside for the replace). False when the rename fails;
// the temporary then stays where it is, for the caller to remove.
bool ReplaceWithTemporary(std::string_view temp, std::string_view target, std::string_view modeFrom = {});

// Removes from folder the temporaries of replaces (SafeFileWriter) of targets whose names
// start with namePrefix that their writers left when they were killed: a live writer holds
// the lock on its temporary, so only abandoned ones go. Returns how many went.
int RemoveAbandonedReplaceTemps(std::string_view folder, std::string_view namePrefix);

// The same for content written piece by piece: open, write, then Commit.
// Destroying an uncommitted writer removes its temporary file.
class SafeFileWriter {
 public:
  explicit SafeFileWriter(std::string_view target);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  bool ok() const { return fd_ >= 0 && !failed_; }
  bool Write(const void* data, std::size_t n);
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  // Flushes, closes and renames over the target; false (target untouched) on any failure.
  bool Commit();
  // The temporary file's native path (for callers that must hand it to a library).
  const std::filesystem::path& TempPath() const { return temp_; }

 private:
  void Discard();
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// An exclusive lock for changing a file by reading, editing and replacing it, held
// from construction to destruction: writers that each hold it across the whole change
// never lose one another's edits. It is a flock on the companion file ".<name>.lock"
// beside the file the path leads to. The holder removes that file before it lets go, and
// a waiter that then holds the lock of a removed file starts again on the file at the
// path, so no lock file is left behind and two writers never hold different files.
// Readers need no lock: a replace is atomic.
class FileEditLock {
 public:
  explicit FileEditLock(std::string_view path);
  ~FileEditLock();
  FileEditLock(const FileEditLock&) = delete;
  FileEditLock& operator=(const FileEditLock&) = delete;
  // False when the lock file could not be opened or locked.
  bool locked() const { return fd_ >= 0; }

 private:
  std::filesystem::path lock_;
  int fd_ = -1;
};

}  // namespace qbase
