// GetLocalCnn of the core against a recording environment: the text as the
// environment reports it, the conversion of other values, the errors and
// their sources, and that no environment outlives a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/clsATP.h"
#include "tests/support/other_value.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::ErrorState;
using automation::Value;
using testing::errorOf;
using testing::hostError;
using testing::RecordingHost;

constexpr char16_t kEnvironment[] = u"VornHost.Environment";

// The error expected when the platform layer raises on the component's behalf: the component's
// source, the standard description for the number, no help file and help context 0.
ErrorState platformError(std::int32_t number) {
  return {number, clsATP::kSource, automation::standardDescription(number), {}, 0};
}

struct TextCase {
  const char* label;
  // What the environment's property holds. It may be of a type other than text, in which case
  // expected is its converted form.
  Value localCnn;
  std::u16string expected;
};

class GetLocalCnnText : public ::testing::TestWithParam<TextCase> {};

TEST_P(GetLocalCnnText, ReturnsTheEnvironmentsTextAsItIs) {
  RecordingHost host;
  host.add(kEnvironment).property(u"LocalCnn", GetParam().localCnn);
  EXPECT_EQ(clsATP::GetLocalCnn(), GetParam().expected);
  EXPECT_EQ(host.created(kEnvironment), 1);
  // The environment must already be gone when GetLocalCnn has returned, not merely when the host
  // is torn down.
  EXPECT_EQ(host.live(), 0);
  // One property read, with no arguments, and nothing else.
  const auto calls = host.callsTo(kEnvironment);
  // This has to be an ASSERT: the lines below index into calls and would read past its end if the
  // read had not happened.
  ASSERT_EQ(calls.size(), 3u);  // create, the read, destroy
  EXPECT_EQ(calls[1].member, u"LocalCnn");
  EXPECT_EQ(calls[1].kind, unsigned{automation::Get});
  EXPECT_TRUE(calls[1].args.empty());
}

