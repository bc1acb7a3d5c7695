// Civil dates (the proleptic Gregorian calendar of <chrono>) and the day
// numbers of automation dates: days counted from 1899-12-30, the time of day
// as the fraction, whose absolute value counts (-1.25 is 1899-12-29 06:00).
//
// This is the calendar arithmetic and the date text of the command line, the
// stand-in host's database and viewer, and the portable backend's date text;
// the platform's own conversions (the COM backend, the component's date
// text) do not use it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::automation {

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  int seconds = 0;  // of the day
};

// Day 0 of the automation dates.
inline constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};

// The automation range: every date from 1 January 100 to 31 December 9999,
// times of day included, lies strictly between these two serials (day
// -657434 is 1 January 100, and so is -657434.5: a negative date's fraction
// is its time of day).
inline constexpr double kBeforeFirstSerial = -657435.0;
inline constexpr double kAfterLastSerial = 2958466.0;
constexpr bool inSerialRange(double serial) noexcept {
  return serial > kBeforeFirstSerial && serial < kAfterLastSerial;
}

// Whether year-month-day is a date of the calendar (a 30 February is not).
constexpr bool isCivilDate(int year, int month, int day) noexcept {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return std::chrono::year_month_day{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

// The day number of a civil date (no range check; a day past the month's end
// counts on into the next month).
constexpr std::int64_t dayNumber(int year, int month, int day) noexcept {
  const std::chrono::sys_days days{std::chrono::year{year} /
                                   std::chrono::month{static_cast<unsigned>(month)} / 1};
  return (days - kDayZero).count() + day - 1;
}

// The year, month and day of a day number (`seconds` stays 0). Day numbers
// are those of the years -32767 to 32767.
constexpr CivilDate civilOfDay(std::int64_t day) noexcept {
  const std::chrono::year_month_day ymd{kDayZero +
                                        std::chrono::days{static_cast<std::int32_t>(day)}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), 0};
}

// The automation date of a civil date and its time of day.
constexpr double serialOf(const CivilDate& date) noexcept {
  const auto days = static_cast<double>(dayNumber(date.year, date.month, date.day));
  const double fraction = date.seconds / 86400.0;
  return days >= 0 ? days + fraction : days - fraction;
}

// The civil date and time of an automation date, rounded to the nearest
// second; nothing outside the automation range (the years 100 to 9999).
inline std::optional<CivilDate> civilOfSerial(double serial) noexcept {
  if (!inSerialRange(serial)) return std::nullopt;
  const double whole = std::trunc(serial);
  auto day = static_cast<std::int64_t>(whole);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(serial - whole) * 86400.0));
  if (seconds >= 86400) {
    // Rounded up to the next midnight, unless that leaves the range.
    if (day == 2958465) {
      seconds = 86399;
    } else {
      seconds -= 86400;
      ++day;
    }
  }
  CivilDate out = civilOfDay(day);
  out.seconds = static_cast<int>(seconds);
  if (out.year < 100 || out.year > 9999) return std::nullopt;
  return out;
}

// Which date texts a reader takes (see parseDateText).
struct DateTextForm {
  bool blankBeforeTime = true;  // "YYYY-MM-DD HH:MM" besides "YYYY-MM-DDTHH:MM"
  bool seconds = true;          // "HH:MM:SS" besides "HH:MM"
};

// A date text as the command line, the database and the viewer read it:
// "YYYY-MM-DD", alone or followed by the time of day "HH:MM" or "HH:MM:SS"
// after a 'T' or a blank (as `form` allows), and nothing else. The date is
// one of the calendar in the years 100 to 9999 (no 30 February), the time
// from 00:00:00 to 23:59:59. In UTF-16 or UTF-8 (straight from SQLite).
template <typename Char>
constexpr std::optional<CivilDate> parseDateText(std::basic_string_view<Char> text,
                                                 DateTextForm form = {}) noexcept {
  const auto number = [text](std::size_t at, std::size_t count) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const std::size_t size = text.size();
  if (size != 10 && size != 16 && !(size == 19 && form.seconds)) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  CivilDate d{number(0, 4), number(5, 2), number(8, 2), 0};
  if (d.year < 100 || !isCivilDate(d.year, d.month, d.day)) return std::nullopt;
  if (size == 10) return d;
  if (!(text[10] == 'T' || (text[10] == ' ' && form.blankBeforeTime)) || text[13] != ':') {
    return std::nullopt;
  }
  const int hours = number(11, 2), minutes = number(14, 2);
  int seconds = 0;
  if (size == 19) {
    if (text[16] != ':') return std::nullopt;
    seconds = number(17, 2);
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
    return std::nullopt;
  }
  d.seconds = hours * 3600 + minutes * 60 + seconds;
  return d;
}
inline std::optional<CivilDate> parseDateText(std::string_view text,
                                              DateTextForm form = {}) noexcept {
  return parseDateText<char>(text, form);
}
inline std::optional<CivilDate> parseDateText(std::u16string_view text,
                                              DateTextForm form = {}) noexcept {
  return parseDateText<char16_t>(text, form);
}

// Day 0 of the system clock (1970-01-01) as an automation day.
inline constexpr std::int64_t kUnixEpochDay = 25569;

static_assert(dayNumber(1970, 1, 1) == kUnixEpochDay);
static_assert(dayNumber(1899, 12, 30) == 0);
static_assert(civilOfDay(-1).day == 29);
static_assert(civilOfDay(static_cast<std::int64_t>(kBeforeFirstSerial) + 1).year == 100);
static_assert(civilOfDay(static_cast<std::int64_t>(kAfterLastSerial) - 1).year == 9999);
static_assert(serialOf(*parseDateText<char>("1899-12-29T06:00")) == -1.25);
static_assert(!parseDateText<char>("2026-02-29"));

}  // namespace ostrel::automation
