/*
 * Folds the report's balances row by row into an AtpSummary, then sets today against it and words
 * the result. SummaryBuilder::step opens, deepens and closes the newest period, so rows must come
 * in report order. ShortPeriods holds that newest period in memory and moves full batches of older
 * ones to a SpillFile as fixed-size records. outlookOf returns an index into the periods, so the
 * text functions need the same summary that the Outlook was made from.
 */
#include "host/summary.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "automation/civil_date.h"
#include "host/spill.h"

namespace ostrel::host {

std::string dayText(std::int32_t day) {
  if (day == kNoDay) return "no date";
  const automation::CivilDate c = automation::civilOfDay(day);
  char buffer[16];
  const auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  // The digit arithmetic below holds for four-digit years only; year 12345 leaves here as
  // "12345-?".
  if (c.year < 0 || c.year > 9999) return std::to_string(c.year) + "-?";
  buffer[0] = static_cast<char>('0' + c.year / 1000);
  buffer[1] = static_cast<char>('0' + c.year / 100 % 10);
  two(buffer + 2, c.year % 100);
  buffer[4] = '-';
  two(buffer + 5, c.month);
  buffer[7] = '-';
  two(buffer + 8, c.day);
  // The buffer has no terminating zero, so the length is given.
  return std::string(buffer, 10);
}

// ------------------------------------------------------------ short periods

namespace {

// A period in the file: its three days, its lowest and whether it is open,
// in 24 bytes with nothing left unwritten.
constexpr std::size_t kRecord = 24;

// The flag is widened to four bytes so that it fills offsets 12 to 15 and the double starts at 16.
// Numbers keep the machine's own byte order, and decode must use the same offsets.
void encode(const ShortPeriod& p, unsigned char* out) noexcept {
  const std::int32_t open = p.open ? 1 : 0;
  std::memcpy(out, &p.first, 4);
  std::memcpy(out + 4, &p.last, 4);
  std::memcpy(out + 8, &p.lowestDay, 4);
  std::memcpy(out + 12, &open, 4);
  std::memcpy(out + 16, &p.lowest, 8);
}

ShortPeriod decode(const unsigned char* in) noexcept {
  ShortPeriod p;
  std::int32_t open = 0;
  std::memcpy(&p.first, in, 4);
  std::memcpy(&p.last, in + 4, 4);
  std::memcpy(&p.lowestDay, in + 8, 4);
  std::memcpy(&open, in + 12, 4);
  std::memcpy(&p.lowest, in + 16, 8);
  p.open = open != 0;
  return p;
}

}  // namespace

// Zero becomes one: with zero, the first push_back would already open a file and append nothing to
// it.
ShortPeriods::ShortPeriods(std::size_t kept) : kept_(std::max<std::size_t>(kept, 1)) {}
// Pushing the periods again gives the copy a file of its own, since file_ has a single owner.
ShortPeriods::ShortPeriods(const ShortPeriods& other) : kept_(other.kept_) {
  other.forEach([this](const ShortPeriod& p) { push_back(p); });
}
ShortPeriods& ShortPeriods::operator=(const ShortPeriods& other) {
  // The copy is finished before it is moved in, so a copy that throws leaves this object as it
  // was.
  if (this != &other) *this = ShortPeriods(other);
  return *this;
}
// Defaulted here rather than in the header, because destroying file_ needs the complete SpillFile.
ShortPeriods::ShortPeriods(ShortPeriods&&) noexcept = default;
ShortPeriods& ShortPeriods::operator=(ShortPeriods&&) noexcept = default;
ShortPeriods::~ShortPeriods() = default;

// Memory holds at most kept_ periods: with 4096, the 4097th push writes 4096 records (98304 bytes)
// and leaves one in recent_. The new period is added after the spill, so back() can still be
// changed by the summary. References from back() do not outlast a push.
void ShortPeriods::push_back(const ShortPeriod& period) {
  // A new period begins only after the last one ended: those kept are all
  // final and go to the file together.
  if (recent_.size() >= kept_) {
    if (!file_) file_ = std::make_unique<SpillFile>();
    std::vector<unsigned char> bytes(recent_.size() * kRecord);
    for (std::size_t i = 0; i < recent_.size(); ++i) encode(recent_[i], bytes.data() + i * kRecord);
    file_->append(bytes.data(), bytes.size());
    // Counted only after the append has returned; if it throws, the periods are still in recent_
    // and the indexes still fit.
    spilled_ += recent_.size();
    recent_.clear();
  }
  recent_.push_back(period);
}

// Reads through a stack buffer of 64 records, so a Cursor chunk of 256 takes four reads. The range
// must lie within spilled_, as file_ is null until the first spill.
void ShortPeriods::readSpilled(std::size_t first, std::size_t count, ShortPeriod* out) const {
  unsigned char bytes[kRecord * 64];
  while (count > 0) {
    const std::size_t n = std::min<std::size_t>(count, 64);
    file_->read(static_cast<std::uint64_t>(first) * kRecord, bytes, n * kRecord);
    for (std::size_t i = 0; i < n; ++i) out[i] = decode(bytes + i * kRecord);
    first += n;
    count -= n;
    out += n;
  }
}

// Every spilled index costs a file read of its own; the index is not checked against size().
ShortPeriod ShortPeriods::operator[](std::size_t i) const {
  if (i >= spilled_) return recent_[i - spilled_];
  ShortPeriod p;
  readSpilled(i, 1, &p);
  return p;
}

const ShortPeriod& ShortPeriods::Cursor::operator[](std::size_t i) {
  const ShortPeriods& s = *periods_;
  if (i >= s.spilled_) return s.recent_[i - s.spilled_];
  // count_ starts at zero, so the first spilled index loads a chunk. A chunk begins at the index
  // asked for: in order, 0 loads 0 to 255 and 256 the next ones, while stepping back below base_
  // loads again. The returned reference holds until the next load.
  if (i < base_ || i >= base_ + count_) {
    base_ = i;
    count_ = std::min(kChunk, s.spilled_ - i);
    s.readSpilled(base_, count_, chunk_);
  }
  return chunk_[i - base_];
}

// ------------------------------------------------------------------ summary

void SummaryBuilder::step(std::int32_t day, double v, std::string_view date) {
  AtpSummary& s = summary_;
  if (day == kNoDay) {
    s.allDated = false;
  } else {
    s.firstDay = s.firstDay == kNoDay ? day : std::min(s.firstDay, day);
    s.lastDay = s.lastDay == kNoDay ? day : std::max(s.lastDay, day);
  }
  // Strictly lower, so a tie keeps the earlier date. This test and the one for shortFrom must
  // agree with keepsDate(), which passes an empty date when neither would store it.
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
    // Short from day 14 and back on day 23 gives 22 as the last day; back on day 14 itself gives
    // max(14, 13) = 14.
    p.last = day == kNoDay || p.first == kNoDay ? kNoDay : std::max(p.first, day - 1);
  }
  // Set after the branches above, which need the state of the row before.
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
  // The first period that begins after today, by halving (the periods come
  // in the order of their days).
  std::size_t after = 0;
  // Periods before `after` begin by today, those from after + count on begin later. With first
  // days 10, 20, 30 and today 25, the probe of 20 moves `after` to 2, the probe of 30 empties the
  // range, and the period at index 1 is tested below.
  for (std::size_t count = s.periods.size(); count > 0;) {
    const std::size_t half = count / 2;
    if (s.periods[after + half].first <= day) {
      after += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (after > 0) {
    const ShortPeriod p = s.periods[after - 1];
    // An open period has kNoDay as its last day, which is below every day, so `open` must be asked
    // as well.
    if (p.open || p.last >= day) {
      o.shortNow = true;
      o.next = after - 1;
      return o;
    }
  }
  if (after < s.periods.size()) o.next = after;
  return o;
}

std::string quantityText(double value) {
  // to_chars would write negative zero as "-0".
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

// Returns an empty text for an Unknown span. Where shortNow is set, next is read unchecked,
// because outlookOf sets both together.
std::string todayText(const AtpSummary& s, const Outlook& o, std::string_view unit) {
  const std::string today = dayText(o.today);
  switch (o.span) {
    case Outlook::Span::Unknown:
      return {};
    case Outlook::Span::Past: {
      std::string out = "All in the past: its last day " + dayText(s.lastDay) +
                        " is before today (" + today + "); at its end ";
      // Closed periods end by the report's last day, so shortNow in a past report means a period
      // that is still open; hence "since" and no end.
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
  // Rows and periods are counted apart: balances 5, -1, -2, 3, -4 give 2 periods and 3 of 5 rows.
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
  // Without a usable today the line is dropped, leaving two lines instead of three.
  if (std::string today = todayText(s, o, unit); !today.empty()) lines.push_back(std::move(today));
  lines.push_back(periodsText(s));
  return lines;
}

}  // namespace ostrel::host
