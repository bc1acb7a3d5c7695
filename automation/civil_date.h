// Civil dates (the proleptic Gregorian calendar of <chrono>) and the day
// numbers of automation dates: days counted from 1899-12-30, the time of day
// as the fraction, whose absolute value counts (-1.25 is 1899-12-29 06:00).
//
// This is the calendar arithmetic of the command line, the stand-in host and
// the portable backend's date text; the platform's own conversions (the COM
// backend, the component's date text) do not use it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ostrel::automation {

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  int seconds = 0;  // of the day
};

// Day 0 of the automation dates.
inline constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};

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
  if (!std::isfinite(serial) || serial <= -657435.0 || serial >= 2958466.0) return std::nullopt;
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

static_assert(dayNumber(1970, 1, 1) == 25569);
static_assert(dayNumber(1899, 12, 30) == 0);
static_assert(civilOfDay(-1).day == 29);

}  // namespace ostrel::automation
