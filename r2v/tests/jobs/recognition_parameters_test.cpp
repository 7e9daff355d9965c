/*
 * Checks the default recognition, upload, environment and CAD/MAP parameter records, and the
 * stores that turn lengths in 'I', 'M' or 'P' units into whole pixels. A test writes units and
 * values to a store; the getters convert the lengths at the given resolution and keep the result
 * until the computed flag is cleared, so the order is set, clear, get. Fatal errors show up either
 * as a thrown VrFatalError or, with ReturningHandler installed, as a recorded message followed by
 * a fallback value.
 */
#include "jobs/recognition_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobs/cad_parameters.h"
#include "jobs/map_parameters.h"
#include "rastkit/kitalloc.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> messages;
// Because it returns instead of throwing, the code that met the error goes on to its fallback, and
// the collected texts show which errors came and in what order.
void ReturningHandler(int, const char* text, const void*, std::int32_t) { messages.push_back(text); }

class Params : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    messages.clear();
  }
};

TEST_F(Params, CadAndMapDefaults) {
  vrRecogParam* cad = vrCreateVrRecogParam(1);
  vrRecogParam* map = vrCreateVrRecogParam(2);
  vrRecogParam* other = vrCreateVrRecogParam(257);  // compared as a byte: 1, CAD
  EXPECT_EQ(cad->Type, 1);
  EXPECT_EQ(cad->Resolution, 400);
  EXPECT_EQ(cad->NoiseMax, 4);
  EXPECT_EQ(cad->MaxLineWidth, 32);
  // Eight widths closed by -1. They match steps of 5 held at MaxLineWidth, so 35 and 40 both
  // become 32; the MAP row matches steps of 3 held at 20.
  const std::int16_t cad_widths[9] = {5, 10, 15, 20, 25, 30, 32, 32, -1};
  EXPECT_EQ(std::memcmp(cad->LineWidths, cad_widths, sizeof cad_widths), 0);
  EXPECT_EQ(cad->TextMax, 32);
  EXPECT_EQ(cad->TextOption, 2);
  EXPECT_EQ(cad->Smoothing, 0);
  EXPECT_EQ(cad->DesegVec + cad->DesegArc + cad->BlobJunctions, 3);
  EXPECT_EQ(other->Type, 1);

  EXPECT_EQ(map->Type, 2);
  EXPECT_EQ(map->NoiseMax, 2);
  EXPECT_EQ(map->MaxLineWidth, 20);
  EXPECT_EQ(map->Smoothing, 2);
  EXPECT_EQ(map->DesegVec + map->DesegArc + map->BlobJunctions, 0);
  const std::int16_t map_widths[9] = {3, 6, 9, 12, 15, 18, 20, 20, -1};
  EXPECT_EQ(std::memcmp(map->LineWidths, map_widths, sizeof map_widths), 0);
  const std::int16_t mine[9] = {2, 4, 6, 8, 10, 12, 14, 16, -1};
  vrSetLineWidths(map, mine);
  EXPECT_EQ(std::memcmp(map->LineWidths, mine, sizeof mine), 0);
  for (vrRecogParam* p : {cad, map, other}) vrFreeVrRecogParam(p);
}

TEST_F(Params, LengthsConvertToWholePixelsAtTheResolution) {
  struct Case {
    char unit;
    double value;
    double dpi;
    int pixels;
  };
  // An 'I' length is value * dpi and an 'M' length value / 25.4 * dpi, so 0.3 at 400 is 4.72 and
  // gives 5. 'P' values are already pixels. Rounding is to the nearest pixel with halves away from
  // zero: 2.5 gives 3 and -2.5 gives -3.
  const Case cases[] = {
      {'I', 0.05, 200, 10}, {'I', 0.05, 300, 15}, {'I', 0.05, 400, 20}, {'I', -0.01, 400, -4},
      {'M', 0.5, 200, 4},   {'M', 0.5, 300, 6},   {'M', 0.5, 400, 8},   {'M', 0.3, 400, 5},
      {'P', 2.5, 300, 3},   {'P', -2.5, 300, -3}, {'P', 0.49, 200, 0},
  };
  for (const Case& c : cases) {
    set_mapparam_units(c.unit);
    set_mapparam_val(7, c.value);
    // The cases reuse id 7, so without the clear the later ones would get the pixels of the first.
    clear_mapparam_computed();
    EXPECT_EQ(get_mapparam(7, c.dpi), c.pixels) << c.unit << " " << c.value << " at " << c.dpi;
  }
}

