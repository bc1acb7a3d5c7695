// What a planner reads first in an ATP report: where the balance (the
// cumulative ATP) ends and how low it goes, and when the item is short: a day
// is short when the balance that holds on it is below zero. A balance holds
// from its row's date to the next row's date, and the last one after the
// report's end. Seen from today: short now or not, the next shortage (its
// first and last day, how long it lasts, how low it goes), how many short
// periods the report holds, and whether the report lies all in the past or
// all in the future.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/civil_date.h"

namespace ostrel::host {

// A day number (days since 1899-12-30) as a whole day, or kNoDay: for the
// days of the years 100 to 9999, those that the viewer shows as dates.
inline constexpr std::int32_t kNoDay = INT32_MIN;
inline std::int32_t wholeDay(std::optional<double> day) noexcept {
  if (!day || !automation::inSerialRange(*day)) return kNoDay;
  return static_cast<std::int32_t>(std::trunc(*day));
}

// "YYYY-MM-DD" of a whole day; "no date" for kNoDay.
std::string dayText(std::int32_t day);

// One stretch of short days: from the date of the row on which the balance
// falls below zero to the day before the row on which it is back at or above
// zero. Days are kNoDay where a row's date is not a readable date. Compact:
// a long history may hold many of them.
struct ShortPeriod {
  std::int32_t first = kNoDay;
  std::int32_t last = kNoDay;  // while open: kNoDay
  std::int32_t lowestDay = kNoDay;
  bool open = true;  // the report ends in it: no later row is back at or above zero
  double lowest = 0;
  // How many days it lasts, first and last included (closed and dated only).
  std::optional<std::int64_t> days() const noexcept {
    if (open || first == kNoDay || last == kNoDay) return std::nullopt;
    return static_cast<std::int64_t>(last) - first + 1;
  }
};

class SpillFile;

// The short periods of a report, in its order. A long history may hold
// hundreds of thousands of them: the latest `kept` stay in memory (the last
// one, which the summary still changes, always), the earlier ones go to a
// temporary file of the viewer's own (host/spill.h) and are read back from
// it. Read them in order through a Cursor.
class ShortPeriods {
 public:
  static constexpr std::size_t kKept = 4096;
  explicit ShortPeriods(std::size_t kept = kKept);
  ShortPeriods(const ShortPeriods& other);
  ShortPeriods& operator=(const ShortPeriods& other);
  ShortPeriods(ShortPeriods&&) noexcept;
  ShortPeriods& operator=(ShortPeriods&&) noexcept;
  ~ShortPeriods();

  std::size_t size() const noexcept { return spilled_ + recent_.size(); }
  bool empty() const noexcept { return size() == 0; }
  ShortPeriod operator[](std::size_t i) const;
  ShortPeriod front() const { return (*this)[0]; }
  ShortPeriod& back() { return recent_.back(); }
  void push_back(const ShortPeriod& period);

  // The periods by index, cheapest in order: those in the file are read a
  // few hundred at a time.
  class Cursor {
   public:
    explicit Cursor(const ShortPeriods& periods) : periods_(&periods) {}
    const ShortPeriod& operator[](std::size_t i);

   private:
    static constexpr std::size_t kChunk = 256;
    const ShortPeriods* periods_;
    std::size_t base_ = 0, count_ = 0;
    ShortPeriod chunk_[kChunk];
  };

  // Calls f(period) for each in order.
  template <class F>
  void forEach(F&& f) const {
    Cursor cursor(*this);
    for (std::size_t i = 0, n = size(); i < n; ++i) f(cursor[i]);
  }

 private:
  void readSpilled(std::size_t first, std::size_t count, ShortPeriod* out) const;

  std::size_t kept_;
  std::vector<ShortPeriod> recent_;  // after the spilled ones
  std::size_t spilled_ = 0;
  std::unique_ptr<SpillFile> file_;
};

struct AtpSummary {
  std::size_t rows = 0;                  // rows that have a cumulative ATP
  std::size_t shortRows = 0;             // of them, with the balance below zero
  double final = 0;                      // the cumulative ATP of the last of them
  double lowest = 0;                     // the lowest cumulative ATP ...
  std::string lowestDate;                // ... and the first date on which it stands
  std::optional<std::string> shortFrom;  // the first date below zero
  ShortPeriods periods;                  // in the report's order
  // The span of the rows' days; allDated when every row's date is readable.
  std::int32_t firstDay = kNoDay, lastDay = kNoDay;
  bool allDated = true;
};

// Collects the summary row by row, in the report's order (dates as shown,
// UTF-8); rows without a cumulative ATP are left out. The text of a date is
// asked for (dateText()) only when the summary keeps it.
class SummaryBuilder {
 public:
  // `keptPeriods`: how many short periods stay in memory (ShortPeriods).
  explicit SummaryBuilder(std::size_t keptPeriods = ShortPeriods::kKept) {
    summary_.periods = ShortPeriods(keptPeriods);
  }
  template <class DateText>
  void add(std::optional<double> day, std::optional<double> cumulative, DateText&& dateText) {
    if (!cumulative) return;
    const double v = *cumulative;
    const bool keep = keepsDate(v);
    step(wholeDay(day), v, keep ? std::string_view(dateText()) : std::string_view());
  }
  void add(std::string_view date, std::optional<double> day, std::optional<double> cumulative) {
    add(day, cumulative, [date] { return date; });
  }
  const AtpSummary& summary() const noexcept { return summary_; }

 private:
  // Whether a row with this cumulative ATP would keep its date.
  bool keepsDate(double cumulative) const noexcept {
    return summary_.rows == 0 || cumulative < summary_.lowest ||
           (cumulative < 0 && !summary_.shortFrom);
  }
  void step(std::int32_t day, double cumulative, std::string_view date);
  AtpSummary summary_;
  bool inShort_ = false;
};

// The report seen from today (a day number): where today lies against the
// report's days, whether the balance that holds today is below zero, and the
// shortage that holds today or else the next one after it. Without today or
// with a row whose date is not readable, `span` is Unknown and the rest is
// not worked out.
struct Outlook {
  enum class Span { Unknown, Past, Current, Future };
  Span span = Span::Unknown;
  std::int32_t today = kNoDay;
  bool shortNow = false;
  std::optional<std::size_t> next;  // in periods: the shortage of today, or the next one
};
Outlook outlookOf(const AtpSummary& summary, std::optional<double> today);

// The summary as lines of text ("Final cumulative ATP 160 Pcs; lowest -90
// Pcs on 2027-03-27", what holds today and what comes next, and the short
// periods); for a report without rows "No ATP rows". The unit may be empty.
std::vector<std::string> summaryLines(const AtpSummary& summary, const Outlook& outlook,
                                      std::string_view unit);

// Parts of those lines, for the page: a period as "from 2027-01-14 to
// 2027-01-22 (9 days), lowest -24 Pcs on 2027-01-20", what holds today, and
// the short periods in one phrase.
std::string periodText(const ShortPeriod& period, std::string_view unit);
std::string todayText(const AtpSummary& summary, const Outlook& outlook, std::string_view unit);
std::string periodsText(const AtpSummary& summary);

// A quantity in its shortest exact form ("-12.5", "0").
std::string quantityText(double value);

}  // namespace ostrel::host