// Texts must come back character for character, without trimming or cutting at a NUL. That row
// gives the length 3 explicitly, since building the string from the pointer alone would stop after
// "a". The last three rows are converted: Empty to "", the I4 42 to "42" and the I2 -7 to "-7".
INSTANTIATE_TEST_SUITE_P(
    Values, GetLocalCnnText,
    ::testing::Values(
        TextCase{"plain", Value::text(u"Provider=SQLOLEDB;Data Source=erp;Initial Catalog=AIS"),
                 u"Provider=SQLOLEDB;Data Source=erp;Initial Catalog=AIS"},
        TextCase{"empty", Value::text(u""), u""},
        TextCase{"blanks", Value::text(u"  Data Source=x;  "), u"  Data Source=x;  "},
        TextCase{"controls", Value::text(u"\tA=1;\r\nB=2\n"), u"\tA=1;\r\nB=2\n"},
        TextCase{"nonAscii", Value::text(u"Data Source=库存;用户=演示"),
                 u"Data Source=库存;用户=演示"},
        TextCase{"embeddedNul", Value::text(std::u16string(u"a\0b", 3)),
                 std::u16string(u"a\0b", 3)},
        TextCase{"emptyValue", Value(), u""}, TextCase{"integer", Value::i4(42), u"42"},
        TextCase{"negativeShort", Value::i2(-7), u"-7"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrorCase {
  const char* label;
  // A plain function pointer, so the lambdas in the table can't capture anything; each sets up the
  // host that the test body passes in.
  void (*arrange)(RecordingHost&);
  ErrorState expected;
};

class GetLocalCnnError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GetLocalCnnError, FailsAndHoldsNothing) {
  RecordingHost host;
  GetParam().arrange(host);
  // The whole ErrorState is compared, so the source, description and help fields count as well as
  // the number.
  EXPECT_EQ(errorOf([] { clsATP::GetLocalCnn(); }), GetParam().expected);
  EXPECT_EQ(host.live(), 0);
}

// The rows fall into two groups. Where the platform layer finds the fault (Null, no text form, no
// object, no such member), the error carries the component's source. Where the environment itself
// fails, its error must arrive unchanged, with its own source and help file. The "noLocalCnn" row
// registers a different property, so that creation succeeds and only the member lookup fails.
INSTANTIATE_TEST_SUITE_P(
    Errors, GetLocalCnnError,
    ::testing::Values(
        ErrorCase{
            "null",
            [](RecordingHost& h) { h.add(kEnvironment).property(u"LocalCnn", Value::null()); },
            platformError(automation::errc::InvalidUseOfNull)},
        ErrorCase{"noTextForm",
                  [](RecordingHost& h) { h.add(kEnvironment).property(u"LocalCnn", otherValue()); },
                  platformError(automation::errc::TypeMismatch)},
        ErrorCase{"notRegistered", [](RecordingHost&) {},
                  platformError(automation::errc::CannotCreateObject)},
        ErrorCase{"creationRefused", [](RecordingHost& h) { h.add(kEnvironment).refuseCreation(); },
                  platformError(automation::errc::CannotCreateObject)},
        ErrorCase{"noLocalCnn",
                  [](RecordingHost& h) { h.add(kEnvironment).property(u"RemoteCnn"); },
                  platformError(automation::errc::NoSuchMember)},
        ErrorCase{"environmentFails",
                  [](RecordingHost& h) {
                    // The property also has a readable value, so the row fails only if the
                    // arranged error wins over it.
                    h.add(kEnvironment)
                        .property(u"LocalCnn", Value::text(u"x"))
                        .fail(u"LocalCnn",
                              {-2147217843, u"Provider", u"Login failed", u"p.hlp", 7});
                  },
                  ErrorState{-2147217843, u"Provider", u"Login failed", u"p.hlp", 7}},
        ErrorCase{"hostNumber",
                  [](RecordingHost& h) {
                    h.add(kEnvironment)
                        .property(u"LocalCnn")
                        .fail(u"LocalCnn", hostError(1001, u"VornHost", u"No session"));
                  },
                  hostError(1001, u"VornHost", u"No session")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GetLocalCnn, MakesANewEnvironmentOnEveryCallAndKeepsNone) {
  RecordingHost host;
  host.add(kEnvironment).property(u"LocalCnn", Value::text(u"Data Source=a"));
  EXPECT_EQ(clsATP::GetLocalCnn(), u"Data Source=a");
  EXPECT_EQ(host.live(), 0);
  // The second call must not reuse the first environment, although the answer is the same; the
  // creation count of 2 below checks that.
  EXPECT_EQ(clsATP::GetLocalCnn(), u"Data Source=a");
  EXPECT_EQ(host.live(), 0);
  EXPECT_EQ(host.created(kEnvironment), 2);
  // One after the other: the first is gone before the second is made.
  const std::vector<std::string> expected = {
      "VornHost.Environment:create",   "VornHost.Environment.LocalCnn",
      "VornHost.Environment:destroy",  "VornHost.Environment:create",
      "VornHost.Environment.LocalCnn", "VornHost.Environment:destroy"};
  // The counts alone would also fit two environments that overlap. The order of the trace rules
  // that out: the first destroy comes before the second create.
  EXPECT_EQ(host.trace(), expected);
}

TEST(GetLocalCnn, AFailedCallLeavesTheNextOneUnaffected) {
  RecordingHost host;
  // The final 1 limits the failure to a single read: the first call meets the error, and the
  // second gets the text from the same arrangement.
  host.add(kEnvironment)
      .property(u"LocalCnn", Value::text(u"Data Source=b"))
      .fail(u"LocalCnn", hostError(5, u"VornHost", u"busy"), 1);
  EXPECT_EQ(errorOf([] { clsATP::GetLocalCnn(); }), hostError(5, u"VornHost", u"busy"));
  EXPECT_EQ(clsATP::GetLocalCnn(), u"Data Source=b");
  EXPECT_EQ(host.live(), 0);
}

TEST(GetLocalCnn, RaisesWithItsOwnSourceWhateverTheCallersIs) {
  RecordingHost host;
  // Nothing is registered with the host, so the call below fails at creation. Its error must name
  // the component even though "SomeCaller" is the source in force here.
  automation::ErrorSource outer(u"SomeCaller");
  EXPECT_EQ(errorOf([] { clsATP::GetLocalCnn(); }).source, clsATP::kSource);
  // The caller's source is back once the call is over.
  EXPECT_EQ(automation::ErrorSource::current(), u"SomeCaller");
}

}  // namespace
}  // namespace ostrel
