// The ATP report display: Show and GetUserID.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/MMTS.h"
#include "component/clsATP.h"
#include "component/decimal.h"

namespace ostrel {

using namespace automation;

namespace {

// What the runner and the viewer are told, and the keys of the runner's
// Result.
constexpr char16_t kRunnerProgId[] = u"VornQuery.Runner";
constexpr char16_t kViewerProgId[] = u"VornViewer.Window";
constexpr char16_t kExtFirter[] = u"400";
constexpr std::int16_t kViewerMode = 400;
constexpr char16_t kResultOk[] = u"OK";
constexpr char16_t kResultError[] = u"Error";
// The error that a failed report with an error text raises: number -1, and
// the 16-bit integer -1 as its source, which the error state holds as text.
constexpr std::int32_t kReportErrorNumber = -1;
constexpr char16_t kReportErrorSource[] = u"-1";

constexpr char16_t kUserIdKey[] = u"UserID=";
constexpr int kUserIdKeyLength = 7;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int hexDigit(char16_t c) {
  if (isDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "&H" / "&O" digits: read as far as they go. The value takes the width of
// the smallest integer that holds it, as the platform's literals do: up to
// 0xFFFF as a 16-bit and up to 0xFFFFFFFF as a 32-bit two's complement
// value (so "&HFFFF" is -1); anything larger keeps its magnitude.
double parseRadix(std::u16string_view digits, int radix) {
  double value = 0;
  for (char16_t c : digits) {
    const int d = hexDigit(c);
    if (d < 0 || d >= radix) break;
    value = value * radix + d;
  }
  if (value <= 0xFFFF) {
    return value >= 0x8000 ? value - 0x10000 : value;
  }
  if (value <= 4294967295.0) {
    return value >= 2147483648.0 ? value - 4294967296.0 : value;
  }
  return value;
}

// The numeric-prefix parse: the number at the start of the text, blanks,
// tabs and line feeds ignored wherever they stand; 0 when there is none.
double numericPrefix(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (char16_t c : text) {
    if (!isBlank(c)) s.push_back(c);
  }
  if (s.size() >= 2 && s[0] == u'&') {
    if (s[1] == u'H' || s[1] == u'h') return parseRadix(std::u16string_view(s).substr(2), 16);
    if (s[1] == u'O' || s[1] == u'o') return parseRadix(std::u16string_view(s).substr(2), 8);
  }

  // Collect the longest prefix that reads as a decimal number, in ASCII;
  // from_chars converts it whatever the C locale says about the period.
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  std::string number;
  bool period = false;
  long magnitude = 0;  // decimal digits before the point, leading zeros aside
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      if (!period && (magnitude > 0 || s[i] != u'0')) ++magnitude;
      number.push_back(static_cast<char>(s[i]));
    } else if (s[i] == u'.' && !period) {
      number.push_back('.');
      period = true;
    } else {
      break;
    }
  }
  if (number.find_first_of("0123456789") == std::string::npos) return 0;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
      exponent.push_back(static_cast<char>(s[j++]));
    const std::size_t firstDigit = j;
    long expValue = 0;
    for (; j < s.size() && isDigit(s[j]); ++j) {
      exponent.push_back(static_cast<char>(s[j]));
      if (expValue < 100000) expValue = expValue * 10 + (s[j] - u'0');
    }
    if (j > firstDigit) {
      number += exponent;
      magnitude += exponent[1] == '-' ? -expValue : expValue;
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double: overflow, reported by the rounding; too small:
    // zero.
    value = magnitude > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

// Round to a 32-bit signed integer, a half going to the even neighbour;
// error 6 outside the range.
std::int32_t roundToI4(double n) {
  const double r = std::nearbyint(n);  // the default rounding: to nearest, ties to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(errc::Overflow);
  return static_cast<std::int32_t>(r);
}

// A value taken as a condition: true when nonzero; Null counts as false.
bool isTrueCondition(const Value& v) {
  const std::optional<bool> zero = equals(v, Value::i2(0));
  return zero.has_value() && !*zero;
}

}  // namespace

bool clsATP::Show(std::int32_t aItemID, double aDate, std::int32_t lBomInterID) {
  ErrorSource source(kSource);

  Object filter = BuildFilter(aItemID, aDate, lBomInterID);
  Object runner = create(kRunnerProgId);
  // A plain put of the object: the runner takes its own reference if it
  // keeps the filter.
  runner.put(u"Filter", Value::object(filter));
  runner.put(u"ExtFirter", Value::text(kExtFirter));
  runner.call(u"GetReportData");

  // The report failed when Not Result("OK") is true; Null is not.
  const Value ok = runner.call(u"Result", {Arg::byVal(Value::text(kResultOk))});
  if (isTrueCondition(notOf(ok))) {
    const Value error = runner.call(u"Result", {Arg::byVal(Value::text(kResultError))});
    const std::optional<bool> empty = equalsText(error, u"");
    if (empty.has_value() && !*empty) {
      // The second read gives the description.
      const Value description = runner.call(u"Result", {Arg::byVal(Value::text(kResultError))});
      raise(ErrorState{kReportErrorNumber, kReportErrorSource, toText(description), {}, 0});
    }
    runner.release();
    filter.release();
    return false;
  }

  // Each value for the viewer is computed right before its put.
  Object viewer = create(kViewerProgId);
  viewer.put(u"LCnnString", Value::text(GetLocalCnn()));
  viewer.put(u"UserID", Value::text(GetUserID()));
  viewer.put(u"UserName", Value::text(MMTS::GetUserName()));

  // The runner goes by reference to this variable; whatever the viewer
  // leaves in it is what gets released.
  Value runnerVar = Value::object(runner);
  runner.release();
  const Value mode = Value::i2(kViewerMode);
  viewer.call(u"Show", {Arg::byVal(mode), Arg::byRef(runnerVar)});

  viewer.release();
  filter.release();
  runnerVar = Value();
  return false;
}

std::u16string clsATP::GetUserID() {
  ErrorSource source(kSource);

  const std::u16string s = MMTS::GetPropsString();
  const int p = findText(s, kUserIdKey);
  // The position found in the first read applies to the second.
  const std::u16string s2 = MMTS::GetPropsString();

  const std::size_t start = static_cast<std::size_t>(p) + kUserIdKeyLength - 1;  // from 0
  const std::u16string_view tail =
      start < s2.size() ? std::u16string_view(s2).substr(start) : std::u16string_view();
  const int q = findText(tail, u";");
  // The value is the first q - 1 characters; with no ";" that length is -1.
  if (q == 0) raise(errc::InvalidProcedureCall);
  const std::u16string_view value = tail.substr(0, static_cast<std::size_t>(q) - 1);

  return decimal(roundToI4(numericPrefix(value)));
}

}  // namespace ostrel