TEST_F(Params, MapStoreKeepsIntegersSwitchesAndWidths) {
  set_mapparam_units('M');
  set_mapparam_val(2, 2.9);  // integers are truncated
  set_mapparam_val(6, -1.7);
  set_mapparam_val(5, 1.27);
  set_mapparam_bol(3, 1);
  const double widths[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  set_mapparam_widths(widths);
  EXPECT_EQ(get_mapparam(2, 400), 2);
  EXPECT_EQ(get_mapparam(6, 400), -1);
  // An integer id shows its new value at the next read without a clear, unlike a converted length.
  set_mapparam_val(2, 1e20);  // beyond the 32-bit store: clamped
  EXPECT_EQ(get_mapparam(2, 400), INT32_MAX);
  set_mapparam_val(2, -1e20);
  EXPECT_EQ(get_mapparam(2, 400), INT32_MIN);
  set_mapparam_val(2, 2.9);
  EXPECT_EQ(get_mapparam(5, 400), 20);
  EXPECT_EQ(get_mapparam_bol(3, 400), 1);
  EXPECT_EQ(get_mapparam_bol(4, 400), 0);
  const std::int32_t* px = get_mapparam_widths(0, 400);
  const std::int32_t expected[8] = {2, 3, 5, 6, 8, 9, 11, 13};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i], expected[i]) << i;
}

TEST_F(Params, EachMapJobConvertsAtItsOwnResolution) {
  // What a MAP job does at its start: store its values and clear the computed flag.
  auto run_job = [](double dpi) {
    set_mapparam_units('I');
    set_mapparam_val(7, 0.05);
    clear_mapparam_computed();
    return get_mapparam(7, dpi);
  };
  EXPECT_EQ(run_job(200), 10);
  EXPECT_EQ(run_job(400), 20);
  // Without the clear, the values of the last computation stay.
  set_mapparam_val(7, 0.5);
  // Neither the new value nor the new resolution counts: 0.5 at 300 would be 150, but the 20
  // converted at 400 is returned.
  EXPECT_EQ(get_mapparam(7, 300), 20);
}

TEST_F(Params, IllegalIdsAreFatalToAJob) {
  EXPECT_THROW(set_mapparam_val(8, 1.0), VrFatalError);
  EXPECT_EQ(VrContext().job_error_code, ERR_OTHER);
  // Where the fatal handler returns, the getters give their fallbacks (1 or 0).
  Err_Set_fatal_handler(ReturningHandler);
  // Both stores get a known unit, so that no "invalid Units" text can join the exact list below.
  set_mapparam_units('P');
  VrContext().cad_params.lengths.units = 'P';
  set_mapparam_bol(1, 5);
  EXPECT_EQ(get_mapparam(8, 400), 1);
  EXPECT_EQ(get_mapparam_bol(6, 400), 0);
  get_mapparam_widths(1, 400);
  EXPECT_EQ(get_param(8, 400), 1);
  EXPECT_EQ(get_param_int(7, 400), 0);
  // One text per bad call, in call order. get_mapparam_bol and get_mapparam_widths report the same
  // text, so it does not tell them apart.
  EXPECT_EQ(messages,
            (std::vector<std::string>{"set_mapparam_bol() - illegal param id", "get_mapparam() - illegal param id",
                                      "get_mapparam - invalid param id", "get_mapparam - invalid param id",
                                      "get_param() - illegal param id", "get_param - invalid param id"}));
}

TEST_F(Params, UnknownUnitsAreFatalOrGiveOnePixel) {
  set_mapparam_units('X');
  EXPECT_THROW(get_mapparam(0, 400), VrFatalError);
  Err_Set_fatal_handler(ReturningHandler);
  // Makes the next read convert again, whatever state the throwing call left behind.
  clear_mapparam_computed();
  EXPECT_EQ(get_mapparam(0, 400), 1);
  EXPECT_EQ(get_mapparam_widths(0, 400)[7], 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "get_param - invalid Units");
}

