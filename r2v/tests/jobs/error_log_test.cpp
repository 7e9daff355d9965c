/*
 * Checks what the error log writes and which messages end a job, by calling Err_Log and Err_Rtn
 * and reading the text back with ReadLog. Severe messages also go to the handler set through
 * Err_Set_fatal_handler: the default, Err_Throw_fatal, unwinds with VrFatalError, while
 * RecordingHandler notes the call in the shared recorded and returns. A test that goes on after a
 * severe message without a catch has to install RecordingHandler first. RunJob shows the same
 * unwinding inside a job, down to the status its driver returns.
 */
#include "jobs/error_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/block_pool.h"
#include "qbase/files.h"
#include "database/database.h"
#include "tests/test_support.h"
#include "test_drawing.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct HandlerCall {
  int level = -1;
  std::string text;
  int calls = 0;
};
HandlerCall recorded;

// Returns instead of throwing, so the code after a severe Err_Log call still runs. Null text is
// stored as empty because a std::string cannot be assigned a null pointer.
void RecordingHandler(int level, const char* text, const void*, std::int32_t) {
  recorded.level = level;
  recorded.text = text != nullptr ? text : "";
  ++recorded.calls;
}

class ErrLog : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    // The record outlives a test, and a count left from an earlier one would upset the exact call
    // counts.
    recorded = {};
  }
};

