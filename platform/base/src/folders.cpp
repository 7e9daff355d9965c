/*
 * Works out the folders the program uses for its own files, settings and short-lived state. A set
 * QUILLARCH_HOME puts them all under one root, except the executable's own folder; without it the
 * XDG variables, HOME and the place of the executable decide. Results end in a slash, so callers
 * append names directly, and only the runtime folder can come back empty, when it fails its
 * ownership checks.
 */
#include "qbase/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "qbase/files.h"

namespace fs = std::filesystem;

namespace qbase {

namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as unset, so an empty HOME or XDG value falls through
  // to the next choice.
  return v && *v ? v : nullptr;
}

std::string Home() {
  if (const char* h = Env("QUILLARCH_HOME")) return WithSlash(SystemPath(h));
  return {};
}

std::string XdgFolder(const char* var, const char* fallback) {
  if (const char* v = Env(var)) return WithSlash(SystemPath(v)) + "Quillarch/";
  const char* home = Env("HOME");
  return WithSlash(SystemPath(home ? home : "/")) + fallback + "Quillarch/";
}

// Moves what an older build kept in the data folder into the settings folder: every
// entry whose name is free there, then the old folder once it is empty. Entries that
// clash stay where they are; nothing is overwritten.
void MoveOldDataFolder(const std::string& from, const std::string& to) {
  const fs::path old = NativePath(from), now = NativePath(to);
  std::error_code ec;
  // symlink_status does not follow links, so a link in place of the old folder is left alone. The
  // equivalent test stops the move when both paths lead to the same folder.
  if (!fs::is_directory(fs::symlink_status(old, ec)) || fs::equivalent(old, now, ec)) return;
  fs::create_directories(now, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(old, ec)) {
    const fs::path target = now / entry.path().filename();
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(entry.path(), target, ec);
    // rename cannot cross file systems, so the entry is copied instead, and its source is removed
    // only after the whole copy succeeded.
    if (ec == std::errc::cross_device_link) {
      fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      if (!ec) fs::remove_all(entry.path(), ec);
    }
  }
  fs::remove(old, ec);  // only when it is empty
}

}  // namespace

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return WithSlash(SystemPath(exe.parent_path()));
}

std::string ProgramFolder() {
  std::string h = Home();
  if (!h.empty()) return h + "program/";
  std::string exe = ExecutableFolder();
  for (const char* rel : {"../share/quillarch/", "../resources/", "resources/"}) {
    // With the executable in /opt/q/bin/, the first candidate becomes /opt/q/share/quillarch/ once
    // the ".." is resolved.
    if (IsFolder(exe + rel)) return SystemPath(NativePath(exe + rel).lexically_normal());
  }
  return exe;
}

std::string UserDataFolder() {
  std::string h = Home();
  if (!h.empty()) return h + "data/";
  const std::string settings = ConfigFolder();
  MoveOldDataFolder(XdgFolder("XDG_DATA_HOME", ".local/share/"), settings);
  return settings;
}

std::string ConfigFolder() {
  std::string h = Home();
  return h.empty() ? XdgFolder("XDG_CONFIG_HOME", ".config/") : h + "config/";
}

std::string WindowsFolder() { return ProgramFolder() + "defaults/"; }

std::string RuntimeFolder() {
  std::string folder;
  if (std::string h = Home(); !h.empty()) {
    folder = h + "runtime";
  } else if (const char* r = Env("XDG_RUNTIME_DIR")) {
    folder = WithSlash(SystemPath(r)) + "quillarch";
  } else {
    folder = "/tmp/quillarch-" + std::to_string(::getuid());
  }
  // The folder has no trailing slash yet: with one, lstat would follow a symbolic link and check
  // its target instead of the link.
  fs::path n = NativePath(folder);
  CreateFolderTree(folder);
  // The folder must be ours and private; a folder another user planted is refused.
  struct stat st;
  if (::lstat(n.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  // Mode 0755 leaves 055 under the mask, so group and others still have access and the folder is
  // narrowed to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(n.c_str(), 0700) != 0) return {};
  return folder + "/";
}

}  // namespace qbase
