#include "host/summary.h"

#include <algorithm>
#include <charconv>

#include "automation/civil_date.h"

namespace ostrel::host {

std::string dayText(std::int32_t day) {
  if (day == kNoDay) return "no date";
  const automation::CivilDate c = automation::civilOfDay(day);
  char buffer[16];
  const auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  if (c.year < 0 || c.year > 9999) return std::to_string(c.year) + "-?";
  buffer[0] = static_cast<char>('0' + c.year / 1000);
  buffer[1] = static_cast<char>('0' + c.year / 100 % 10);
  two(buffer + 2, c.year % 100);
  buffer[4] = '-';
  two(buffer + 5, c.month);
  buffer[7] = '-';
  two(buffer + 8, c.day);
  return std::string(buffer, 10);
}

void SummaryBuilder::step(std::int32_t day, double v, std::string_view date) {
  AtpSummary& s = summary_;
  if (day == kNoDay) {
    s.allDated = false;
  } else {
    s.firstDay = s.firstDay == kNoDay ? day : std::min(s.firstDay, day);
    s.lastDay = s.lastDay == kNoDay ? day : std::max(s.lastDay, day);
  }
  if (s.rows == 0 || v < s.lowest) {
    s.lowest = v;
    s.lowestDate = std::string(date);
  }
  if (v < 0) {
    ++s.shortRows;
    if (!s.shortFrom) s.shortFrom = std::string(date);
    if (!inShort_) {
      ShortPeriod p;
      p.first = p.lowestDay = day;
      p.lowest = v;
      s.periods.push_back(p);
    } else if (ShortPeriod& p = s.periods.back(); v < p.lowest) {
      p.lowest = v;
      p.lowestDay = day;
    }
  } else if (inShort_) {
    // Back at or above zero: the shortage ended the day before (a row of the
    // same day ends a shortage of that day alone).
    ShortPeriod& p = s.periods.back();
    p.open = false;
    p.last = day == kNoDay || p.first == kNoDay ? kNoDay : std::max(p.first, day - 1);
  }
  inShort_ = v < 0;
  s.final = v;
  ++s.rows;
}

Outlook outlookOf(const AtpSummary& s, std::optional<double> today) {
  Outlook o;
  const std::int32_t day = wholeDay(today);
  o.today = day;
  if (day == kNoDay || s.rows == 0 || !s.allDated) return o;
  o.span = s.lastDay < day    ? Outlook::Span::Past
           : s.firstDay > day ? Outlook::Span::Future
                              : Outlook::Span::Current;
  // The last period that begins on or before today holds today when it is
  // open or ends on or after it; otherwise the next one is the one after it.
  const auto after =
      std::upper_bound(s.periods.begin(), s.periods.end(), day,
                       [](std::int32_t d, const ShortPeriod& p) { return d < p.first; });
  if (after != s.periods.begin()) {
    const ShortPeriod& p = *(after - 1);
    if (p.open || p.last >= day) {
      o.shortNow = true;
      o.next = static_cast<std::size_t>(after - s.periods.begin()) - 1;
      return o;
    }
  }
  if (after != s.periods.end()) o.next = static_cast<std::size_t>(after - s.periods.begin());
  return o;
}

std::string quantityText(double value) {
  if (value == 0) return "0";  // also -0
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

namespace {

std::string quantity(double v, std::string_view unit) {
  return unit.empty() ? quantityText(v) : quantityText(v) + " " + std::string(unit);
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string periodText(const ShortPeriod& p, std::string_view unit) {
  std::string out = "from " + dayText(p.first);
  if (p.open) {
    out += ", still short at the report's end";
  } else {
    out += " to " + dayText(p.last);
    if (const auto days = p.days())
      out += " (" + count(static_cast<std::size_t>(*days), "day", "days") + ")";
  }
  return out + ", lowest " + quantity(p.lowest, unit) + " on " + dayText(p.lowestDay);
}

std::string todayText(const AtpSummary& s, const Outlook& o, std::string_view unit) {
  const std::string today = dayText(o.today);
  switch (o.span) {
    case Outlook::Span::Unknown:
      return {};
    case Outlook::Span::Past: {
      std::string out = "All in the past: its last day " + dayText(s.lastDay) +
                        " is before today (" + today + "); at its end ";
      if (!o.shortNow) return out + "not short";
      const ShortPeriod& p = s.periods[*o.next];
      return out + "short since " + dayText(p.first) + ", lowest " + quantity(p.lowest, unit) +
             " on " + dayText(p.lowestDay);
    }
    case Outlook::Span::Future:
      return "All in the future: its first day " + dayText(s.firstDay) + " is after today (" +
             today + "); " +
             (o.next ? "the first shortage " + periodText(s.periods[*o.next], unit)
                     : std::string("no shortage in it"));
    case Outlook::Span::Current:
      break;
  }
  if (o.shortNow) {
    return "Today (" + today + "): short now, " + periodText(s.periods[*o.next], unit);
  }
  return "Today (" + today + "): not short; " +
         (o.next ? "next shortage " + periodText(s.periods[*o.next], unit)
                 : std::string("no shortage ahead"));
}

std::string periodsText(const AtpSummary& s) {
  if (s.periods.empty()) return "Never short";
  std::string out = "Short in " + count(s.periods.size(), "period", "periods") + " (" +
                    std::to_string(s.shortRows) + " of " + count(s.rows, "row", "rows") + ")";
  // The first short row's date as the report shows it.
  out += s.periods.size() == 1 ? ", from " : ", the first from ";
  return out + s.shortFrom.value_or(dayText(s.periods.front().first));
}

std::vector<std::string> summaryLines(const AtpSummary& s, const Outlook& o,
                                      std::string_view unit) {
  if (s.rows == 0) return {"No ATP rows"};
  std::vector<std::string> lines;
  lines.push_back("Final cumulative ATP " + quantity(s.final, unit) + "; lowest " +
                  quantity(s.lowest, unit) + " on " + s.lowestDate);
  if (std::string today = todayText(s, o, unit); !today.empty()) lines.push_back(std::move(today));
  lines.push_back(periodsText(s));
  return lines;
}

}  // namespace ostrel::host
