// Session properties read through a recording property store: what the store
// is asked, how its answers and failures come back, and that no store
// instance outlives a read.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/MMTS.h"
#include "tests/support/other_value.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::ErrorState;
using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;
using testing::errorOf;
using testing::FakeClass;
using testing::hostError;
using testing::RecordingHost;

constexpr char16_t kStore[] = u"VornSession.PropertyStore";
// Ends with a line break, so the source of the original error follows on a line of its own.
const std::u16string kChain = u"VornCommon.MMTS.GetConnectionProperty\r\n";

// The three reads, each giving its answer as a value.
struct Read {
  const char* label;
  std::u16string name;  // the property it asks for
  std::function<Value()> run;
};

// GetUserName and GetPropsString ask for a fixed name. The third entry is the general read under
// them, called directly; tests recognise it by "SomeName" where its result differs.
std::vector<Read> reads() {
  return {
      {"GetUserName", u"UserName", [] { return Value::text(MMTS::GetUserName()); }},
      {"GetPropsString", u"PropsString", [] { return Value::text(MMTS::GetPropsString()); }},
      {"GetConnectionProperty", u"SomeName",
       [] {
         // A new variable for each run, because the store can write to the name; a shared one
         // could carry a changed name into the next run.
         std::u16string name = u"SomeName";
         return MMTS::GetConnectionProperty(name);
       }},
  };
}

int getPropertyCalls(const RecordingHost& host) {
  int n = 0;
  // Adds 1 for each matching entry. Creation and destruction are in the same log under an empty
  // member name and do not count, while a call failed by a rule does.
  for (const auto& c : host.callsTo(kStore)) n += c.member == u"GetProperty";
  return n;
}

// ---------------------------------------------------------------------------
// Failures of the store: the caught error goes on with the operation's name
// chained in front of its source; nothing else of it changes.

struct FailureCase {
  const char* label;
  // Prepares the newly added store class before the read runs.
  std::function<void(FakeClass&)> arrange;
  ErrorState expected;  // source as the failing step reported it
  int askedTimes;       // GetProperty calls that reached the store
  int createdTimes;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }
};

ErrorState withHelp(ErrorState state, std::u16string file, std::int32_t context) {
  state.helpFile = std::move(file);
  state.helpContext = context;
  return state;
}

// The error the automation layer raises itself: its number with the standard description for it.
ErrorState standard(std::int32_t number, std::u16string source) {
  return hostError(number, std::move(source), automation::standardDescription(number));
}

std::vector<FailureCase> failureCases() {
  // Gives the store a working GetProperty, so that a failure rule placed on top decides which of
  // the two calls fails.
  const auto answer = [](FakeClass& store) {
    store.on(u"GetProperty", [](std::span<Param>) { return Value::text(u"x"); });
  };
  // Has a help file and a help context as well, to show that these come through the chaining
  // unchanged.
  const ErrorState own =
      withHelp(hostError(-2147217900, u"VornSession", u"The session is gone"), u"vorn.chm", 77);
  // The two counts show how far a read got. A refused creation (429) stops it at 0 calls and 0
  // stores; a store without GetProperty (438) is created, but the call finds no member and is not
  // counted. The functions capture by copy, since they run after this function has returned.
  return {
      {"StoreNotRegistered", [](FakeClass& store) { store.refuseCreation(); },
       standard(429, u"Ostrel"), 0, 0},
      {"StoreLacksGetProperty", [](FakeClass&) {}, standard(438, u"Ostrel"), 0, 1},
      {"FirstCallFailsWithOwnSource",
       [=](FakeClass& store) {
         answer(store);
         store.fail(u"GetProperty", own, 1);
       },
       own, 1, 1},
      {"FirstCallFailsWithEmptySource",
       [](FakeClass& store) {
         // The rule works without a handler. With an empty source, the caller sees only the
         // chained name and its line break.
         store.fail(u"GetProperty", hostError(1001, u"", u"No source given"));
       },
       hostError(1001, u"", u"No source given"), 1, 1},
      {"SecondCallFails",
       [=](FakeClass& store) {
         answer(store);
         // The first answer is received and then lost: the error of the second call replaces it,
         // after 2 calls on 1 store.
         store.fail(u"GetProperty", own, 2);
       },
       own, 2, 1},
  };
}

