/*
 * Folds report rows into running figures in one pass, then words them as a line.
 */
#include "host/summary.h"

#include <charconv>

namespace ostrel::host {

void SummaryBuilder::add(std::string_view date, std::optional<double> cumulative) {
  if (!cumulative) return;
  const double v = *cumulative;
  // The row count lets the first value in whatever its sign; strict `<` keeps the earliest date on
  // ties: 5, -3, -3 gives the second row's. keepsDate() must match this test and the next.
  if (summary_.rows == 0 || v < summary_.lowest) {
    summary_.lowest = v;
    summary_.lowestDate = std::string(date);
  }
  if (v < 0 && !summary_.shortFrom) summary_.shortFrom = std::string(date);
  summary_.final = v;
  ++summary_.rows;
}

std::string quantityText(double value) {
  if (value == 0) return "0";  // also -0
  char buffer[32];
  // Writes no terminating zero, so the string is built up to `end`.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string summaryText(const AtpSummary& summary, std::string_view unit) {
  if (summary.rows == 0) return "No ATP rows";
  const std::string withUnit = unit.empty() ? std::string() : " " + std::string(unit);
  std::string out = "Final cumulative ATP " + quantityText(summary.final) + withUnit + "; lowest " +
                    quantityText(summary.lowest) + withUnit + " on " + summary.lowestDate + "; ";
  out += summary.shortFrom ? "short from " + *summary.shortFrom : std::string("never short");
  return out;
}

}  // namespace ostrel::host
