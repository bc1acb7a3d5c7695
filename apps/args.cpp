#include "apps/args.h"

#include <cstdint>

namespace ostrel::app {

namespace {

// The digits of text[from, from + count) as a number; nothing unless they
// are all digits.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1899-12-30 to the civil date y-m-d.
std::int64_t serialOf(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

}  // namespace

std::optional<double> parseCutOff(std::string_view text) {
  if (text.size() != 10 && text.size() != 16) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  // Automation dates run from the year 100 to 9999.
  if (!y || !m || !d || *y < 100 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) {
    return std::nullopt;
  }
  double date = static_cast<double>(serialOf(*y, *m, *d));
  if (text.size() == 16) {
    if (text[10] != 'T' || text[13] != ':') return std::nullopt;
    const auto hh = digits(text, 11, 2), mm = digits(text, 14, 2);
    if (!hh || !mm || *hh > 23 || *mm > 59) return std::nullopt;
    // Before 1899-12-30 the day counts down and the time of day still counts
    // up: 06:00 on day -10 is -10.25.
    const double time = (*hh * 60 + *mm) / 1440.0;
    date += date < 0 ? -time : time;
  }
  return date;
}

}  // namespace ostrel::app
