// The registry stand-in. Each root key is a profile file of its own in the
// configuration folder's registry/ sub-folder; a key is a section named by its path
// ("Software\Tavin\Quillarch\Survey"), a value a line of it. Value names compare
// without regard to ASCII case; the empty name is the key's default value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbase {

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };

// The names the system uses for the roots: "HKEY_LOCAL_MACHINE", ... ; nullopt otherwise.
std::optional<RegRoot> RegRootFromName(std::string_view name);
// The profile file that holds a root.
std::string RegRootFile(RegRoot root);

class RegKey {
 public:
  // Opens an existing key (a key exists when it or one of its sub-keys holds a value
  // or was created); nullopt when missing.
  static std::optional<RegKey> Open(RegRoot root, std::string_view path);
  // Opens a key, creating it when missing; nullopt when its file cannot be written.
  static std::optional<RegKey> Create(RegRoot root, std::string_view path);
  // True when the key's file may be written ("may I write this key").
  static bool CanWrite(RegRoot root);
  // Deletes a key with all its sub-keys and values.
  static bool DeleteTree(RegRoot root, std::string_view path);

  std::optional<std::string> QueryString(std::string_view name) const;
  std::optional<std::uint32_t> QueryDword(std::string_view name) const;
  bool SetString(std::string_view name, std::string_view value);
  bool SetDword(std::string_view name, std::uint32_t value);
  bool DeleteValue(std::string_view name);
  std::vector<std::string> ValueNames() const;
  // Names of the direct sub-keys, in file order.
  std::vector<std::string> SubKeys() const;

  RegRoot root() const { return root_; }
  const std::string& path() const { return path_; }

 private:
  RegKey(RegRoot root, std::string path) : root_(root), path_(std::move(path)) {}
  std::optional<std::string> Raw(std::string_view name) const;
  bool SetRaw(std::string_view name, const std::string& raw);

  RegRoot root_;
  std::string path_;
};

}  // namespace qbase
