// The summary ahead of the rows: the balance at the end and its lowest, the
// short periods (a day is short when the balance that holds on it is below
// zero), and what holds today and comes next.
#include "host/summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "automation/civil_date.h"

namespace ostrel::host {
namespace {

// An empty total stands for a row that has no cumulative ATP, which differs from a balance of 0.
struct Row {
  const char* date;  // YYYY-MM-DD
  std::optional<double> total;
};

// Reads year, month and day from fixed positions, so "2026-11-05" gives 2026, 11 and 5. The text
// must have zero-padded months and days; std::stoi throws where it finds no digits.
double day(const char* date) {
  const std::string s(date);
  return static_cast<double>(automation::dayNumber(
      std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))));
}

// Feeds the rows to the builder in the order listed. Nothing here sorts them, so a test must list
// its rows in the order it means.
AtpSummary summarize(const std::vector<Row>& rows) {
  SummaryBuilder b;
  for (const Row& r : rows) b.add(r.date, day(r.date), r.total);
  return b.summary();
}

// Takes the same path for each case: rows to summary, summary and today to outlook, then both to
// text. One summary serves both steps, so the outlook and the lines describe the same periods.
std::vector<std::string> lines(const std::vector<Row>& rows, const char* today,
                               const char* unit = "Pcs") {
  const AtpSummary s = summarize(rows);
  return summaryLines(s, outlookOf(s, day(today)), unit);
}

// Short from 11-05 to 11-08 (back on 11-09), and again from 11-12 to the end.
const std::vector<Row> kTwice = {{"2026-11-01", 10},    {"2026-11-05", -6},    {"2026-11-09", 4},
                                 {"2026-11-12", -12.5}, {"2026-11-20", -12.5}, {"2026-11-25", -3}};

// A balance holds until the next row replaces it. The -6 of 11-05 therefore still stands on 11-08,
// although no row carries that date, and the 4 of 11-09 ends the period.
TEST(Summary, ShortPeriodsRunFromTheFirstShortDayToTheDayBeforeTheBalanceRecovers) {
  const AtpSummary s = summarize(kTwice);
  ASSERT_EQ(s.periods.size(), 2u);
  EXPECT_EQ(dayText(s.periods[0].first), "2026-11-05");
  EXPECT_EQ(dayText(s.periods[0].last), "2026-11-08");
  // Both ends count: 11-05, 11-06, 11-07 and 11-08.
  EXPECT_EQ(s.periods[0].days(), 4);
  EXPECT_FALSE(s.periods[0].open);
  EXPECT_EQ(s.periods[0].lowest, -6);
  // The lowest is the first day on which it stands; the report ends short.
  EXPECT_EQ(dayText(s.periods[1].lowestDay), "2026-11-12");
  // No row after 11-12 brings the balance back to zero or above, so the period has no known end
  // and no length.
  EXPECT_TRUE(s.periods[1].open);
  EXPECT_EQ(s.periods[1].days(), std::nullopt);
  // Counts rows, not days: 11-05, 11-12, 11-20 and 11-25.
  EXPECT_EQ(s.shortRows, 4u);
  // -12.5 stands on both 11-12 and 11-20; the earlier date is expected for the whole report too.
  EXPECT_EQ(s.lowestDate, "2026-11-12");
  EXPECT_EQ(s.shortFrom, "2026-11-05");

  // A row of the same day that recovers ends a shortage of one day.
  const AtpSummary sameDay = summarize({{"2026-11-01", -1}, {"2026-11-01", 5}});
  ASSERT_EQ(sameDay.periods.size(), 1u);
  // Ending the period on the day before the recovery would put its end, 10-31, ahead of its start,
  // 11-01. The expected length is one day instead.
  EXPECT_EQ(sameDay.periods[0].days(), 1);
  // Rows without a cumulative ATP change nothing.
  const AtpSummary gaps =
      summarize({{"2026-11-01", -1}, {"2026-11-02", std::nullopt}, {"2026-11-03", -2}});
  EXPECT_EQ(gaps.periods.size(), 1u);
  // The row without a total neither splits the shortage nor enters the row count, so three rows
  // added give 2.
  EXPECT_EQ(gaps.rows, 2u);
}

