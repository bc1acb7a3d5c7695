#include "apps/args.h"

#include <charconv>

#include "automation/civil_date.h"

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

}  // namespace

std::optional<double> parseCutOff(std::string_view text) {
  if (text.size() != 10 && text.size() != 16) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  // Automation dates run from the year 100 to 9999.
  if (!y || !m || !d || *y < 100 || !automation::isCivilDate(*y, *m, *d)) return std::nullopt;
  automation::CivilDate date{*y, *m, *d, 0};
  if (text.size() == 16) {
    if (text[10] != 'T' || text[13] != ':') return std::nullopt;
    const auto hh = digits(text, 11, 2), mm = digits(text, 14, 2);
    if (!hh || !mm || *hh > 23 || *mm > 59) return std::nullopt;
    // Before 1899-12-30 the day counts down and the time of day still counts
    // up: 06:00 on day -10 is -10.25.
    date.seconds = *hh * 3600 + *mm * 60;
  }
  return automation::serialOf(date);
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
