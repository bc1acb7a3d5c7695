// The command line's arguments over any text. A cut-off date that it accepts
// is written YYYY-MM-DD or YYYY-MM-DDTHH:MM, names a real day and time, and
// is that day and time as an automation date. An ID is accepted exactly when
// it is decimal digits after an optional "-" within 32 bits, as that number.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/args.h"
#include "tests/fuzz/fuzz_input.h"

namespace ostrel::fuzz {
namespace {

bool digitsAt(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int number(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

void checkId(std::string_view text, const std::string& input) {
  const std::optional<std::int32_t> id = app::parseId(text);
  const std::size_t first = text.starts_with('-') ? 1 : 0;
  std::optional<std::int64_t> expected;
  if (text.size() > first && digitsAt(text, first, text.size() - first)) {
    // Leading zeros aside, more than ten digits are out of range anyway.
    const std::size_t from = text.find_first_not_of('0', first);
    if (from == std::string_view::npos) {
      expected = 0;
    } else if (text.size() - from <= 10) {
      const std::int64_t magnitude = std::stoll(std::string(text.substr(from)));
      const std::int64_t value = first == 1 ? -magnitude : magnitude;
      if (value >= INT32_MIN && value <= INT32_MAX) expected = value;
    }
  }
  OSTREL_FUZZ_CHECK(id.has_value() == expected.has_value() && (!id || *id == *expected),
                    "ID " + (id ? std::to_string(*id) : std::string("refused")) + input);
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::fuzz;
  namespace chrono = std::chrono;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string input = " for '" + std::string(text) + "'";
  checkId(text, input);
  const std::optional<double> date = ostrel::app::parseCutOff(text);
  if (!date) return 0;

  const bool withTime = text.size() == 16;
  OSTREL_FUZZ_CHECK(text.size() == 10 || withTime, "accepted a length" + input);
  OSTREL_FUZZ_CHECK(digitsAt(text, 0, 4) && text[4] == '-' && digitsAt(text, 5, 2) &&
                        text[7] == '-' && digitsAt(text, 8, 2),
                    "accepted a day not written YYYY-MM-DD" + input);
  if (withTime) {
    OSTREL_FUZZ_CHECK(
        text[10] == 'T' && digitsAt(text, 11, 2) && text[13] == ':' && digitsAt(text, 14, 2),
        "accepted a time not written THH:MM" + input);
  }
  const chrono::year_month_day day{chrono::year(number(text, 0, 4)),
                                   chrono::month(static_cast<unsigned>(number(text, 5, 2))),
                                   chrono::day(static_cast<unsigned>(number(text, 8, 2)))};
  OSTREL_FUZZ_CHECK(day.ok(), "accepted a day that does not exist" + input);
  const int hours = withTime ? number(text, 11, 2) : 0;
  const int minutes = withTime ? number(text, 14, 2) : 0;
  OSTREL_FUZZ_CHECK(hours < 24 && minutes < 60, "accepted a time that does not exist" + input);

  // Days since 1899-12-30; before it the day counts down and the time of day
  // still counts up, so the fraction goes the other way.
  constexpr chrono::sys_days kEpoch = chrono::year(1899) / 12 / 30;
  const double days = static_cast<double>((chrono::sys_days(day) - kEpoch).count());
  const double fraction = (hours * 60 + minutes) / 1440.0;
  const double expected = days < 0 ? days - fraction : days + fraction;
  OSTREL_FUZZ_CHECK(std::fabs(*date - expected) < 1e-9,
                    "gave " + std::to_string(*date) + ", not " + std::to_string(expected) + input);
  return 0;
}
