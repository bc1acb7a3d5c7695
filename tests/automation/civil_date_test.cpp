// The calendar of automation dates and the one date text of the command
// line, the stand-in database and the viewer (automation/civil_date.h).
#include "automation/civil_date.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "automation/text.h"

namespace ostrel::automation {
namespace {

bool dateFromSerial(double serial, CivilDate& out) {
  const auto found = civilOfSerial(serial);
  if (found) out = *found;
  return found.has_value();
}

TEST(DateText, FormsAndSerials) {
  constexpr DateTextForm kAll{};
  constexpr DateTextForm kMinutesAfterT{.blankBeforeTime = false, .seconds = false};
  struct Case {
    std::u16string_view text;
    std::optional<double> serial;  // with every form allowed
    bool minutesAfterT;            // also in the narrow form
  };
  const Case cases[] = {
      {u"1899-12-30", 0.0, true},
      {u"1899-12-31", 1.0, true},
      {u"1900-01-01", 2.0, true},
      {u"1900-03-01", 61.0, true},
      {u"2026-12-31", 46387.0, true},
      {u"2026-12-31 12:00", 46387.5, false},
      {u"2026-12-31T12:00", 46387.5, true},
      {u"2026-12-31T18:00:00", 46387.75, false},
      {u"2026-12-31 01:01:01", 46387.0 + 3661.0 / 86400, false},
      // Before day 0 the day counts down and the time of day still up.
      {u"1899-12-29 12:00", -1.5, false},
      {u"1899-12-29T06:00", -1.25, true},
      {u"1899-12-20T06:00", -10.25, true},
      {u"2000-02-29", 36585.0, true},
      {u"0100-01-01", -657434.0, true},
      {u"9999-12-31", 2958465.0, true},
      {u"9999-12-31T23:59:59", 2958465.0 + 86399.0 / 86400, false},
      // Not dates in any form.
      {u"2026-02-29", std::nullopt, false},
      {u"2027-04-31", std::nullopt, false},
      {u"2026-13-01", std::nullopt, false},
      {u"2026-00-10", std::nullopt, false},
      {u"2026-1-01", std::nullopt, false},
      {u"26-12-31", std::nullopt, false},
      {u"0099-12-31", std::nullopt, false},
      {u"2026-12-31 24:00", std::nullopt, false},
      {u"2026-12-31T12:60", std::nullopt, false},
      {u"2026-12-31T12:00:60", std::nullopt, false},
      {u"2026-12-31T12", std::nullopt, false},
      {u"2026-12-31T12:00:0", std::nullopt, false},
      {u"2026-12-31x", std::nullopt, false},
      {u"2026-12-31 12:00x", std::nullopt, false},
      {u"2026-12-31_12:00", std::nullopt, false},
      {u"+026-12-31", std::nullopt, false},
      {u"31.12.2026", std::nullopt, false},
      {u"abcd-ef-gh", std::nullopt, false},
      {u"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    const std::optional<CivilDate> parsed = parseDateText(c.text, kAll);
    ASSERT_EQ(parsed.has_value(), c.serial.has_value());
    // UTF-8 (as SQLite gives it) reads as UTF-16 does.
    const std::string utf8 = toUtf8(c.text);
    const std::optional<CivilDate> narrow = parseDateText(std::string_view(utf8), kAll);
    ASSERT_EQ(narrow.has_value(), parsed.has_value());
    EXPECT_EQ(parseDateText(c.text, kMinutesAfterT).has_value(), c.minutesAfterT);
    if (!parsed) continue;
    EXPECT_DOUBLE_EQ(serialOf(*parsed), *c.serial);
    EXPECT_DOUBLE_EQ(serialOf(*narrow), *c.serial);
    CivilDate back;
    ASSERT_TRUE(dateFromSerial(*c.serial, back));
    EXPECT_EQ(back.year, parsed->year);
    EXPECT_EQ(back.month, parsed->month);
    EXPECT_EQ(back.day, parsed->day);
    EXPECT_EQ(back.seconds, parsed->seconds);
  }
}

TEST(CivilDates, SerialsRoundToTheSecondWithinTheAutomationRange) {
  CivilDate d;
  // Half a second before midnight is the next day.
  ASSERT_TRUE(dateFromSerial(46387.0 + 86399.6 / 86400.0, d));
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20270101);
  EXPECT_EQ(d.seconds, 0);
  // A negative date counts its time forward from its own day.
  ASSERT_TRUE(dateFromSerial(-0.25, d));
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 18991230);
  EXPECT_EQ(d.seconds, 6 * 3600);
  // The last second of 9999 stays in range.
  ASSERT_TRUE(dateFromSerial(2958465.99999999, d));
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 99991231);
  // The first day of the year 100, with a time of day too.
  ASSERT_TRUE(dateFromSerial(-657434.5, d));
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 1000101);
  for (double bad : {2958466.0, -657435.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(dateFromSerial(bad, d)) << bad;
  }
}

}  // namespace
}  // namespace ostrel::automation
