// The class IQLTiff: one object per call, its dispatch interface _IQLTiff with LoadTiff
// and SaveTiff, and the library's class entry.
#include <QApplication>
#include <atomic>
#include <cstring>

#include "pageselect.h"
#include "tiffhold/qltiff.h"

namespace tiffhold {
namespace {

// Runs one window over the call's state and gives the result it leaves.
int RunWindow(PageSelectForm::Kind kind, const std::string& imageFile, const std::string& saveFile) {
  // The windows need the caller's toolkit application; a program without one gets 0.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  CallState state{imageFile, saveFile, 0};
  PageSelectForm form(kind, &state, QApplication::activeWindow());
  // The load window ends the call when ImageFile cannot be opened; the save window stays
  // for the user to cancel.
  if (form.LoadImageFile() || kind == PageSelectForm::Kind::kSave) form.exec();
  return state.result == 1 ? 1 : 0;
}

class QLTiff final : public qcom::IDispatch {
 public:
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  bool Invoke(qcom::DispId member, const std::vector<qcom::Variant>& args, qcom::Variant* result) override {
    if (member != kDispLoadTiff && member != kDispSaveTiff) return false;
    if (args.size() != 2 || !std::holds_alternative<std::string>(args[0]) ||
        !std::holds_alternative<std::string>(args[1])) {
      return false;
    }
    const auto kind = member == kDispLoadTiff ? PageSelectForm::Kind::kLoad : PageSelectForm::Kind::kSave;
    *result =
        static_cast<std::int32_t>(RunWindow(kind, std::get<std::string>(args[0]), std::get<std::string>(args[1])));
    return true;
  }

 private:
  std::atomic<std::uint32_t> refs_{1};
};

}  // namespace
}  // namespace tiffhold

extern "C" __attribute__((visibility("default"))) qcom::IDispatch* QcomCreateObject(const char* classId) {
  if (!classId || std::strcmp(classId, tiffhold::kClassId) != 0) return nullptr;
  return new tiffhold::QLTiff;
}
