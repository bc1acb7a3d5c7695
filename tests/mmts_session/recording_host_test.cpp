// The recording host itself, seen from a caller of the automation layer: what
// it logs, how its failure rules and handlers answer, and what it counts as
// alive.
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
using testing::hostError;
using testing::RecordingHost;

TEST(RecordingHost, LogsMemberKindAndArgumentsAsTheyArrived) {
  RecordingHost host;
  // The fake registers "Do" and the test calls "dO": the lookup ignores case, while the record
  // keeps the caller's spelling. Returning the argument count, 3, shows that the handler received
  // all the arguments.
  host.add(u"Test.Fake").on(u"Do", [](std::span<Param> args) {
    // Writes to the by-reference argument. The caller's text becomes "written", yet the record
    // must still show "in", so the host has to log the arguments as they were before the handler
    // ran.
    args[1].value = Value::text(u"written");
    return Value::i4(static_cast<std::int32_t>(args.size()));
  });
  {
    // The object must go out of scope before the log is read: its release adds the third record,
    // after the creation and the call.
    Object fake = automation::create(u"Test.Fake");
    Value text = Value::text(u"in");
    const Value answer =
        fake.call(u"dO", {Arg::byVal(Value::i2(3)), Arg::byRef(text), Arg::byVal(Value::r8(2.5))});
    EXPECT_EQ(answer.asI4(), 3);
    EXPECT_EQ(automation::toUtf8(text.asText()), "written");
  }
  const auto calls = host.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, testing::kCreate);
  EXPECT_EQ(calls[2].kind, testing::kDestroy);
  const auto& call = calls[1];
  EXPECT_EQ(automation::toUtf8(call.progId), "Test.Fake");
  EXPECT_EQ(call.instance, 1);
  EXPECT_EQ(automation::toUtf8(call.member), "dO");
  // The kind is tested as a bit, so a call may carry other flags beside Method.
  EXPECT_NE(call.kind & automation::Method, 0u);
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0].type, VarType::I2);
  EXPECT_FALSE(call.args[0].byRef);
  EXPECT_EQ(call.args[0].value.asI2(), 3);
  EXPECT_EQ(call.args[1].type, VarType::Text);
  EXPECT_TRUE(call.args[1].byRef);
  EXPECT_EQ(automation::toUtf8(call.args[1].value.asText()), "in");
  EXPECT_EQ(call.args[2].type, VarType::R8);
  EXPECT_EQ(host.trace(),
            (std::vector<std::string>{"Test.Fake:create", "Test.Fake.dO", "Test.Fake:destroy"}));
  EXPECT_EQ(host.live(), 0);
}

TEST(RecordingHost, FailsTheNthCallAcrossInstancesWithTheExactError) {
  RecordingHost host;
  ErrorState error = hostError(-2147467259, u"Vorn.Something", u"It broke");
  error.helpFile = u"help.chm";
  error.helpContext = 42;
  host.add(u"Test.Fake").on(u"Run", [](std::span<Param>) { return Value::i4(1); });
  // Adding the same name again reaches the class that already has the Run handler, so the rule and
  // the handler apply together. The 2 counts calls over the whole class: first's Run is call 1 and
  // succeeds, second's RUN is call 2 and fails, and first's next Run is call 3 and succeeds again.
  host.add(u"Test.Fake").fail(u"run", error, 2);

  Object first = automation::create(u"Test.Fake");
  Object second = automation::create(u"Test.Fake");
  EXPECT_EQ(first.call(u"Run").asI4(), 1);
  const ErrorState got = errorOf([&] { second.call(u"RUN"); });
  EXPECT_EQ(got.number, error.number);
  EXPECT_EQ(automation::toUtf8(got.source), "Vorn.Something");
  EXPECT_EQ(automation::toUtf8(got.description), "It broke");
  EXPECT_EQ(automation::toUtf8(got.helpFile), "help.chm");
  EXPECT_EQ(got.helpContext, 42);
  EXPECT_EQ(first.call(u"Run").asI4(), 1);
  EXPECT_EQ(host.live(), 2);
  first.reset();
  second.reset();
  EXPECT_EQ(host.live(), 0);
  // Counts creations, so unlike live() it does not fall when the objects are reset.
  EXPECT_EQ(host.created(u"Test.Fake"), 2);
  // The failing call is logged like the others.
  EXPECT_EQ(host.callsTo(u"Test.Fake")[3].instance, 2);
}

TEST(RecordingHost, AbsentMembersAndRefusedCreationGiveThePlatformErrors) {
  RecordingHost host;
  auto& fake = host.add(u"Test.Fake");
  host.add(u"Test.Refused").refuseCreation();
  // Names the running code while it is in scope. Errors that the automation layer raises itself
  // take this name as their source, as the checks for "Caller" below show.
  automation::ErrorSource source(u"Caller");

  Object object = automation::create(u"Test.Fake");
  ErrorState got = errorOf([&] { object.call(u"Missing"); });
  EXPECT_EQ(got.number, automation::errc::NoSuchMember);
  EXPECT_EQ(automation::toUtf8(got.source), "Caller");
  // Released here so that live() at the end of the test counts only what the later creations leave
  // behind.
  object.reset();

  got = errorOf([] { automation::create(u"Test.Refused"); });
  EXPECT_EQ(got.number, automation::errc::CannotCreateObject);
  EXPECT_EQ(automation::toUtf8(got.source), "Caller");
  EXPECT_EQ(got.description, automation::standardDescription(automation::errc::CannotCreateObject));
  // A refused creation does not count as a created object.
  EXPECT_EQ(host.created(u"Test.Refused"), 0);

  // The reference from add() stays connected to the registered class, so refusal can be switched
  // on and off between creations.
  fake.refuseCreation();
  got = errorOf([] { automation::create(u"Test.Fake"); });
  EXPECT_EQ(got.number, automation::errc::CannotCreateObject);
  fake.refuseCreation(false);
  // The created object is a temporary that dies at the end of this statement, which is why live()
  // is 0 on the next line.
  EXPECT_TRUE(automation::create(u"Test.Fake"));
  EXPECT_EQ(host.live(), 0);
}

