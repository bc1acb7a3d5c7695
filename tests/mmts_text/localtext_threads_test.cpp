// Each thread resolves its own language and holds its own catalog, at the
// same time as the others, and lets go of it when it ends.
#include <gtest/gtest.h>

#include <thread>

#include "tests/mmts_text/text_harness.h"
#include "tests/support/barrier.h"

namespace ostrel::testing::text {
namespace {

// The session that the store reports to the thread that asks.
thread_local std::u16string sessionOfThisThread;

TEST(LocalTextThreads, TwoThreadsEachKeepTheirOwnLanguageAndCatalog) {
  automation::releaseThreadState();
  RecordingHost host;
  host.add(kStore).on(u"GetProperty",
                      [](std::span<Param>) { return Value::text(sessionOfThisThread); });
  host.add(kCatalog)
      .property(u"ResFileBaseName")
      .property(u"LanguageID")
      .on(u"LoadString",
          [](std::span<Param> args) { return Value::text(u"[" + firstText(args) + u"]"); });

  ostrel::testing::Barrier both(2);
  auto run = [&](std::u16string language, std::u16string first, std::u16string second) {
    automation::setLocaleForTesting("en-US");
    sessionOfThisThread = u"UserID=1;Language=" + language;
    std::int32_t pad = 3;
    EXPECT_EQ(u8(MMTS::LoadLocalString(u"abc", pad)), u8(first));
    both.arriveAndWait();
    // Both threads hold a catalog now; the session changing does not reach a
    // thread that has its language.
    EXPECT_EQ(host.live(), 2);
    sessionOfThisThread = u"Language=de";
    EXPECT_EQ(u8(MMTS::LoadLocalString(u"def", pad)), u8(second));
    both.arriveAndWait();
  };
  std::thread english(run, u"en", u" [abc] ", u" [def] ");
  std::thread chinese(run, u"zh", u"[abc]", u"[def]");
  english.join();
  chinese.join();

  EXPECT_EQ(host.live(), 0) << "a thread's catalog goes when the thread ends";
  EXPECT_EQ(host.created(kCatalog), 2);
  EXPECT_EQ(host.created(kStore), 2) << "each thread resolved its language once";
  std::vector<std::pair<int, std::string>> languagePuts;
  for (const CallRecord& record : host.callsTo(kCatalog)) {
    if (record.member == u"LanguageID" && (record.kind & automation::Put) != 0) {
      languagePuts.emplace_back(record.instance, u8(record.args.back().value.asText()));
    }
  }
  // Written once per catalog: the second lookups found their own catalog in
  // line with their own language.
  ASSERT_EQ(languagePuts.size(), 2U);
  EXPECT_NE(languagePuts[0].first, languagePuts[1].first);
  EXPECT_NE(languagePuts[0].second, languagePuts[1].second);
}

}  // namespace
}  // namespace ostrel::testing::text
