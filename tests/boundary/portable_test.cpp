// libostrel on Linux through its entry points: registration in the process,
// the class object, late-bound calls by name as a Windows client makes them,
// the arguments of Show, how errors reach the caller, and when the library
// may be unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "component/clsATP.h"
#include "component/portable/ostrel_server.h"
#include "host/foundation.h"
#include "tests/boundary/show_host.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"
#include "tests/support/thrown_kinds.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::ErrorState;
using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;
using testing::BoundaryShowHost;
using testing::errorOf;
using testing::RecordingHost;
namespace errc = automation::errc;

// Each test starts with the class registered and ends with it removed. Objects made in a test body
// are destroyed before TearDown runs, so the unload check there sees only what the test leaked.
class Registered : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a class that
  // was not registered.
  void SetUp() override { ASSERT_EQ(DllRegisterServer(), server::kOk); }
  void TearDown() override {
    EXPECT_EQ(DllUnregisterServer(), server::kOk);
    // Must follow the unregistering: a registration alone makes DllCanUnloadNow answer kFalse.
    // After it, kOk means that no instance or server lock is left over from the test.
    EXPECT_EQ(DllCanUnloadNow(), server::kOk);
  }
};

TEST_F(Registered, CreatesByProgIdAndCallsGetLocalCnnByName) {
  RecordingHost host;
  // The leading blank is deliberate: the text must come back untrimmed.
  host.add(u"VornHost.Environment").property(u"LocalCnn", Value::text(u" Data Source=erp "));
  const Object atp = automation::create(u"Ostrel.clsATP");
  EXPECT_EQ(atp.call(u"GetLocalCnn").asText(), u" Data Source=erp ");
  // Names are matched without regard to case; a read works as a call.
  EXPECT_EQ(atp.get(u"getlocalcnn").asText(), u" Data Source=erp ");
  // atp is still alive here, so zero means that the instance holds no host object between calls.
  EXPECT_EQ(host.live(), 0);
}

TEST_F(Registered, RegisteringTwiceIsHarmlessAndUnregisteringRemovesTheClass) {
  EXPECT_EQ(DllRegisterServer(), server::kOk);
  EXPECT_TRUE(automation::create(u"ostrel.clsatp"));
  // One call undoes both registrations, the one from SetUp and the one above: registering is not
  // counted.
  EXPECT_EQ(DllUnregisterServer(), server::kOk);
  const ErrorState error = errorOf([] { automation::create(u"Ostrel.clsATP"); });
  EXPECT_EQ(error.number, errc::CannotCreateObject);
  EXPECT_EQ(DllUnregisterServer(), server::kOk);  // nothing left to remove
  EXPECT_EQ(DllRegisterServer(), server::kOk);    // for TearDown
}

TEST_F(Registered, ErrorsOfTheCoreReachTheCallerUnchanged) {
  RecordingHost host;  // no environment registered
  const Object atp = automation::create(u"Ostrel.clsATP");
  // Names the caller, so that the source check below can tell the core's own error from one raised
  // under the caller's name.
  automation::ErrorSource caller(u"Client");
  const ErrorState error = errorOf([&] { atp.call(u"GetLocalCnn"); });
  EXPECT_EQ(error.number, errc::CannotCreateObject);
  EXPECT_EQ(error.source, u"Ostrel.clsATP");
  EXPECT_EQ(error.description, automation::standardDescription(errc::CannotCreateObject));

  // The instance stays usable: the next call starts from nothing.
  host.add(u"VornHost.Environment").property(u"LocalCnn", Value::text(u"cnn"));
  EXPECT_EQ(atp.call(u"GetLocalCnn").asText(), u"cnn");
}

