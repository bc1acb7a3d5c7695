#include "apps/args.h"

#include <charconv>
#include <chrono>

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

// Days from 1970-01-01 (the system clock's epoch) to 1899-12-30, the
// automation epoch.
constexpr int kAutomationEpoch = 25569;

}  // namespace

std::optional<double> parseCutOff(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 10 && text.size() != 16) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const year_month_day civil{year{*y}, month{static_cast<unsigned>(*m)},
                             day{static_cast<unsigned>(*d)}};
  // Automation dates run from the year 100 to 9999.
  if (!civil.ok() || *y < 100) return std::nullopt;
  double date = static_cast<double>(sys_days(civil).time_since_epoch().count() + kAutomationEpoch);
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

std::optional<std::int32_t> parseId(std::string_view text) {
  const std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
  if (text.size() == first) return std::nullopt;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ostrel::app
