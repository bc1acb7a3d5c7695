// The session stand-ins, registered in this process and created by ProgID:
// the environment's connection string and the property store's answers, as
// set from the environment or by default, and read through MMTS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/MMTS.h"
#include "host/standins.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::Value;
using testing::setEnv;

// Registers the session components for the length of one test and starts it with the three
// settings blank, so tests can change the environment without affecting one another.
class SessionStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& s : host::sessionComponents()) {
      registrations_.push_back(automation::registerClass(s.progId, s.factory));
    }
    // A blank setting counts as not set. Without this, a value left by an earlier test or by the
    // shell would replace the defaults that the tests expect, such as "Demo".
    for (const char* name : {"OSTREL_LOCAL_CNN", "OSTREL_USER_NAME", "OSTREL_PROPS_STRING"}) {
      setEnv(name, "");
    }
  }
  void TearDown() override { registrations_.clear(); }

  // Asks a new store one question. Name and process ID are copied into locals first, because
  // by-reference arguments need variables the store could write to; the copies are then compared
  // with the originals.
  static Value ask(const Value& name, const Value& pid) {
    const auto store = automation::create(u"VornSession.PropertyStore");
    Value n = name;
    Value p = pid;
    Value answer = store.call(u"GetProperty", {Arg::byRef(n), Arg::byRef(p)});
    // The store leaves its by-reference arguments as they were.
    EXPECT_EQ(n.type(), name.type());
    EXPECT_EQ(p.type(), pid.type());
    // A Null name is checked by its type alone, and so is an Empty process ID below.
    if (!name.isNull()) {
      EXPECT_EQ(automation::equals(n, name), std::optional(true));
    }
    if (!pid.isEmpty()) {
      EXPECT_EQ(automation::equals(p, pid), std::optional(true));
    }
    return answer;
  }

  // Holds the registrations while the test runs; clearing it in TearDown gives them up.
  std::vector<automation::ClassRegistration> registrations_;
};

// Every stand-in of every group: the ProgIDs the component creates, each with
// a well-formed class ID of its own (OstrelHost.dll registers them all).
TEST(StandIns, EveryClassHasItsOwnFixedClassId) {
  std::vector<std::u16string> progIds;
  std::set<std::u16string> clsids;
  for (const auto& s : host::allStandIns()) {
    progIds.push_back(s.progId);
    const std::u16string clsid = s.clsid;
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(clsid.size(), 38u) << automation::toUtf8(s.progId);
    EXPECT_EQ(clsid.front(), u'{');
    EXPECT_EQ(clsid.back(), u'}');
    EXPECT_TRUE(clsids.insert(clsid).second)
        << "class ID used twice: " << automation::toUtf8(clsid);
  }
  const std::vector<std::u16string> expected = {
      u"VornHost.Environment", u"VornSession.PropertyStore", u"VornLocale.LanguageSource",
      u"VornText.Catalog",     u"VornLocale.DateFormatter",  u"VornData.Gateway",
      u"VornQuery.Runner",     u"VornViewer.Window"};
  EXPECT_EQ(progIds, expected);
}

TEST_F(SessionStandIns, EnvironmentGivesTheLocalConnectionString) {
  const auto env = automation::create(u"VornHost.Environment");
  EXPECT_EQ(automation::toUtf8(env.get(u"LocalCnn").asText()),
            "Provider=SQLite;Data Source=ostrel-sample.db");
  setEnv("OSTREL_LOCAL_CNN", "Provider=SQLite;Data Source=/tmp/other.db");
  // The object was created before the setting changed, so the setting is read at each get and not
  // at creation. The lower-case name shows that member names ignore case.
  EXPECT_EQ(automation::toUtf8(env.get(u"localcnn").asText()),
            "Provider=SQLite;Data Source=/tmp/other.db");
  EXPECT_EQ(automation::toUtf8(automation::toText(env.get(u"LocalCnn"))),
            "Provider=SQLite;Data Source=/tmp/other.db");
  EXPECT_THROW(env.get(u"RemoteCnn"), automation::Error);
}

TEST_F(SessionStandIns, PropertyStoreAnswersForThisProcessOnly) {
  const Value pid = Value::i4(automation::currentProcessId());
  struct Case {
    Value name;
    Value pid;
    const char* answer;  // nullptr: Empty
  };
  // "Language" gives Empty although the PropsString answer contains "Language=en": the store does
  // not look inside that text. A process ID one too high, or none, gives Empty even for a known
  // name.
  const std::vector<Case> cases = {
      {Value::text(u"UserName"), pid, "Demo"},
      {Value::text(u"PropsString"), pid, "UserID=16394;UserName=Demo;Language=en"},
      {Value::text(u"Language"), pid, nullptr},
      {Value::text(u""), pid, nullptr},
      {Value::text(u"UserName"), Value::i4(automation::currentProcessId() + 1), nullptr},
      {Value::text(u"UserName"), Value(), nullptr},
      {Value::null(), pid, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(empty)");
    const Value got = ask(c.name, c.pid);
    if (c.answer) {
      EXPECT_EQ(automation::toUtf8(got.asText()), c.answer);
    } else {
      EXPECT_TRUE(got.isEmpty());
    }
  }
}

TEST_F(SessionStandIns, MmtsReadsTheSessionThroughTheStandIns) {
  EXPECT_EQ(automation::toUtf8(MMTS::GetUserName()), "Demo");
  EXPECT_EQ(automation::toUtf8(MMTS::GetPropsString()), "UserID=16394;UserName=Demo;Language=en");
  // Set between two reads to show that MMTS keeps no earlier answer: the next read gives the new
  // name.
  setEnv("OSTREL_USER_NAME", "Zoë");
  setEnv("OSTREL_PROPS_STRING", "UserID=1;UserName=Zoë;Language=de");
  EXPECT_EQ(automation::toUtf8(MMTS::GetUserName()), "Zoë");
  EXPECT_EQ(automation::toUtf8(MMTS::GetPropsString()), "UserID=1;UserName=Zoë;Language=de");
  std::u16string name = u"Unknown";
  // A name the store does not know comes back as Empty, not as an error.
  EXPECT_TRUE(MMTS::GetConnectionProperty(name).isEmpty());
}

}  // namespace
}  // namespace ostrel
