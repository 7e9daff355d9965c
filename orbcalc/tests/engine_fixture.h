// Runs texts through the engine with its keywords and built-ins installed and
// reads back the result slot or the error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine.h"

namespace orbcalc::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Instance().Init(); }
  void TearDown() override { Engine::Instance().Term(); }

  static bool Run(std::string_view text) { return Engine::Instance().RunScriptString(text, 0); }
  static const ResultSlot& Result() { return Engine::Instance().Result(); }

  // The numeric result of text (integer or real); fails the test otherwise.
  static double Number(std::string_view text) {
    bool ok = Run(text);
    EXPECT_TRUE(ok) << text << " failed with " << Engine::Instance().LastError().code << " "
                    << Engine::Instance().LastError().detail;
    const ResultSlot& r = Result();
    if (r.kind == ValueKind::kInt) return r.integer;
    EXPECT_EQ(r.kind, ValueKind::kReal) << text;
    return r.real;
  }

  // The text result of text.
  static std::string Text(std::string_view text) {
    bool ok = Run(text);
    EXPECT_TRUE(ok) << text << " failed with " << Engine::Instance().LastError().code;
    EXPECT_EQ(Result().kind, ValueKind::kString) << text;
    return Result().text;
  }

  // The error code of a text that must fail.
  static int Error(std::string_view text) {
    bool ok = Run(text);
    EXPECT_FALSE(ok) << text << " succeeded";
    return Engine::Instance().LastError().code;
  }
};

}  // namespace orbcalc::testing
