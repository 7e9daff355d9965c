// Component creation by class id. An automation object offers one dispatch interface:
// reference counted, its members called by dispatch id with arguments of a few kinds.
// Classes are served by in-process component libraries (bare file names loaded from the
// program folder and kept loaded) or by factories registered inside the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qcom {

using DispId = std::int32_t;
// An argument or a result: nothing, a 32-bit integer or a string (CP932).
using Variant = std::variant<std::monostate, std::int32_t, std::string>;

class IDispatch {
 public:
  virtual std::uint32_t AddRef() = 0;
  // Drops one reference; the object deletes itself at the last one.
  virtual std::uint32_t Release() = 0;
  // Calls member `member`; false when the object has no such member or the arguments do
  // not fit it (nothing is done then and *result stays as it was).
  virtual bool Invoke(DispId member, const std::vector<Variant>& args, Variant* result) = 0;

 protected:
  ~IDispatch() = default;
};

// What a component library exports under kClassObjectEntry: a new object of the class
// (one reference, the caller's) or null when the library does not serve the class.
using ClassObjectEntry = IDispatch* (*)(const char* classId);
inline constexpr const char* kClassObjectEntry = "QcomCreateObject";

// The library (a bare file name in the program folder) that serves classId.
void RegisterInProcServer(std::string_view classId, std::string_view libraryFile);
// A factory inside the process serves classId (it wins over a library); null removes it.
using ObjectFactory = IDispatch* (*)();
void RegisterFactory(std::string_view classId, ObjectFactory factory);

// A new object of the class with one reference for the caller; null when the class is
// not registered, its library cannot be loaded or lacks the entry, or the entry refuses
// the class. CreateError() then says which.
IDispatch* CoCreateInstance(std::string_view classId);
const std::string& CreateError();

// Holds one reference to an object and releases it when it goes.
class DispatchPtr {
 public:
  DispatchPtr() = default;
  explicit DispatchPtr(IDispatch* adopted) : object_(adopted) {}
  DispatchPtr(const DispatchPtr&) = delete;
  DispatchPtr& operator=(const DispatchPtr&) = delete;
  DispatchPtr(DispatchPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ~DispatchPtr() {
    if (object_) object_->Release();
  }
  IDispatch* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  IDispatch* object_ = nullptr;
};

}  // namespace qcom