// This program, libostrel and the automation library each carry their own
// copy of the C++ runtime. Whatever a host of this program throws unwinds
// through libostrel's core and the automation library back to the client,
// whose edge sorts it by kind (caughtError, in this program); an
// out-of-memory is sorted on the way, by the automation library's call of the
// host, into its automation error under the core's source.
TEST_F(Registered, WhatAHostThrowsCrossesLibostrelToTheClientsEdge) {
  // Each kind gets a fresh host and a fresh instance, so a failure of one kind cannot colour the
  // next.
  for (const auto& kind : testing::thrownKinds()) {
    RecordingHost host;
    host.add(u"VornHost.Environment").on(u"LocalCnn", [&](std::span<Param>) -> Value {
      kind.raise();
      return {};
    });
    const Object atp = automation::create(u"Ostrel.clsATP");
    // Declared outside the try block so that it is still in effect when the handler sorts the
    // exception.
    const automation::ErrorSource caller(testing::kEdgeCaller);
    ErrorState caught;
    try {
      atp.call(u"GetLocalCnn");
      // Not fatal: the loop goes on, and the comparison below then also fails for a kind that
      // expects an error, because caught is still in its default state.
      ADD_FAILURE() << kind.name << ": no error";
    } catch (...) {
      // Takes no argument because it sorts the exception being handled, so it has to be called
      // inside the handler.
      caught = automation::caughtError();
    }
    // Only the out-of-memory kind changes on the way: it leaves the host as NoMemory and arrives
    // as OutOfMemory with the core as its source. The other kinds must arrive exactly as listed.
    const ErrorState expected = kind.expected.number == errc::NoMemory
                                    ? ErrorState{errc::OutOfMemory,
                                                 clsATP::kSource,
                                                 automation::standardDescription(errc::OutOfMemory),
                                                 {},
                                                 0}
                                    : kind.expected;
    EXPECT_EQ(caught, expected) << kind.name;
    // The unwinding must have released the environment object as well.
    EXPECT_EQ(host.live(), 0) << kind.name;
  }
}

// A late-bound call of Show reaches the host exactly as the core's Show
// called with the values given.
struct ShowForm {
  // Also becomes the suffix of the test's name, so it has to be unique within the suite and made
  // of letters, digits or underscores.
  const char* label;
  std::vector<Value> args;
  // Applies to all arguments of the call alike.
  bool byRef;
  double date;  // what the call stands for, with item 1001 and BOM 0
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const ShowForm& f, std::ostream* os) { *os << f.label; }

// Registered already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShowForms : public Registered, public ::testing::WithParamInterface<ShowForm> {};

TEST_P(ShowForms, ReachTheHostAsTheCoresShowWithTheseValues) {
  std::vector<std::string> expected;
  {
    // Lives in its own block because both hosts register the same ProgIDs: this one has to be gone
    // before the second is made.
    BoundaryShowHost direct;
    EXPECT_FALSE(clsATP::Show(1001, GetParam().date, 0));
    expected = direct.calls();
    // Without this, two empty recordings would compare equal and the test would pass having shown
    // nothing.
    ASSERT_FALSE(expected.empty());
  }
  BoundaryShowHost show;
  // A copy that can be written to, since the parameter is const and by-reference arguments need
  // variables of their own. The original stays as the yardstick for the last check.
  std::vector<Value> values = GetParam().args;
  std::vector<Arg> args;
  // By-reference arguments refer to the elements of values, so that vector must not grow or be
  // reassigned until the checks are done.
  for (auto& v : values) args.push_back(GetParam().byRef ? Arg::byRef(v) : Arg::byVal(v));
  const Object atp = automation::create(u"Ostrel.clsATP");
  const Value result = atp.call(u"Show", std::span<const Arg>(args));
  EXPECT_EQ(result.type(), VarType::Bool);
  EXPECT_FALSE(result.asBool());
  // The recorded lines hold the type marks as well as the text, such as "date " or " ref ", so an
  // argument passed on unconverted would show up as a difference.
  EXPECT_EQ(show.calls(), expected);
  EXPECT_EQ(show.host.live(), 0);
  // By-reference arguments come back as they went.
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The comparison yields an optional, so a result that is neither true nor false fails here
    // too.
    EXPECT_EQ(automation::equals(values[i], GetParam().args[i]), std::optional(true));
  }
}

// Arguments left out and Empty ones both stand for date 0 and BOM 0. In the last form each type
// needs converting: the i2 1001 becomes the item, the double 46387.0 the date, and 0.4 rounds to
// BOM 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, ShowForms,
    ::testing::Values(
        ShowForm{"onlyTheItem", {Value::i4(1001)}, false, 0.0},
        ShowForm{"onlyTheItemByReference", {Value::i4(1001)}, true, 0.0},
        ShowForm{"itemAndZeroDate", {Value::i4(1001), Value::date(0.0)}, false, 0.0},
        ShowForm{"allThree", {Value::i4(1001), Value::date(0.0), Value::i4(0)}, false, 0.0},
        ShowForm{"emptyDateAndBom", {Value::i4(1001), Value(), Value()}, false, 0.0},
        ShowForm{"dated", {Value::i4(1001), Value::date(46387.5)}, false, 46387.5},
        ShowForm{"otherNumericTypesByReference",
                 {Value::i2(1001), Value::r8(46387.0), Value::r8(0.4)},
                 true,
                 46387.0}),
    [](const auto& info) { return std::string(info.param.label); });

