// Dynamic loading of the system's own components. Only a bare file name is accepted,
// and it is loaded from the folder of the running program, never from a search path
// or a folder a setting names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbase {

class DynamicLibrary {
 public:
  // Loads fileName from the program's own folder; nullopt (with Error() set) on failure
  // or when fileName holds a folder separator.
  static std::optional<DynamicLibrary> Load(std::string_view fileName);

  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

  // The reason of the last failed Load on this thread.
  static const std::string& Error();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace qbase