TEST_F(ErrLog, WritesTheTimeSourceLineLevelAndText) {
  Err_Log("vrtest.cpp", 42, ERR_WARNING, ERR_OTHER, "something odd", nullptr, 0);
  // MatchesRegex has to match the whole log, so this one entry must be all it holds.
  EXPECT_THAT(ReadLog(), MatchesRegex("[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] "
                                      "[0-9]{4} in vrtest.cpp, line 42 \\(warning level\\)\n"
                                      "     something odd\n"));
  struct stat st {};
  ASSERT_EQ(::stat(qbase::NativePath(Err_Log_path()).c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ErrLog, LevelsBelowTwoAreDroppedAndFourAndAboveAreFatal) {
  Err_Set_fatal_handler(RecordingHandler);
  Err_Log("a.cpp", 1, ERR_INFO, ERR_OTHER, "quiet", nullptr, 0);
  Err_Log("a.cpp", 2, ERR_WARNING, ERR_OTHER, "noted", nullptr, 0);
  EXPECT_EQ(recorded.calls, 0);
  Err_Log("a.cpp", 3, ERR_SEVERE_WARNING, ERR_NO_MEMORY, nullptr, nullptr, 0);
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_EQ(recorded.level, ERR_SEVERE_WARNING);
  EXPECT_EQ(VrContext().job_error_code, ERR_NO_MEMORY);
  // Level 9 is labelled as a fatal error; the call returns only because RecordingHandler is still
  // installed.
  Err_Log("a.cpp", 4, 9, ERR_OTHER, "odd level", nullptr, 0);
  const std::string log = ReadLog();
  EXPECT_THAT(log, Not(HasSubstr("quiet")));
  EXPECT_THAT(log, HasSubstr("line 2 (warning level)\n     noted\n"));
  EXPECT_THAT(log, HasSubstr("line 3 (severe warning level)\n     Unspecified error\n"));
  EXPECT_THAT(log, HasSubstr("line 4 (fatal error level)\n     odd level\n"));
}

TEST_F(ErrLog, DumpsDataAsWordsEightToALine) {
  // Byte i holds i + 1, so the first word's bytes 01 02 03 04 print low byte last as 04030201. The
  // 36 bytes make nine words: eight on the first row and 24232221 alone on the second.
  std::vector<unsigned char> data(36);
  for (int i = 0; i < 36; ++i) data[i] = static_cast<unsigned char>(i + 1);
  Err_Log("d.cpp", 1, ERR_ADVISORY, ERR_OTHER, "five", data.data(), 5);
  Err_Log("d.cpp", 2, ERR_ADVISORY, ERR_OTHER, "nine", data.data(), 36);
  const std::string log = ReadLog();
  // The bytes after the data's end that complete the last word read as zero.
  EXPECT_THAT(log, HasSubstr("     five\n     04030201 00000005 \n"));
  EXPECT_THAT(log, HasSubstr("     nine\n     04030201 08070605 0c0b0a09 100f0e0d 14131211 18171615 1c1b1a19 "
                             "201f1e1d \n     24232221 \n"));
}

TEST_F(ErrLog, DefaultFatalHandlerThrowsInsteadOfEndingTheProcess) {
  try {
    Err_Log("f.cpp", 7, ERR_FATAL, ERR_OTHER, "broken", nullptr, 0);
    FAIL() << "no unwind";
  } catch (const VrFatalError& e) {
    EXPECT_EQ(e.level(), ERR_FATAL);
    EXPECT_STREQ(e.what(), "broken");
  }
  // The entry is written before the handler throws, so it survives the unwinding.
  EXPECT_THAT(ReadLog(), HasSubstr("line 7 (fatal error level)\n     broken\n"));
}

TEST_F(ErrLog, InternalErrorTakesItsCodeModulo65536AndAlwaysUnwinds) {
  // 65537 modulo 65536 is 1, the number the log shows.
  EXPECT_THROW(Err_Rtn("Error: V_Test()", 65537), VrFatalError);
  EXPECT_THAT(ReadLog(), HasSubstr("(fatal error level)\n     Error: V_Test() : Internal Error 1\n"));
  EXPECT_EQ(VrContext().job_error_code, ERR_OTHER);

  // Where the handler returns, the text goes to standard output and it unwinds anyway.
  Err_Set_fatal_handler(RecordingHandler);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(Err_Rtn_57("lost"), VrFatalError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "lost\n exit in Err_Rtn\n");
  // The handler gets the text with the code appended, standard output the bare text.
  EXPECT_EQ(recorded.text, "lost : Internal Error 57");
}

TEST_F(ErrLog, HandlerSetterReturnsThePreviousHandler) {
  EXPECT_EQ(Err_Set_fatal_handler(RecordingHandler), &Err_Throw_fatal);
  // Passing null puts the default handler back instead of leaving none.
  EXPECT_EQ(Err_Set_fatal_handler(nullptr), &RecordingHandler);
  EXPECT_EQ(VrContext().fatal_handler, &Err_Throw_fatal);
}

// A job driver in miniature: it builds a result database, a stage fails, and the
// recovery frees the partial results and returns the job status.
int RunJob(int code, const char* text) {
  VrContext().job_error_code = 0;
  // Declared outside the try so that the catch can free it.
  VrDatabase* db = nullptr;
  try {
    db = vrCreateVrDatabaseHandle();
    V_Set_first_object(nullptr);
    V_Record* object = V_Create_object();
    vrDbAddObject(object, db);
    V_Set_current_object(object);
    V_Record* line = V_Create_record(V_LINE);
    line->u.link.regres = V_Create_regres();
    V_Link_record(line);
    // By now the database holds an object and a line with its regres, so the recovery has partial
    // results to free.
    Err_Log("vrcadr2v.cpp", 120, ERR_FATAL, code, text, nullptr, 0);
    // FAIL() returns without a value and would not compile in a function returning int.
    ADD_FAILURE() << "the fatal message returned";
    vrFreeVrDatabase(db);
    return 0;
  } catch (const VrFatalError&) {
    vrFreeVrDatabase(db);
    return VrJobFailureStatus();
  }
}

TEST_F(ErrLog, FatalErrorInsideAJobUnwindsToTheDriverWithItsStatus) {
  EXPECT_EQ(RunJob(ERR_NO_MEMORY, "vrCadR2v - Insufficient memory"), VR_STATUS_NO_MEMORY);
  EXPECT_EQ(RunJob(ERR_OTHER, "stage failed"), VR_STATUS_FAILURE);
  const std::string log = ReadLog();
  EXPECT_THAT(log, HasSubstr("in vrcadr2v.cpp, line 120 (fatal error level)\n     vrCadR2v - Insufficient memory\n"));
  EXPECT_THAT(log, HasSubstr("     stage failed\n"));
}

TEST_F(ErrLog, UnopenableLogIsNoticedOnceAndStillEscalates) {
  // A plain file takes the home folder's place, so the log cannot be opened beneath it.
  std::filesystem::remove_all(home_.data());
  std::ofstream(home_.data()) << "not a folder";
  Err_Set_fatal_handler(RecordingHandler);
  ::testing::internal::CaptureStderr();
  Err_Log("u.cpp", 1, ERR_WARNING, ERR_OTHER, "one", nullptr, 0);
  Err_Log("u.cpp", 2, ERR_FATAL, ERR_OTHER, "two", nullptr, 0);
  // Equality, not a substring match, shows that two failed writes give a single notice.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "OSRerror: Error log file osr.err cannot be opened.\n");
  EXPECT_EQ(recorded.calls, 1);
}

}  // namespace
