// The viewer's cells: their texts, numbers and days, and what the viewer
// knows of the query's columns (headings, alignment, export keys).
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "automation/civil_date.h"
#include "automation/error.h"
#include "automation/text.h"
#include "host/viewer.h"

namespace ostrel::host {

using automation::Value;
using automation::VarType;

namespace {

struct KnownColumn {
  std::u16string_view field;
  std::u16string_view heading;
  std::string_view key;  // in the JSON export
  bool numeric;
  bool item;     // the same in every row: the heading names it
  bool balance;  // a running total: below zero the day is short
};

// The twelve columns of the ATP query, in its order.
constexpr std::array<KnownColumn, 12> kColumns{{
    {u"FNumber", u"Item number", "number", false, true, false},
    {u"FModel", u"Model", "model", false, true, false},
    {u"FShortNumber", u"Short number", "shortNumber", false, true, false},
    {u"FName", u"Item name", "name", false, true, false},
    {u"FUnitName", u"Unit", "unit", false, true, false},
    {u"FDate", u"Date", "date", false, false, false},
    {u"FATPQty", u"ATP", "atp", true, false, false},
    {u"FTotalATPQty", u"Cumulative ATP", "cumulativeAtp", true, false, true},
    {u"FInitiATPQty", u"Initial ATP", "initialAtp", true, false, false},
    {u"FTotalInitiATPQty", u"Cumulative initial ATP", "cumulativeInitialAtp", true, false, true},
    {u"FBomInterID", u"BOM ID", "bomId", true, false, false},
    {u"FBomNumber", u"BOM number", "bomNumber", false, false, false},
}};

// Column names compare without regard to ASCII case: the query selects
// "t1.Fdate" and a database may report it in either spelling.
const KnownColumn* known(std::u16string_view field) {
  for (const auto& c : kColumns) {
    if (automation::sameName(c.field, field)) return &c;
  }
  return nullptr;
}

// The two digits of each number below 100.
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* twoDigits(char* at, long value) noexcept {
  at[0] = kPairs[2 * value];
  at[1] = kPairs[2 * value + 1];
  return at + 2;
}

// An integer as to_chars writes it, at the end of the buffer (two digits at a
// time: every cell of a number asks for it).
std::string_view integerText(std::int64_t v, CellBuffer& buffer) noexcept {
  std::uint64_t rest = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char* const end = buffer + sizeof buffer;
  char* at = end;
  while (rest >= 100) {
    at -= 2;
    twoDigits(at, static_cast<long>(rest % 100));
    rest /= 100;
  }
  if (rest >= 10) {
    at -= 2;
    twoDigits(at, static_cast<long>(rest));
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  if (v < 0) *--at = '-';
  return {at, static_cast<std::size_t>(end - at)};
}

// Numbers in their shortest exact form; -0 as 0.
std::string_view shortest(double v, CellBuffer& buffer) {
  if (v == 0) return "0";
  // Integers format faster, and give the same text where it is shortest.
  if (shownAsInteger(v)) return integerText(static_cast<std::int64_t>(v), buffer);
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string_view(buffer, static_cast<std::size_t>(end - buffer)) : "?";
}

// An automation date as YYYY-MM-DD, with HH:MM or HH:MM:SS when it has a time
// of day; outside the years 100 to 9999 as its number.
std::string_view dateText(double date, CellBuffer& buffer) {
  // A whole day of the range, the common case, straight from its day number.
  static constexpr double kFirstDay = automation::dayNumber(100, 1, 1);
  static constexpr double kLastDay = automation::dayNumber(9999, 12, 31);
  const std::optional<automation::CivilDate> found =
      date >= kFirstDay && date <= kLastDay &&
              date == static_cast<double>(static_cast<std::int64_t>(date))
          ? automation::civilOfDay(static_cast<std::int64_t>(date))
          : automation::civilOfSerial(date);
  if (!found) return shortest(date, buffer);
  const automation::CivilDate& c = *found;
  const long seconds = c.seconds;
  char* at = twoDigits(buffer, c.year / 100);
  at = twoDigits(at, c.year % 100);
  *at++ = '-';
  at = twoDigits(at, c.month);
  *at++ = '-';
  at = twoDigits(at, c.day);
  if (seconds != 0) {
    *at++ = ' ';
    at = twoDigits(at, seconds / 3600);
    *at++ = ':';
    at = twoDigits(at, seconds / 60 % 60);
    if (seconds % 60 != 0) {
      *at++ = ':';
      at = twoDigits(at, seconds % 60);
    }
  }
  return {buffer, static_cast<std::size_t>(at - buffer)};
}

}  // namespace

std::string_view cellText(const Cell& cell, CellBuffer& buffer) {
  switch (cell.kind) {
    case Cell::Kind::Empty:
    case Cell::Kind::Null:
      return {};
    case Cell::Kind::I2:
    case Cell::Kind::I4:
      return integerText(static_cast<std::int32_t>(cell.number), buffer);
    case Cell::Kind::R8:
      return shortest(cell.number, buffer);
    case Cell::Kind::Date:
      return dateText(cell.number, buffer);
    case Cell::Kind::Text:
      return cell.text;
  }
  return {};
}

std::u16string cellText(const Value& v) {
  CellBuffer buffer;
  // Widening char by char is enough because only numbers and dates, which are ASCII, pass through
  // here.
  const auto ascii = [](std::string_view s) { return std::u16string(s.begin(), s.end()); };
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return {};
    case VarType::I2:
      return ascii(cellText(Cell{Cell::Kind::I2, static_cast<double>(v.asI2()), {}}, buffer));
    case VarType::I4:
      return ascii(cellText(Cell{Cell::Kind::I4, static_cast<double>(v.asI4()), {}}, buffer));
    case VarType::R8:
      return ascii(shortest(v.asR8(), buffer));
    case VarType::Date:
      return ascii(dateText(v.asDate(), buffer));
    case VarType::Text:
      return v.asText();
    default:
      try {
        return automation::toText(v);
      } catch (const automation::Error&) {
        return u"?";
      }
  }
}

std::optional<double> numberIn(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // The whole trimmed text must be consumed, so "12 kg" is no number. Empty text fails in
  // from_chars, while "inf" and "nan" parse and are turned away by the finite test.
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(d)) return d;
  return std::nullopt;
}

std::optional<double> dayOf(const Cell& cell) {
  if (cell.kind == Cell::Kind::Date) {
    return std::isfinite(cell.number) ? std::optional<double>(cell.number) : std::nullopt;
  }
  if (cell.kind != Cell::Kind::Text) return std::nullopt;
  // A text the database would read as a date, counted as the database counts it.
  const std::optional<automation::CivilDate> date = automation::parseDateText(cell.text);
  return date ? std::optional<double>(automation::serialOf(*date)) : std::nullopt;
}

std::u16string heading(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c ? std::u16string(c->heading) : std::u16string(field);
}

bool isNumericColumn(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c && c->numeric;
}

std::string jsonKey(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c ? std::string(c->key) : automation::toUtf8(field);
}

bool isItemColumn(std::u16string_view field) {
  const KnownColumn* c = known(field);
  // An unknown column is not an item column.
  return c && c->item;
}

bool isBalanceColumn(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c && c->balance;
}

}  // namespace ostrel::host
