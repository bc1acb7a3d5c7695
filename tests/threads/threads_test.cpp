// Sixteen threads call Show through libostrel at the same time, each in a
// session of its own (user, language): every report reaches the viewer with
// that thread's user and its caption in that thread's language, and what
// the threads held is gone once they have ended. Run under ThreadSanitizer
// by the native-tsan preset.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/threads/libostrel_host.h"

namespace ostrel::testing::threads {
namespace {

using automation::Object;
using automation::Value;

constexpr int kThreads = 16;

int roundsPerThread() {
  const char* v = std::getenv("OSTREL_THREAD_ROUNDS");
  // Unset, non-numeric, zero or negative values fall back to 300, because atoi gives 0 for text
  // without a leading number.
  return v && std::atoi(v) > 0 ? std::atoi(v) : 300;
}

std::u16string u16(const std::string& s) { return automation::fromUtf8(s); }

struct Case {
  std::int32_t item;
  double date;
  std::int32_t bom;
};
// Covers no cut-off date, a whole day, and a day with a time part (.5 is noon).
constexpr Case kCases[] = {{42, 0.0, 0}, {57, 46387.0, 1101}, {63, 46387.5, 0}};

// A date of 0.0 stands for no cut-off and has a fixed wording; other dates are appended as text.
std::u16string expectedCaption(bool english, double date) {
  if (date == 0.0) return english ? u"Cut-off date: all" : u"查询截止日期：全部";
  return (english ? u"Cut-off date: " : u"查询截止日期：") + automation::dateToText(date);
}

TEST(Threads, SixteenThreadsShowEachInItsOwnSessionAndLanguage) {
  LibostrelHost host;
  const std::u16string cnn = automation::create(u"VornHost.Environment").get(u"LocalCnn").asText();
  const int rounds = roundsPerThread();

  struct Outcome {
    int rounds = 0;
    std::string problem;
  };
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock; the main thread reads them after the joins.
  std::vector<Outcome> outcomes(kThreads);
  std::barrier start(kThreads);
  auto run = [&](int t) {
    automation::setLocaleForTesting("en-US");
    const bool english = t % 2 == 0;
    const std::string user = std::to_string(1000 + t);
    // Must run on this thread, before its first Show. Thread 3, for example, gets UserID=1003,
    // UserName=User1003 and Language=de.
    setThreadSession({u16("UserID=" + user + ";UserName=User" + user + ";Language=") +
                          (english ? u"en" : u"de") + u";",
                      u16("User" + user)});
    Outcome& out = outcomes[t];
    try {
      const Object atp = automation::create(u"Ostrel.clsATP");
      // Holds each thread until all sixteen have created their object, so that the Show calls
      // really overlap.
      start.arrive_and_wait();
      for (int r = 0; r < rounds && out.problem.empty(); ++r) {
        // Shifting by t gives neighbouring threads different cases: in round 0, thread 0 asks for
        // item 42, thread 1 for 57 and thread 2 for 63.
        const Case& c = kCases[(r + t) % std::size(kCases)];
        const std::string where = "thread " + std::to_string(t) + " round " + std::to_string(r);
        if (show(atp, c.item, c.date, c.bom)) out.problem = where + ": Show gave True";
        const Delivered& d = delivered();
        // The count starts at 0 on a new thread, so a missed or repeated viewer call shows up at
        // once.
        if (d.shows != r + 1) {
          out.problem = where + ": the viewer was shown " + std::to_string(d.shows) + " times";
        } else if (d.userId != u16(user) || d.userName != u16("User" + user)) {
          out.problem = where + ": delivered user " + automation::toUtf8(d.userId) + " " +
                        automation::toUtf8(d.userName);
        } else if (d.caption != expectedCaption(english, c.date)) {
          out.problem = where + ": caption " + automation::toUtf8(d.caption);
        } else if (d.connection != cnn || !d.runnerReady ||
                   d.sql.find(u16("t1.FItemID=" + std::to_string(c.item))) ==
                       std::u16string::npos) {
          out.problem = where + ": connection, report or query wrong";
        }
        // A round that fails a check is still counted, and the loop then stops: a problem in round
        // 4 leaves 5 here.
        out.rounds = r + 1;
      }
      if (out.problem.empty() && atp.call(u"GetLocalCnn").asText() != cnn) {
        out.problem = "thread " + std::to_string(t) + ": GetLocalCnn";
      }
    } catch (const automation::Error& e) {
      // An exception leaving a thread's function would end the whole process, so it is turned into
      // a reported problem.
      out.problem = "thread " + std::to_string(t) + " raised " + e.what();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(run, t);
  // Joining also waits for the thread_local destructors, which the live count below depends on.
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(outcomes[t].problem, "");
    EXPECT_EQ(outcomes[t].rounds, rounds) << "thread " << t;
  }
  EXPECT_EQ(LibostrelHost::live(), 0) << "each thread's catalog goes with its thread";
}

}  // namespace
}  // namespace ostrel::testing::threads