TEST(RecordingHost, ClassesAreGoneWithTheHost) {
  {
    RecordingHost host;
    host.add(u"Test.Temporary");
    EXPECT_TRUE(automation::create(u"Test.Temporary"));
  }
  // The same name worked inside the block, so the error shows that the host's destructor withdrew
  // its classes.
  EXPECT_EQ(errorOf([] { automation::create(u"Test.Temporary"); }).number,
            automation::errc::CannotCreateObject);
}

TEST(RecordingHost, PropertiesKeepPutsPerInstanceAndHoldNothingAfterwards) {
  RecordingHost host;
  std::vector<std::string> seen;
  auto& viewer = host.add(u"Test.Viewer");
  // Three kinds of property: Caption starts with a value, Data starts without one, and Title has
  // only a put handler, so reading it fails with NoSuchMember below.
  viewer.property(u"Caption", Value::text(u"none"))
      .property(u"Data")
      .onPut(u"Title", [&](const Value& v) { seen.push_back(automation::toUtf8(v.asText())); });
  host.addUnregistered(u"Test.Data");

  EXPECT_EQ(automation::toUtf8(viewer.propertyValue(u"Caption").asText()), "none");
  {
    Object a = automation::create(u"Test.Viewer");
    a.put(u"caption", Value::text(u"first"));
    // After this statement only the property of a holds the data object, so the object lives as
    // long as a keeps it.
    a.put(u"Data", Value::object(host.make(u"Test.Data")));
    a.put(u"Title", Value::text(u"T"));
    Object b = automation::create(u"Test.Viewer");
    EXPECT_EQ(automation::toUtf8(b.get(u"Caption").asText()), "none");
    EXPECT_EQ(automation::toUtf8(a.get(u"Caption").asText()), "first");
    // With two viewers alive, the class-level reading gives "none", which b, the newer one, holds,
    // and not the "first" that was put on a.
    EXPECT_EQ(automation::toUtf8(viewer.propertyValue(u"Caption").asText()), "none");
    b.reset();
    EXPECT_EQ(host.live(), 2);  // a and the data object it holds
    // This is the third viewer: a is instance 1 and the b just released was instance 2. The search
    // of the log below relies on that number.
    b = automation::create(u"Test.Viewer");
    b.put(u"Caption", Value::text(u"last"));
    // Both viewers now refer to the same data object, so the logged put must still name instance 1
    // of Test.Data.
    b.put(u"Data", Value::object(a.get(u"Data").asObject()));
    EXPECT_EQ(errorOf([&] { a.get(u"Title"); }).number, automation::errc::NoSuchMember);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"T"}));
  EXPECT_EQ(host.live(), 0);
  // The value put on the newest viewer can still be read after its destruction, although a,
  // holding "first", was destroyed after b.
  EXPECT_EQ(automation::toUtf8(viewer.propertyValue(u"Caption").asText()), "last");
  const Value data = viewer.propertyValue(u"Data");
  // The kept value still has the object type but an empty reference. Keeping the reference itself
  // would hold the data object alive, and live() could not be 0.
  EXPECT_TRUE(data.isObject());
  EXPECT_FALSE(data.asObject());

  // The put of the object is logged with the fake it referred to.
  const auto puts = host.callsTo(u"Test.Viewer");
  // Without this flag the test would pass if no record matched, since the checks sit inside the
  // condition.
  bool found = false;
  for (const auto& c : puts) {
    if (c.member == u"Data" && c.instance == 3) {
      found = true;
      ASSERT_EQ(c.args.size(), 1u);
      EXPECT_EQ(c.args[0].type, VarType::Object);
      EXPECT_EQ(automation::toUtf8(c.args[0].objectClass), "Test.Data");
      EXPECT_EQ(c.args[0].objectInstance, 1);
      EXPECT_NE(c.kind & (automation::Put | automation::PutRef), 0u);
    }
  }
  EXPECT_TRUE(found);
}

TEST(RecordingHost, DefaultValueMemberAnswersTheEmptyName) {
  RecordingHost host;
  host.addUnregistered(u"Test.Field").on(u"", [](std::span<Param>) {
    return Value::text(u"value");
  });
  const Object field = host.make(u"Test.Field");
  // Nothing calls the member by hand: converting the object to text does it. Since field is still
  // alive, no destruction follows and the last record is that call.
  EXPECT_EQ(automation::toUtf8(automation::toText(Value::object(field))), "value");
  EXPECT_EQ(host.callsTo(u"Test.Field").back().member, u"");
}

}  // namespace
}  // namespace ostrel
