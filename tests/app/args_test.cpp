// The cut-off date and the IDs of the ostrel-host command line.
#include "apps/args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel::app {
namespace {

// An empty optional stands for a text that must be refused. A time adds its share of a day to the
// serial: 06:30 is 6.5 hours, so 2027-01-31T06:30 gives 46418 + 6.5 / 24, about 46418.2708.
TEST(CutOffArgument, ReadsDatesAndTimesAsAutomationDates) {
  struct Case {
    const char* text;
    std::optional<double> date;
  };
  const std::vector<Case> cases = {
      {"2026-12-31", 46387.0},
      {"2027-01-31", 46418.0},
      {"2027-01-31T12:00", 46418.5},
      {"2027-01-31T06:30", 46418.0 + 6.5 / 24},
      {"1899-12-30", 0.0},
      {"1899-12-29T06:00", -1.25},  // before the epoch the time still counts up
      {"2024-02-29", 45351.0},
      {"9999-12-31", 2958465.0},
      // Not dates.
      {"2023-02-29", std::nullopt},
      {"2027-13-01", std::nullopt},
      {"2027-00-10", std::nullopt},
      {"2027-04-31", std::nullopt},
      {"2027-1-31", std::nullopt},
      {"2027-01-31T24:00", std::nullopt},
      {"2027-01-31T12:60", std::nullopt},
      {"2027-01-31 12:00", std::nullopt},
      {"2027-01-31T12", std::nullopt},
      {"0099-12-31", std::nullopt},
      {"31.01.2027", std::nullopt},
      {"", std::nullopt},
      {"+027-01-31", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = parseCutOff(c.text);
    // This must stop the test on a mismatch: the check below reads both optionals, and c.date may
    // be empty when got is not.
    ASSERT_EQ(got.has_value(), c.date.has_value());
    if (got) {
      // 1e-9 of a day is less than a tenth of a millisecond, enough slack for fractions such as
      // 6.5 / 24 that have no exact double.
      EXPECT_NEAR(*got, *c.date, 1e-9);
    }
  }
}

TEST(IdArgument, TakesDecimalDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> id;
  };
  // Both ends of the 32-bit range are taken and 2147483648, one past the top, is refused, not
  // wrapped. The lowest value is written as a subtraction because 2147483648 does not fit an int.
  const std::vector<Case> cases = {
      {"42", 42},
      {"0", 0},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"5.0", std::nullopt},
      {"１２", std::nullopt},  // full-width digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing the optionals checks acceptance and value together, so a refused "0x10" cannot
    // pass for the ID 0.
    EXPECT_EQ(parseId(c.text), c.id);
  }
}

}  // namespace
}  // namespace ostrel::app