TEST_F(Params, CadStoreReadsLengthsIntegersAndWidths) {
  CadParamStore& store = VrContext().cad_params;
  store.lengths.units = 'I';
  store.lengths.length[6] = 0.08;
  store.lengths.widths[0] = 0.012;
  store.integer5 = 2;
  store.integers[1] = 1;
  // 0.08 * 400 is 32, and the width 0.012 * 400 is 4.8, which rounds to 5. After the clear the
  // same 0.08 gives 16 at 200.
  EXPECT_EQ(get_param(6, 400), 32);
  EXPECT_EQ(get_param(5, 400), 2);
  EXPECT_EQ(get_param_int(1, 400), 1);
  EXPECT_EQ(get_param_widths(0, 400)[0], 5);
  clear_param_computed();
  EXPECT_EQ(get_param(6, 200), 16);
}

TEST_F(Params, DefaultParameterRecordsAndEnvironments) {
  vrUploadParam* upload = vCreateVrUploadParam();
  EXPECT_EQ(upload->Type, 1);
  const std::int32_t switches[6] = {0, 1, 1, 0, 1, 1};
  EXPECT_EQ(std::memcmp(upload->Switch, switches, sizeof switches), 0);
  vrFreeVrUploadParam(upload);

  vrEnvironment* env = vrEnvironmentHandle(3);
  ASSERT_EQ(env->Count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(env->Entries[i].Recog->Type, 1);
    EXPECT_EQ(env->Entries[i].Upload->Switch[1], 1);
  }
  vrFreeEnvironmentHandle(env);

  R2VPARAMS* cad = CreateR2VPARAMS();
  MAPPARAMS* map = CreateMAPPARAMS();
  const double widths[8] = {0.012, 0.025, 0.036, 0.05, 0.05, 0.05, 0.05, 0.05};
  EXPECT_EQ(cad->Units, 'I');
  EXPECT_EQ(cad->Tail.OutputUnits, 'I');
  EXPECT_DOUBLE_EQ(cad->Value2, 0.01);
  EXPECT_EQ(cad->Switch[0] + cad->Switch[1] + cad->Switch[2], 3);
  EXPECT_DOUBLE_EQ(cad->Tail.Value5, 0.08);
  // Compares the bytes of the doubles, so a default that is only nearly 0.012 would fail.
  EXPECT_EQ(std::memcmp(cad->Tail.LineWidths, widths, sizeof widths), 0);
  EXPECT_EQ(cad->Tail.Range[1], 32);
  EXPECT_DOUBLE_EQ(cad->Tail.Value9, 1.0);
  EXPECT_STREQ(cad->Tail.Name, "cad");
  EXPECT_EQ(cad->Tail.Int6, 80);
  EXPECT_EQ(cad->Tail.Int7, 2);
  EXPECT_EQ(map->Units, 'I');
  EXPECT_EQ(map->Int0, 0);
  EXPECT_EQ(map->Switch1, 1);
  EXPECT_DOUBLE_EQ(map->Tail.Value5, 0.08);
  EXPECT_EQ(std::memcmp(map->Tail.LineWidths, widths, sizeof widths), 0);
  EXPECT_EQ(map->Tail.Int1, 2);
  EXPECT_STREQ(map->Tail.Name, "cad");
  EXPECT_EQ(map->Tail.Int7, 2);
  FreeR2VPARAMS(cad);
  FreeMAPPARAMS(map);
}

TEST_F(Params, DefaultRecordsOutOfMemoryAreFatalOrNull) {
  Err_Set_fatal_handler(ReturningHandler);
  // 0 makes the next kit allocation fail and -1 turns the failures off again. Each creator reports
  // the error and, as the handler returns, gives null.
  KitFailAllocationsAfter(0);
  EXPECT_EQ(CreateR2VPARAMS(), nullptr);
  EXPECT_EQ(CreateMAPPARAMS(), nullptr);
  KitFailAllocationsAfter(-1);
  EXPECT_EQ(messages, (std::vector<std::string>{"CreateR2VPARAMS - out of memory", "CreateMAPPARAMS - out of memory"}));
}

}  // namespace
