/*
 * Keeps a registry in INI files: each root has its own file, a key is a section named by its path,
 * and a value is an entry whose text starts with a type tag. Key paths pass through NormaliseKey
 * before Open, Create and DeleteTree compare them, ignoring case. The typed getters and setters go
 * through Raw and SetRaw, which work on the file each time, so a change made through one RegKey
 * shows in the next query of another.
 */
#include "qbase/registry.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/profile.h"

namespace qbase {

namespace {

// Indexed by the numeric value of RegRoot in both directions, so the order must match that
// enumeration; the names also form the file names.
constexpr const char* kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"};
constexpr std::string_view kDefaultName = "@";
constexpr std::string_view kStringTag = "sz:";
constexpr std::string_view kDwordTag = "dword:";

// Key paths are kept with single backslashes and without separators at either end.
std::string NormaliseKey(std::string_view path) {
  std::string out;
  // A separator is written only when another character follows it, so runs collapse and the ends
  // are trimmed: "/Software//App/" becomes "Software\App".
  bool pendingSep = false;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    std::size_t n = CharLength(path, i);
    // The length test matters because the second byte of a double-byte character can equal the
    // backslash.
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      pendingSep = !out.empty();
      continue;
    }
    if (pendingSep) out.push_back('\\');
    pendingSep = false;
    out.append(path.substr(i, n));
  }
  return out;
}

// The unnamed default value is stored under "@"; ValueNames turns it back into an empty name.
std::string ValueKey(std::string_view name) { return name.empty() ? std::string(kDefaultName) : std::string(name); }

// True for strict descendants only. The size test guards the index, and the separator test keeps
// "App2" from counting as a child of "App".
bool IsUnder(std::string_view section, std::string_view key) {
  return section.size() > key.size() && section[key.size()] == '\\' && EqualNoCase(section.substr(0, key.size()), key);
}

}  // namespace

std::optional<RegRoot> RegRootFromName(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    if (EqualNoCase(name, kRootNames[i])) return static_cast<RegRoot>(i);
  }
  return std::nullopt;
}

std::string RegRootFile(RegRoot root) {
  return ConfigFolder() + "registry/" + kRootNames[static_cast<int>(root)] + ".ini";
}

std::optional<RegKey> RegKey::Open(RegRoot root, std::string_view path) {
  std::string key = NormaliseKey(path);
  IniDocument doc = IniDocument::Load(RegRootFile(root));
  // A key also exists when only a deeper section does: with "A\B" alone in the file, opening "A"
  // succeeds.
  for (const std::string& s : doc.Sections()) {
    if (EqualNoCase(s, key) || IsUnder(s, key)) return RegKey(root, key);
  }
  return std::nullopt;
}

std::optional<RegKey> RegKey::Create(RegRoot root, std::string_view path) {
  std::string key = NormaliseKey(path);
  // An existing key is returned as it is, without touching the file.
  if (std::optional<RegKey> k = Open(root, key)) return k;
  std::string file = RegRootFile(root);
  CreateFolderTree(FolderOf(file));
  // An empty section marks the key as existing.
  bool made = EditIniFile(file, [&](IniDocument& doc) { return doc.AddSection(key) != std::string::npos; });
  if (!made) return std::nullopt;
  return RegKey(root, key);
}

// Without a file yet, the answer depends on the folder, which is created here as a side effect.
bool RegKey::CanWrite(RegRoot root) {
  std::string file = RegRootFile(root);
  if (IsFile(file)) return !IsReadOnly(file);
  std::string folder = FolderOf(file);
  CreateFolderTree(folder);
  return IsFolder(folder) && !IsReadOnly(folder);
}

bool RegKey::DeleteTree(RegRoot root, std::string_view path) {
  std::string key = NormaliseKey(path);
  return EditIniFile(RegRootFile(root), [&](IniDocument& doc) {
    return doc.DeleteSectionsIf([&](std::string_view s) { return EqualNoCase(s, key) || IsUnder(s, key); }) > 0;
  });
}

std::optional<std::string> RegKey::Raw(std::string_view name) const {
  return IniDocument::Load(RegRootFile(root_)).Get(path_, ValueKey(name));
}

bool RegKey::SetRaw(std::string_view name, const std::string& raw) {
  std::string file = RegRootFile(root_);
  CreateFolderTree(FolderOf(file));
  return EditIniFile(file, [&](IniDocument& doc) { return doc.Set(path_, ValueKey(name), raw); });
}

std::optional<std::string> RegKey::QueryString(std::string_view name) const {
  std::optional<std::string> raw = Raw(name);
  // A value of another type gives the same empty result as a missing one; text shorter than the
  // tag simply compares unequal.
  if (!raw || raw->compare(0, kStringTag.size(), kStringTag) != 0) return std::nullopt;
  return raw->substr(kStringTag.size());
}

std::optional<std::uint32_t> RegKey::QueryDword(std::string_view name) const {
  std::optional<std::string> raw = Raw(name);
  if (!raw || raw->compare(0, kDwordTag.size(), kDwordTag) != 0) return std::nullopt;
  char* end = nullptr;
  const char* digits = raw->c_str() + kDwordTag.size();
  unsigned long v = std::strtoul(digits, &end, 16);
  // Rejects a tag with no digits and any text left after the number; "dword:0000001f" gives 31.
  if (end == digits || *end != '\0') return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

bool RegKey::SetString(std::string_view name, std::string_view value) {
  return SetRaw(name, std::string(kStringTag) + std::string(value));
}

bool RegKey::SetDword(std::string_view name, std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", value);
  return SetRaw(name, std::string(kDwordTag) + buf);
}

bool RegKey::DeleteValue(std::string_view name) {
  return EditIniFile(RegRootFile(root_), [&](IniDocument& doc) {
    // Looks first, so that the edit reports false for a value that is not there.
    if (!doc.Get(path_, ValueKey(name))) return false;
    doc.DeleteKey(path_, ValueKey(name));
    return true;
  });
}

std::vector<std::string> RegKey::ValueNames() const {
  std::vector<std::string> names = IniDocument::Load(RegRootFile(root_)).Keys(path_);
  for (std::string& n : names) {
    if (n == kDefaultName) n.clear();
  }
  return names;
}

std::vector<std::string> RegKey::SubKeys() const {
  std::vector<std::string> subs;
  std::unordered_set<std::string> seen;
  for (const std::string& s : IniDocument::Load(RegRootFile(root_)).Sections()) {
    if (!IsUnder(s, path_)) continue;
    std::string rest = s.substr(path_.size() + 1);
    // Keeps the first component below this key: for path "A", section "A\B\C" yields "B", even
    // when "A\B" has no section.
    std::string child = rest.substr(0, std::min(rest.size(), FindCharDbcs(rest, '\\')));
    // Children differing only in ASCII case are listed once, in the spelling met first.
    if (seen.insert(ToUpperAscii(child)).second) subs.push_back(child);
  }
  return subs;
}

}  // namespace qbase
