/*
 * Loads shared libraries from the executable's folder; each object owns its handle and closes it
 * when destroyed or assigned over.
 */
#include "qbase/dynlib.h"

#include <dlfcn.h>

#include "qbase/files.h"
#include "qbase/folders.h"

namespace qbase {

namespace {
// Kept per thread and not cleared by a successful Load, so it means something only right after a
// failed one.
thread_local std::string lastError;
}

std::optional<DynamicLibrary> DynamicLibrary::Load(std::string_view fileName) {
  if (fileName.empty() || FindLastSeparator(fileName) != std::string_view::npos) {
    lastError = "not a bare library file name";
    return std::nullopt;
  }
  std::string path = NativePath(ExecutableFolder() + std::string(fileName)).string();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    lastError = e ? e : "cannot load library";
    return std::nullopt;
  }
  return DynamicLibrary(h);
}

// Emptying the source keeps the handle from being closed twice.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::dlclose(handle_);
}

// A failed lookup gives null and leaves lastError unchanged.
void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

const std::string& DynamicLibrary::Error() { return lastError; }

}  // namespace qbase