// The instance is made before either host exists, so the same object serves the failing call and
// the later good one.
TEST_F(Registered, AReportErrorReachesTheCallerAsMinusOneAndTheInstanceStaysUsable) {
  const Object atp = automation::create(u"Ostrel.clsATP");
  {
    // Result answers False only when asked with "OK"; otherwise it answers this text, which Show
    // turns into the description of the error.
    BoundaryShowHost show(u"No rows for the item");
    EXPECT_EQ(errorOf([&] { atp.call(u"Show", {Arg::byVal(Value::i4(1001))}); }),
              (ErrorState{-1, u"-1", u"No rows for the item", {}, 0}));
    EXPECT_EQ(show.host.live(), 0);
  }
  // With an empty error text the same call ends without an error and returns False.
  BoundaryShowHost quiet;
  EXPECT_FALSE(atp.call(u"Show", {Arg::byVal(Value::i4(1001))}).asBool());
}

struct BadArgs {
  const char* label;
  std::vector<Value> args;
  // Also selects the expected description, which is the standard text for that number.
  std::int32_t number;
};

class ShowArguments : public Registered, public ::testing::WithParamInterface<BadArgs> {};

// These errors arise while the arguments are matched and converted, before the core runs, so they
// carry the caller's source and not Ostrel.clsATP. No host is set up, as none should be reached.
TEST_P(ShowArguments, FailWithThePlatformNumberAndTheCallersSource) {
  std::vector<Arg> args;
  for (const auto& v : GetParam().args) args.push_back(Arg::byVal(v));
  const Object atp = automation::create(u"Ostrel.clsATP");
  automation::ErrorSource caller(u"Client");
  const ErrorState error = errorOf([&] { atp.call(u"Show", std::span<const Arg>(args)); });
  EXPECT_EQ(error.number, GetParam().number);
  EXPECT_EQ(error.source, u"Client");
  EXPECT_EQ(error.description, automation::standardDescription(GetParam().number));
}

// Null is refused where Empty is accepted as zero. The overflow cases leave the 32-bit range: 3e9
// is above 2147483647, and -2147483649 is one below the minimum of -2147483648.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowArguments,
    ::testing::Values(BadArgs{"none", {}, errc::ArgumentNotOptional},
                      BadArgs{"tooMany",
                              {Value::i4(1), Value::date(0), Value::i4(0), Value::i4(0)},
                              errc::WrongArgumentCount},
                      BadArgs{"textItem", {Value::text(u"x")}, errc::TypeMismatch},
                      BadArgs{"nullItem", {Value::null()}, errc::TypeMismatch},
                      BadArgs{"nullDate", {Value::i4(1), Value::null()}, errc::TypeMismatch},
                      BadArgs{"itemOverflow", {Value::r8(3e9)}, errc::Overflow},
                      BadArgs{"bomOverflow",
                              {Value::i4(1), Value::date(0), Value::r8(-2147483649.0)},
                              errc::Overflow}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registered, UnknownMembersAndPutsAreMissingMembers) {
  const Object atp = automation::create(u"Ostrel.clsATP");
  EXPECT_EQ(errorOf([&] { atp.call(u"BuildFilter"); }).number, errc::NoSuchMember);
  EXPECT_EQ(errorOf([&] { atp.call(u"GetUserID"); }).number, errc::NoSuchMember);
  // Reading GetLocalCnn like a property works, but assigning to it is reported as a missing
  // member, not as a read-only one.
  EXPECT_EQ(errorOf([&] { atp.put(u"GetLocalCnn", Value::text(u"x")); }).number,
            errc::NoSuchMember);
  // The member is found this time, so the surplus argument is what gets reported.
  EXPECT_EQ(errorOf([&] { atp.call(u"GetLocalCnn", {Arg::byVal(Value::i4(1))}); }).number,
            errc::WrongArgumentCount);
}

