/*
 * Checks that the usable processor count follows the thread's affinity mask, and that a line
 * holding a quota and a period gives a rounded-up number of processors or no value.
 */
#include "qbase/cpus.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>

TEST(UsableCores, FollowsTheThreadsAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const unsigned permitted = static_cast<unsigned>(CPU_COUNT(&saved));
  EXPECT_GE(qbase::UsableCores(), 1u);
  EXPECT_LE(qbase::UsableCores(), permitted);

  // Pinned to one processor (as `taskset -c N` does), the answer is 1 whatever the
  // machine has.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = qbase::UsableCores();
  // The mask is put back before the count is judged, because it outlives this test and would pin
  // later ones too.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1u);
}

TEST(UsableCores, QuotaLinesRoundUpToWholeProcessors) {
  struct Case {
    const char* line;
    std::optional<unsigned> cores;
  };
  // 150000 over 100000 is 1.5 and gives 2; a zero on either side gives no value, as "max" does.
  const Case cases[] = {
      {"200000 100000", 2u}, {"150000 100000", 2u}, {"50000 100000", 1u}, {"100000 100000\n", 1u},
      {"max 100000", std::nullopt}, {"", std::nullopt}, {"0 100000", std::nullopt}, {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qbase::CoresFromCpuMax(c.line), c.cores) << c.line;
}
