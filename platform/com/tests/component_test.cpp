/*
 * Creates objects by class name with CoCreateInstance, after a factory or a library was registered
 * under that name. One test follows a counted object from its factory through calls by member
 * number to its last release; the other asks for classes that cannot be created and reads the
 * reason from CreateError. The global live shows whether references balance: constructing an
 * object raises it, the last Release lowers it.
 */
#include "qcom/component.h"

#include <gtest/gtest.h>

namespace qcom {
namespace {

// A counter object: member 1 adds its integer argument to the count and returns it.
int live = 0;
class Counter final : public IDispatch {
 public:
  Counter() { ++live; }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    const std::uint32_t left = --refs_;
    if (left == 0) {
      --live;
      delete this;
    }
    return left;
  }
  bool Invoke(DispId member, const std::vector<Variant>& args, Variant* result) override {
    // The kind is tested before std::get, which would throw on another one. A refused call leaves
    // both the count and *result as they were.
    if (member != 1 || args.size() != 1 || !std::holds_alternative<std::int32_t>(args[0])) return false;
    count_ += std::get<std::int32_t>(args[0]);
    *result = count_;
    return true;
  }

 private:
  // Starts at 1 for whoever creates the object, so a single Release without an AddRef destroys it.
  std::uint32_t refs_ = 1;
  std::int32_t count_ = 0;
};

IDispatch* MakeCounter() { return new Counter; }

TEST(Components, FactoryObjectsAreCalledByDispatchIdAndFreedAtTheLastRelease) {
  RegisterFactory("{counter}", &MakeCounter);
  {
    DispatchPtr object(CoCreateInstance("{counter}"));
    ASSERT_TRUE(object) << CreateError();
    EXPECT_EQ(live, 1);
    Variant result;
    EXPECT_TRUE(object->Invoke(1, {std::int32_t{5}}, &result));
    EXPECT_TRUE(object->Invoke(1, {std::int32_t{2}}, &result));
    EXPECT_EQ(std::get<std::int32_t>(result), 7);
    // A member it lacks or an argument of another kind does nothing.
    EXPECT_FALSE(object->Invoke(2, {std::int32_t{1}}, &result));
    EXPECT_FALSE(object->Invoke(1, {std::string("x")}, &result));
    EXPECT_EQ(std::get<std::int32_t>(result), 7);
  }
  EXPECT_EQ(live, 0);
  // A null factory takes the class out again: the creation that follows gives null.
  RegisterFactory("{counter}", nullptr);
  EXPECT_EQ(CoCreateInstance("{counter}"), nullptr);
}

TEST(Components, UnknownClassesAndMissingLibrariesCreateNothingAndSayWhy) {
  EXPECT_EQ(CoCreateInstance("{nobody}"), nullptr);
  EXPECT_NE(CreateError().find("not registered"), std::string::npos);
  RegisterInProcServer("{absent}", "libnosuchcomponent.so");
  EXPECT_EQ(CoCreateInstance("{absent}"), nullptr);
  EXPECT_NE(CreateError().find("libnosuchcomponent.so"), std::string::npos);
  // Only bare names in the program folder are loaded.
  RegisterInProcServer("{elsewhere}", "/usr/lib/libm.so.6");
  EXPECT_EQ(CoCreateInstance("{elsewhere}"), nullptr);
}

}  // namespace
}  // namespace qcom
