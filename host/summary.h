// What a planner reads first in an ATP report: where the cumulative ATP
// ends, how low it goes and on which date, and from which date the item is
// short (its cumulative ATP below zero), or that it never is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::host {

struct AtpSummary {
  std::size_t rows = 0;                  // rows that have a cumulative ATP
  double final = 0;                      // the cumulative ATP of the last of them
  double lowest = 0;                     // the lowest cumulative ATP ...
  std::string lowestDate;                // ... and the first date on which it stands
  std::optional<std::string> shortFrom;  // the first date below zero
};

// Collects the summary row by row, in the report's order (dates as shown,
// UTF-8); rows without a cumulative ATP are left out.
class SummaryBuilder {
 public:
  void add(std::string_view date, std::optional<double> cumulative);
  // Whether a row with this cumulative ATP would keep its date (the caller
  // need not work out the date's text otherwise).
  bool keepsDate(double cumulative) const noexcept {
    return summary_.rows == 0 || cumulative < summary_.lowest ||
           (cumulative < 0 && !summary_.shortFrom);
  }
  const AtpSummary& summary() const noexcept { return summary_; }

 private:
  AtpSummary summary_;
};

// The summary as one line of text: "Final cumulative ATP 160 Pcs; lowest
// -90 on 2027-03-27; short from 2026-10-25" (or "never short"); for a
// report without rows "No ATP rows". The unit may be empty.
std::string summaryText(const AtpSummary& summary, std::string_view unit);

// A quantity in its shortest exact form ("-12.5", "0").
std::string quantityText(double value);

}  // namespace ostrel::host
