// Ten thousand Show calls through libostrel over the stand-in host on one
// thread: after each one nothing is alive but the thread's text catalog, and
// once the thread lets go of its state, nothing at all.
#include <gtest/gtest.h>

#include <cstdlib>

#include "automation/thread_state.h"
#include "tests/threads/libostrel_host.h"

namespace ostrel::testing::threads {
namespace {

TEST(Soak, TenThousandShowsLeaveNoHostObjectAlive) {
  automation::releaseThreadState();
  LibostrelHost host;
  const char* v = std::getenv("OSTREL_SOAK_ROUNDS");
  const int rounds = v && std::atoi(v) > 0 ? std::atoi(v) : 10000;
  const automation::Object atp = automation::create(u"Ostrel.clsATP");
  for (int r = 0; r < rounds; ++r) {
    ASSERT_FALSE(show(atp, r % 2 ? 57 : 42, r % 3 ? 0.0 : 46387.0, r % 2 ? 1101 : 0));
    ASSERT_EQ(delivered().shows, r + 1);
    ASSERT_EQ(LibostrelHost::live(), 1) << "round " << r << ": more than the text catalog";
  }
  automation::releaseThreadState();
  EXPECT_EQ(LibostrelHost::live(), 0);
}

}  // namespace
}  // namespace ostrel::testing::threads