// Does without the Registered fixture because a registration would itself keep DllCanUnloadNow at
// kFalse and hide the counts under test.
TEST(ClassObject, MakesIndependentInstancesAndCountsThemAndItsLocks) {
  RecordingHost host;
  host.add(u"VornHost.Environment").property(u"LocalCnn", Value::text(u"c"));
  void* handle = nullptr;
  ASSERT_EQ(DllGetClassObject(server::kClassId, &handle), server::kOk);
  // Takes over the reference that DllGetClassObject handed out, so it is released when factory
  // goes out of scope.
  const Object factory = Object::attach(handle);
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);  // the class object alone keeps nothing

  Object first = factory.call(u"CreateInstance").asObject();
  Object second = factory.call(u"CreateInstance").asObject();
  EXPECT_NE(first.handle(), second.handle());
  EXPECT_EQ(first.call(u"GetLocalCnn").asText(), u"c");
  EXPECT_EQ(DllCanUnloadNow(), server::kFalse);
  // Two instances were counted, so releasing one leaves the library in use; only the second
  // release frees it.
  first.reset();
  EXPECT_EQ(DllCanUnloadNow(), server::kFalse);
  second.reset();
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);

  factory.call(u"LockServer", {Arg::byVal(Value::boolean(true))});
  EXPECT_EQ(DllCanUnloadNow(), server::kFalse);
  factory.call(u"LockServer", {Arg::byVal(Value::boolean(false))});
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);
  // An unlock without a lock does not count below zero.
  factory.call(u"LockServer", {Arg::byVal(Value::boolean(false))});
  // If the surplus unlock had taken the count to -1, this lock would only bring it back to 0 and
  // the next check would read kOk.
  factory.call(u"LockServer", {Arg::byVal(Value::boolean(true))});
  EXPECT_EQ(DllCanUnloadNow(), server::kFalse);
  factory.call(u"LockServer", {Arg::byVal(Value::boolean(false))});
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);
}

TEST(ClassObject, OnlyForTheClassIdentityOfClsATP) {
  // Starts as a non-null junk value, so the null check below proves that a refused request clears
  // the caller's pointer.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(u"{00000000-0000-0000-0000-000000000000}", &handle),
            server::kClassNotAvailable);
  EXPECT_EQ(handle, nullptr);
  // A ProgID is not accepted in place of the class identity.
  EXPECT_EQ(DllGetClassObject(u"Ostrel.clsATP", &handle), server::kClassNotAvailable);
  EXPECT_EQ(DllGetClassObject(nullptr, &handle), server::kClassNotAvailable);
  EXPECT_EQ(DllGetClassObject(server::kClassId, nullptr), server::kPointer);
  ASSERT_EQ(DllGetClassObject(u"{b67eea05-8f3c-492f-9df6-582807d65bbf}", &handle), server::kOk);
  // Gives back the reference just received; nothing else would release it.
  Object::attach(handle).reset();
}

// The first check relies on earlier tests in this process having left no registration, instance or
// lock behind.
TEST(Unloading, RegistrationKeepsTheLibraryLoaded) {
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);
  ASSERT_EQ(DllRegisterServer(), server::kOk);
  EXPECT_EQ(DllCanUnloadNow(), server::kFalse);
  ASSERT_EQ(DllUnregisterServer(), server::kOk);
  EXPECT_EQ(DllCanUnloadNow(), server::kOk);
}

// Loaded at run time as a host loads it: the entry points by name, and the
// library unloaded once it allows it.
TEST(Loading, ByNameThroughDlopen) {
  void* lib = dlopen(OSTREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Status = std::int32_t (*)();
  // The cast is unchecked: Status has to match the exported functions, which take nothing and
  // return a 32-bit status.
  auto reg = reinterpret_cast<Status>(dlsym(lib, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Status>(dlsym(lib, "DllUnregisterServer"));
  auto canUnload = reinterpret_cast<Status>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);
  ASSERT_NE(canUnload, nullptr);
  // Only looked up, not called, because it takes arguments and does not fit Status.
  EXPECT_NE(dlsym(lib, "DllGetClassObject"), nullptr);
  // Only the entry points are exported.
  EXPECT_EQ(dlsym(lib, "_ZN6ostrel6clsATP11GetLocalCnnEv"), nullptr);
  {
    // The block ends the lives of the host and the instance before dlclose, since releasing the
    // instance runs code of the library.
    RecordingHost host;
    host.add(u"VornHost.Environment").property(u"LocalCnn", Value::text(u"loaded"));
    ASSERT_EQ(reg(), server::kOk);
    Object atp = automation::create(u"Ostrel.clsATP");
    EXPECT_EQ(atp.call(u"GetLocalCnn").asText(), u"loaded");
    // Unregistering while atp lives leaves the instance as the only thing holding the library,
    // which the next two checks depend on.
    EXPECT_EQ(unreg(), server::kOk);
    EXPECT_EQ(canUnload(), server::kFalse);  // the instance still lives
    atp.reset();
    EXPECT_EQ(canUnload(), server::kOk);
  }
  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
}  // namespace ostrel
