#include "apps/args.h"

#include <charconv>

#include "automation/civil_date.h"

namespace ostrel::app {

std::optional<double> parseCutOff(std::string_view text) {
  // The date, or the date and a time of day in minutes after a 'T'. Before
  // 1899-12-30 the day counts down and the time of day still counts up:
  // 06:00 on day -10 is -10.25.
  const std::optional<automation::CivilDate> date =
      automation::parseDateText(text, {.blankBeforeTime = false, .seconds = false});
  if (!date) return std::nullopt;
  return automation::serialOf(*date);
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
