// VornLocale.DateFormatter, created by ProgID and called as the component
// calls it: the pattern by value, the date by reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation.h"
#include "host/standins.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::Value;
using automation::VarType;

// Registers every class in host::dataComponents() before each test, so that automation::create can
// find the formatter by its ProgID, and holds the registrations until TearDown.
class DateFormatter : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& s : host::dataComponents()) {
      registrations_.push_back(automation::registerClass(s.progId, s.factory));
    }
  }
  void TearDown() override { registrations_.clear(); }

  // Calls the formatter once on a private copy of the date. The copy lets the cases stay const and
  // gives the by-reference argument a variable that can be compared with the original afterwards.
  static std::string format(const char16_t* pattern, const Value& date) {
    const auto formatter = automation::create(u"VornLocale.DateFormatter");
    Value own = date;
    const Value result =
        formatter.call(u"VornDateFormat", {Arg::byVal(Value::text(pattern)), Arg::byRef(own)});
    // The caller's date is left as it was.
    EXPECT_EQ(own.type(), date.type());
    // Matching std::optional(true) means that a comparison without an answer fails as well as one
    // that answers false.
    EXPECT_EQ(automation::equals(own, date), std::optional(true));
    EXPECT_EQ(result.type(), VarType::Text);
    return automation::toUtf8(result.asText());
  }

  std::vector<automation::ClassRegistration> registrations_;
};

TEST_F(DateFormatter, WritesYearMonthDayForThePattern) {
  struct Case {
    Value date;
    const char* text;
  };
  // Dates are day counts from 1899-12-30, so 2.0 is 1900-01-01 and 61.0 is 1900-03-01, which
  // leaves no room for a 29 February in 1900. For -1.5 the day is the whole part, -1, giving
  // 1899-12-29; rounding down to -2 would give the 28th. Plain numbers are taken as day counts
  // too, and an Empty value counts as 0.
  const Case cases[] = {
      {Value::date(0.0), "1899-12-30"},  // the zero date too
      {Value::date(-0.0), "1899-12-30"},
      {Value::date(46387.0), "2026-12-31"},
      {Value::date(46387.5), "2026-12-31"},  // the time of day is not part of the pattern
      {Value::date(46387.75), "2026-12-31"},
      {Value::date(1.0), "1899-12-31"},
      {Value::date(2.0), "1900-01-01"},
      {Value::date(61.0), "1900-03-01"},
      {Value::date(36585.0), "2000-02-29"},
      {Value::date(-1.5), "1899-12-29"},  // before day 0, the time runs forward
      {Value::date(-657434.0), "0100-01-01"},
      {Value::date(2958465.5), "9999-12-31"},
      {Value::r8(46022.0), "2025-12-31"},
      {Value::i4(46023), "2026-01-01"},
      {Value::i2(2), "1900-01-01"},
      {Value(), "1899-12-30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format(u"YYYY-MM-DD", c.date), c.text);
  }
}

// The parts may come in any order, in either case and with nothing between them. An empty pattern
// gives empty text rather than some default format.
TEST_F(DateFormatter, OtherPatternsKeepTheirOtherCharacters) {
  const Value date = Value::date(46387.0);
  EXPECT_EQ(format(u"DD/MM/YYYY", date), "31/12/2026");
  EXPECT_EQ(format(u"yyyyMMdd", date), "20261231");
  EXPECT_EQ(format(u"Cut-off YYYY.MM.DD!", date), "Cut-off 2026.12.31!");
  EXPECT_EQ(format(u"", date), "");
}

TEST_F(DateFormatter, ErrorsCarryTheFormattersSource) {
  const auto formatter = automation::create(u"VornLocale.DateFormatter");
  // Runs one failing call and checks the whole error: number, source and the standard description
  // for that number.
  const auto expectError = [&](std::initializer_list<Arg> args, std::int32_t number) {
    const automation::ErrorState e =
        testing::errorOf([&] { formatter.call(u"VornDateFormat", args); });
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.source, u"VornLocale.DateFormatter");
    EXPECT_EQ(e.description, automation::standardDescription(number));
  };
  const Value pattern = Value::text(u"YYYY-MM-DD");
  Value null = Value::null();
  // Text is refused even when it reads as a date.
  Value text = Value::text(u"2026-12-31");
  // One day past 9999-12-31, which is day 2958465. The next value is one day before 0100-01-01,
  // given as a plain number to show that the range holds for numbers too.
  Value tooLate = Value::date(2958466.0);
  Value tooEarly = Value::r8(-657435.0);
  Value date = Value::date(46387.0);
  expectError({Arg::byVal(pattern), Arg::byRef(null)}, automation::errc::InvalidUseOfNull);
  expectError({Arg::byVal(pattern), Arg::byRef(text)}, automation::errc::TypeMismatch);
  expectError({Arg::byVal(pattern), Arg::byRef(tooLate)}, automation::errc::InvalidProcedureCall);
  expectError({Arg::byVal(pattern), Arg::byRef(tooEarly)}, automation::errc::InvalidProcedureCall);
  expectError({Arg::byVal(pattern)}, automation::errc::ArgumentNotOptional);
  // The date is valid here, so only the extra argument can cause the error.
  expectError({Arg::byVal(pattern), Arg::byRef(date), Arg::byVal(pattern)},
              automation::errc::WrongArgumentCount);
}

}  // namespace
}  // namespace ostrel
