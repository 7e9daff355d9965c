/*
 * Creates objects by class id from one registry shared by the whole process. CoCreateInstance asks
 * a factory first; failing that, it looks up the class's library, loads it on first use and calls
 * its exported entry. The registry's lock guards the maps, while the error text is kept per
 * thread, so CreateError() has to be called on the thread that tried the creation.
 */
#include "qcom/component.h"

#include <map>
#include <optional>
#include <mutex>

#include "qbase/dynlib.h"

namespace qcom {
namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>> libraries;  // class id -> library file
  std::map<std::string, ObjectFactory, std::less<>> factories;
  // Libraries stay loaded until the process ends, as objects of theirs may outlive a call.
  std::map<std::string, qbase::DynamicLibrary, std::less<>> loaded;
};

// Never deleted, so it can still be used while other static objects are destroyed at exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

thread_local std::string lastError;

}  // namespace

void RegisterInProcServer(std::string_view classId, std::string_view libraryFile) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.libraries[std::string(classId)] = std::string(libraryFile);
}

void RegisterFactory(std::string_view classId, ObjectFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  if (factory)
    r.factories[std::string(classId)] = factory;
  else
    r.factories.erase(std::string(classId));
}

IDispatch* CoCreateInstance(std::string_view classId) {
  Registry& r = TheRegistry();
  ClassObjectEntry entry = nullptr;
  {
    std::lock_guard guard(r.lock);
    if (auto f = r.factories.find(classId); f != r.factories.end()) {
      IDispatch* object = f->second();
      lastError = object ? "" : "the factory refused the class";
      return object;
    }
    auto lib = r.libraries.find(classId);
    if (lib == r.libraries.end()) {
      lastError = "class not registered: " + std::string(classId);
      return nullptr;
    }
    // Keyed by file, not class: classes of one library share a single load. A failed load is not
    // remembered and is tried again next time.
    auto held = r.loaded.find(lib->second);
    if (held == r.loaded.end()) {
      std::optional<qbase::DynamicLibrary> library = qbase::DynamicLibrary::Load(lib->second);
      if (!library) {
        lastError = lib->second + ": " + qbase::DynamicLibrary::Error();
        return nullptr;
      }
      held = r.loaded.emplace(lib->second, std::move(*library)).first;
    }
    entry = held->second.Function<ClassObjectEntry>(kClassObjectEntry);
    if (!entry) {
      lastError = lib->second + ": no " + kClassObjectEntry;
      return nullptr;
    }
  }
  // Called after the lock is released, so the entry may itself create or register classes. The
  // copy supplies the terminating null that a string_view lacks.
  IDispatch* object = entry(std::string(classId).c_str());
  lastError = object ? "" : "the library does not serve the class";
  return object;
}

const std::string& CreateError() { return lastError; }

}  // namespace qcom