TEST(Summary, SaysFromTodayWhetherTheItemIsShortAndWhatComes) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    const char* today;
    std::vector<std::string> expected;
  };
  // The balance falls to exactly 0 without going below it, which pins the limit: zero is not
  // short.
  const std::vector<Row> never = {{"2026-11-02", 500}, {"2026-11-20", 0}};
  const std::vector<Case> cases = {
      {"never short",
       never,
       "2026-11-10",
       {"Final cumulative ATP 0 Pcs; lowest 0 Pcs on 2026-11-20",
        "Today (2026-11-10): not short; no shortage ahead", "Never short"}},
      {"short now",
       kTwice,
       "2026-11-06",
       {"Final cumulative ATP -3 Pcs; lowest -12.5 Pcs on 2026-11-12",
        "Today (2026-11-06): short now, from 2026-11-05 to 2026-11-08 (4 days), lowest -6 Pcs on "
        "2026-11-05",
        "Short in 2 periods (4 of 6 rows), the first from 2026-11-05"}},
      {"short later",
       kTwice,
       "2026-11-09",
       {"Final cumulative ATP -3 Pcs; lowest -12.5 Pcs on 2026-11-12",
        "Today (2026-11-09): not short; next shortage from 2026-11-12, still short at the "
        "report's end, lowest -12.5 Pcs on 2026-11-12",
        "Short in 2 periods (4 of 6 rows), the first from 2026-11-05"}},
      {"the last day of a shortage is short",
       kTwice,
       "2026-11-08",
       {"Final cumulative ATP -3 Pcs; lowest -12.5 Pcs on 2026-11-12",
        "Today (2026-11-08): short now, from 2026-11-05 to 2026-11-08 (4 days), lowest -6 Pcs on "
        "2026-11-05",
        "Short in 2 periods (4 of 6 rows), the first from 2026-11-05"}},
      {"all past, ending short",
       kTwice,
       "2027-01-02",
       {"Final cumulative ATP -3 Pcs; lowest -12.5 Pcs on 2026-11-12",
        "All in the past: its last day 2026-11-25 is before today (2027-01-02); at its end short "
        "since 2026-11-12, lowest -12.5 Pcs on 2026-11-12",
        "Short in 2 periods (4 of 6 rows), the first from 2026-11-05"}},
      {"all past, never short",
       never,
       "2027-01-02",
       {"Final cumulative ATP 0 Pcs; lowest 0 Pcs on 2026-11-20",
        "All in the past: its last day 2026-11-20 is before today (2027-01-02); at its end not "
        "short",
        "Never short"}},
      {"all future",
       kTwice,
       "2026-10-01",
       {"Final cumulative ATP -3 Pcs; lowest -12.5 Pcs on 2026-11-12",
        "All in the future: its first day 2026-11-01 is after today (2026-10-01); the first "
        "shortage from 2026-11-05 to 2026-11-08 (4 days), lowest -6 Pcs on 2026-11-05",
        "Short in 2 periods (4 of 6 rows), the first from 2026-11-05"}},
      {"empty", {}, "2026-11-10", {"No ATP rows"}},
  };
  // Compares the whole list, so an extra, missing or reordered line fails as well as a wrong word.
  for (const Case& c : cases) EXPECT_EQ(lines(c.rows, c.today), c.expected) << c.name;
}

TEST(Summary, WithoutTodayOrReadableDatesSaysNothingOfToday) {
  const AtpSummary s = summarize(kTwice);
  EXPECT_EQ(outlookOf(s, std::nullopt).span, Outlook::Span::Unknown);
  SummaryBuilder undated;
  // The date text has no day number, yet the balance of -4 must still count as short.
  undated.add("soon", std::nullopt, -4.0);
  const AtpSummary u = undated.summary();
  const Outlook o = outlookOf(u, day("2026-11-10"));
  EXPECT_EQ(o.span, Outlook::Span::Unknown);
  // No line speaks of today, the unread date appears as given, an empty unit leaves no stray space
  // after the number, and counts of one take the singular "period" and "row".
  EXPECT_EQ(summaryLines(u, o, ""),
            (std::vector<std::string>{"Final cumulative ATP -4; lowest -4 on soon",
                                      "Short in 1 period (1 of 1 row), from soon"}));
}

}  // namespace
}  // namespace ostrel::host