class StoreFailure : public ::testing::TestWithParam<FailureCase> {};

// The expected source has one chained name for all three reads: the text reads add none of their
// own. An error from "VornSession" arrives as "VornCommon.MMTS.GetConnectionProperty", a line
// break and "VornSession".
TEST_P(StoreFailure, ReachesTheCallerChainedAndReleasesTheStore) {
  const auto& c = GetParam();
  for (const auto& read : reads()) {
    SCOPED_TRACE(read.label);
    // A new host for each read, so that the counts below start from zero.
    RecordingHost host;
    c.arrange(host.add(kStore));

    const ErrorState got = errorOf(read.run);

    ErrorState expected = c.expected;
    expected.source = kChain + c.expected.source;
    EXPECT_EQ(got.number, expected.number);
    EXPECT_EQ(automation::toUtf8(got.source), automation::toUtf8(expected.source));
    EXPECT_EQ(automation::toUtf8(got.description), automation::toUtf8(expected.description));
    EXPECT_EQ(automation::toUtf8(got.helpFile), automation::toUtf8(expected.helpFile));
    EXPECT_EQ(got.helpContext, expected.helpContext);
    EXPECT_EQ(getPropertyCalls(host), c.askedTimes);
    EXPECT_EQ(host.created(kStore), c.createdTimes);
    // The store is released on the failing path too.
    EXPECT_EQ(host.live(), 0);
  }
}

// Labels become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Session, StoreFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Plain answers: GetConnectionProperty returns the second answer as it is;
// the text reads convert it, and a value without text fails with the
// conversion's error under the library's source.

struct AnswerCase {
  const char* label;
  // A function and not a stored value, so each call to the store gets a newly made answer.
  std::function<Value()> answer;
  std::u16string text;         // what the text reads give
  // 0 means that the conversion succeeds and the text above applies.
  std::int32_t textError = 0;  // or the error they raise (source "Ostrel")
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }
};

// Empty converts to an empty text, while Null is an error. Numbers take their usual text form:
// 16394 gives "16394".
std::vector<AnswerCase> answerCases() {
  return {
      {"Text", [] { return Value::text(u"UserID=7;UserName=Anna;Language=de"); },
       u"UserID=7;UserName=Anna;Language=de"},
      {"TextWithChinese", [] { return Value::text(u"用户名"); }, u"用户名"},
      {"Empty", [] { return Value(); }, u""},
      {"I4", [] { return Value::i4(16394); }, u"16394"},
      {"I2", [] { return Value::i2(-12); }, u"-12"},
      {"R8", [] { return Value::r8(12.5); }, u"12.5"},
      {"Null", [] { return Value::null(); }, u"", automation::errc::InvalidUseOfNull},
      {"NoTextForm", [] { return otherValue(); }, u"", automation::errc::TypeMismatch},
  };
}

class PlainAnswer : public ::testing::TestWithParam<AnswerCase> {
 protected:
  // The decimal sign depends on the locale: 12.5 would read "12,5" under a German one.
  void SetUp() override { automation::setLocaleForTesting("en-US"); }
};

TEST_P(PlainAnswer, IsReturnedAndConvertedToText) {
  const auto& c = GetParam();
  for (const auto& read : reads()) {
    SCOPED_TRACE(read.label);
    RecordingHost host;
    host.add(kStore).on(u"GetProperty", [&](std::span<Param>) { return c.answer(); });

    // The general read hands the value back without conversion, so Null and values without a text
    // form succeed here and fail only in the text reads.
    if (read.name == u"SomeName") {
      const Value got = read.run();
      const Value want = c.answer();
      EXPECT_EQ(got.type(), want.type());
      // Null and the value of another type are compared by type alone.
      if (!want.isNull() && want.type() != VarType::Other) {
        EXPECT_EQ(automation::equals(got, want), std::optional(true));
      }
    } else if (c.textError != 0) {
      const ErrorState got = errorOf(read.run);
      EXPECT_EQ(got.number, c.textError);
      // No chained name here, unlike a failure of the store: the conversion runs after
      // GetConnectionProperty has returned, outside its error handling.
      EXPECT_EQ(automation::toUtf8(got.source), "Ostrel");
      EXPECT_EQ(got.description, automation::standardDescription(c.textError));
    } else {
      EXPECT_EQ(automation::toUtf8(read.run().asText()), automation::toUtf8(c.text));
    }
    // Also holds for the failing conversions: both answers were already fetched.
    EXPECT_EQ(getPropertyCalls(host), 2);
    EXPECT_EQ(host.live(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Session, PlainAnswer, ::testing::ValuesIn(answerCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Object answers.

TEST(SessionObjectAnswer, GetConnectionPropertyReturnsTheSecondObject) {
  RecordingHost host;
  host.addUnregistered(u"Session.Value").on(u"Name", [](std::span<Param>) {
    return Value::text(u"Anna");
  });
  // Makes a new object for each call, so the instance number tells which answer was returned.
  host.add(kStore).on(u"GetProperty",
                      [&](std::span<Param>) { return Value::object(host.make(u"Session.Value")); });

  std::u16string name = u"Session";
  {
    const Value got = MMTS::GetConnectionProperty(name);
    ASSERT_TRUE(got.isObject());
    // The first answer is gone already; the second is held by the result only.
    EXPECT_EQ(host.live(), 1);
    // A second reference to the same object, not a new one; both end with the block, and the live
    // count then falls to 0.
    const Object object = got.asObject();
    EXPECT_EQ(automation::toUtf8(object.get(u"Name").asText()), "Anna");
    // Instance 2 comes from the second call. The object is still held, so the last entry is the
    // read of its name and not a destruction.
    EXPECT_EQ(host.callsTo(u"Session.Value").back().instance, 2);
  }
  EXPECT_EQ(getPropertyCalls(host), 2);
  EXPECT_EQ(host.created(u"Session.Value"), 2);
  EXPECT_EQ(host.live(), 0);
}

// A reference to nothing still has the object type, so it is taken as an object and raises no
// error.
TEST(SessionObjectAnswer, NothingIsAnObjectAnswerToo) {
  RecordingHost host;
  host.add(kStore).on(u"GetProperty", [](std::span<Param>) { return Value::object(Object()); });
  std::u16string name = u"Session";
  const Value got = MMTS::GetConnectionProperty(name);
  ASSERT_TRUE(got.isObject());
  EXPECT_FALSE(got.asObject());
  EXPECT_EQ(getPropertyCalls(host), 2);
  EXPECT_EQ(host.live(), 0);
}

// The text reads convert an object through its default value; one without a
// readable default value raises the error of that read.
TEST(SessionObjectAnswer, TextReadsUseTheDefaultValue) {
  for (const auto& read : reads()) {
    // Left out because it returns the object itself and never reads its default value.
    if (read.name == u"SomeName") continue;
    SCOPED_TRACE(read.label);
    RecordingHost host;
    host.addUnregistered(u"WithDefault").on(u"", [](std::span<Param>) {
      return Value::text(u"Boris");
    });
    host.addUnregistered(u"WithoutDefault");
    host.addUnregistered(u"FailingDefault")
        .fail(u"", hostError(1234, u"VornSession.Value", u"Default value unavailable"));
    // The handler refers to this variable, so changing it below changes the class of the next
    // answers without a new store class.
    std::u16string answerClass = u"WithDefault";
    host.add(kStore).on(u"GetProperty",
                        [&](std::span<Param>) { return Value::object(host.make(answerClass)); });

    EXPECT_EQ(automation::toUtf8(read.run().asText()), "Boris");

    answerClass = u"WithoutDefault";
    ErrorState got = errorOf(read.run);
    EXPECT_EQ(got.number, automation::errc::NoSuchMember);
    // A missing default value is reported by the automation layer under the library's own source;
    // a default value that fails, as below, keeps the source it was raised with. Neither gets the
    // chained name.
    EXPECT_EQ(automation::toUtf8(got.source), "Ostrel");

    answerClass = u"FailingDefault";
    got = errorOf(read.run);
    EXPECT_EQ(got.number, 1234);
    EXPECT_EQ(automation::toUtf8(got.source), "VornSession.Value");
    EXPECT_EQ(automation::toUtf8(got.description), "Default value unavailable");

    // Three runs with two calls each, including the runs that failed in the conversion.
    EXPECT_EQ(getPropertyCalls(host), 6);
    EXPECT_EQ(host.created(u"WithDefault") + host.created(u"WithoutDefault") +
                  host.created(u"FailingDefault"),
              6);
    EXPECT_EQ(host.live(), 0);
  }
}

// The two answers disagree on their kind: the first decides how the second
// is taken. An object where an object reference was promised is required; a
// plain value taken from an object is its default value.
TEST(SessionObjectAnswer, SecondAnswerIsTakenAsTheFirstOneWas) {
  RecordingHost host;
  host.addUnregistered(u"Value").on(u"", [](std::span<Param>) { return Value::i4(5); });
  int n = 0;
  bool objectFirst = true;
  host.add(kStore).on(u"GetProperty", [&](std::span<Param>) {
    // True for the first call when objectFirst is set, and for the second when it is not. With
    // objectFirst true the answers are object, then text; with false they are text, then object.
    const bool object = (++n == 1) == objectFirst;
    return object ? Value::object(host.make(u"Value")) : Value::text(u"plain");
  });
  std::u16string name = u"X";

  const ErrorState got = errorOf([&] { MMTS::GetConnectionProperty(name); });
  // The first answer was an object, so the text that follows is refused with "object required".
  // This happens inside the read, so the source has the chained name.
  EXPECT_EQ(got.number, 424);
  EXPECT_EQ(automation::toUtf8(got.source), automation::toUtf8(kChain + u"Ostrel"));
  // The object from the first answer is released although the read failed.
  EXPECT_EQ(host.live(), 0);

  // The handler's count goes on across reads, so it must start again for the next call to be the
  // first.
  n = 0;
  objectFirst = false;
  const Value plain = MMTS::GetConnectionProperty(name);
  // The first answer was a plain value, so the second, an object, is replaced by its default
  // value, 5.
  EXPECT_EQ(plain.type(), VarType::I4);
  EXPECT_EQ(plain.asI4(), 5);
  EXPECT_EQ(host.live(), 0);
}

// ---------------------------------------------------------------------------
// What the store is asked.

TEST(SessionStoreCalls, BothArgumentsGoByReferenceAsTextAndI4) {
  for (const auto& read : reads()) {
    SCOPED_TRACE(read.label);
    RecordingHost host;
    host.add(kStore).on(u"GetProperty", [](std::span<Param>) { return Value::text(u"v"); });
    // The result is dropped, since only the log matters. The store is already destroyed when the
    // trace is read.
    read.run();

    EXPECT_EQ(host.trace(),
              (std::vector<std::string>{
                  "VornSession.PropertyStore:create", "VornSession.PropertyStore.GetProperty",
                  "VornSession.PropertyStore.GetProperty", "VornSession.PropertyStore:destroy"}));
    for (const auto& call : host.callsTo(kStore)) {
      // Creation and destruction have an empty member name and no arguments to check.
      if (call.member.empty()) continue;
      EXPECT_EQ(call.instance, 1);
      EXPECT_NE(call.kind & automation::Method, 0u);
      EXPECT_EQ(call.kind & (automation::Put | automation::PutRef), 0u);
      ASSERT_EQ(call.args.size(), 2u);
      EXPECT_EQ(call.args[0].type, VarType::Text);
      EXPECT_TRUE(call.args[0].byRef);
      EXPECT_EQ(automation::toUtf8(call.args[0].value.asText()), automation::toUtf8(read.name));
      EXPECT_EQ(call.args[1].type, VarType::I4);
      EXPECT_TRUE(call.args[1].byRef);
      EXPECT_EQ(call.args[1].value.asI4(), automation::currentProcessId());
    }
    EXPECT_EQ(host.live(), 0);
  }
}

// Each read logs four entries: creation, two calls and destruction. Entries 0 to 3 belong to the
// first store and 4 to 7 to the second, so the first is gone before the second is created.
TEST(SessionStoreCalls, TwoReadsUseTwoStoresAndFourCalls) {
  RecordingHost host;
  host.add(kStore).on(u"GetProperty", [](std::span<Param>) { return Value::text(u"v"); });
  EXPECT_EQ(automation::toUtf8(MMTS::GetUserName()), "v");
  EXPECT_EQ(automation::toUtf8(MMTS::GetPropsString()), "v");
  EXPECT_EQ(host.created(kStore), 2);
  EXPECT_EQ(getPropertyCalls(host), 4);
  const auto calls = host.callsTo(kStore);
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[3].kind, testing::kDestroy);
  EXPECT_EQ(calls[3].instance, 1);
  EXPECT_EQ(calls[4].kind, testing::kCreate);
  EXPECT_EQ(calls[4].instance, 2);
  EXPECT_EQ(host.live(), 0);
}

// The store may write to both arguments: the second call sees what the first
// one left, the caller's name takes what the store wrote, and the text reads
// hand over a copy of their own name each time.
TEST(SessionStoreCalls, WritesToTheArgumentsReachTheCallerOnly) {
  RecordingHost host;
  // Counts calls over all the reads of this test, so each written name shows which call wrote it.
  int n = 0;
  host.add(kStore).on(u"GetProperty", [&](std::span<Param> args) {
    ++n;
    // Makes a single digit from the count, which works up to 9; this test reaches 6.
    args[0].value = Value::text(u"Renamed" + std::u16string(1, static_cast<char16_t>(u'0' + n)));
    args[1].value = Value::i4(args[1].value.asI4() + 1);
    return Value::text(u"v");
  });

  std::u16string name = u"UserName";
  MMTS::GetConnectionProperty(name);
  // Both calls wrote to the caller's variable, and the second write is what remains.
  EXPECT_EQ(automation::toUtf8(name), "Renamed2");

  MMTS::GetUserName();
  MMTS::GetUserName();
  const auto calls = host.callsTo(kStore);
  std::vector<std::string> names;
  std::vector<std::int32_t> pids;
  for (const auto& c : calls) {
    if (c.member.empty()) continue;
    names.push_back(automation::toUtf8(c.args[0].value.asText()));
    // Logged relative to the real process ID, so the expected numbers do not depend on the run.
    pids.push_back(c.args[1].value.asI4() - automation::currentProcessId());
  }
  // Arguments are logged before the handler changes them. Within a read the second call gets the
  // name written by the first; the next read starts from "UserName" again.
  EXPECT_EQ(names, (std::vector<std::string>{"UserName", "Renamed1", "UserName", "Renamed3",
                                             "UserName", "Renamed5"}));
  // The second call gets the process ID raised by 1. The next read starts from the real one, so
  // the store's change does not last beyond a read.
  EXPECT_EQ(pids, (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(host.live(), 0);
}

// A read handles its own failures and so starts with no error pending.
TEST(SessionPendingError, IsClearedAtTheStartOfARead) {
  RecordingHost host;
  auto& store = host.add(kStore);
  // Starts at -1, which tells a handler that never ran from one that saw no pending error.
  std::int32_t pendingSeen = -1;
  store.on(u"GetProperty", [&](std::span<Param>) {
    pendingSeen = automation::pendingError().number;
    return Value::text(u"v");
  });
  automation::setPendingError(hostError(5, u"Earlier", u"An earlier failure"));
  EXPECT_EQ(automation::toUtf8(MMTS::GetUserName()), "v");
  EXPECT_EQ(pendingSeen, 0);
  // The earlier error is not put back when the read has finished.
  EXPECT_EQ(automation::pendingError().number, 0);
}

}  // namespace
}  // namespace ostrel
