// The numeric-prefix parse and the rounding to a 32-bit integer: the same on
// both backends, since the platform reads the number itself and needs no
// locale for it.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "automation/error.h"
#include "automation/text.h"

namespace ostrel::automation {

namespace {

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

}  // namespace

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

  // Collect the longest prefix that reads as a decimal number, in ASCII, as
  // its digits and a decimal exponent with no point between them: strtod
  // then converts it (rounded correctly) whatever the C locale says about
  // the decimal point. (It replaces std::from_chars, whose tables would make
  // the Windows DLL some 35 KB larger.)
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  std::string digits;
  bool period = false;
  long fractionDigits = 0;
  // The decimal exponent of the first significant digit, plus one: the
  // count of whole digits (leading zeros aside), or minus the count of
  // zeros between the point and the first significant fractional digit.
  long magnitude = 0;
  bool significant = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      if (!significant && s[i] != u'0') significant = true;
      if (period && !significant) --magnitude;
      if (!period && significant) ++magnitude;
      if (period) ++fractionDigits;
      digits.push_back(static_cast<char>(s[i]));
    } else if (s[i] == u'.' && !period) {
      period = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return 0;
  long exponent = 0;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    std::size_t j = i + 1;
    bool below = false;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) below = s[j++] == u'-';
    for (; j < s.size() && isDigit(s[j]); ++j) {
      if (exponent < 100000) exponent = exponent * 10 + (s[j] - u'0');
    }
    if (below) exponent = -exponent;
    magnitude += exponent;
  }
  const std::string number = digits + "e" + std::to_string(exponent - fractionDigits);
  errno = 0;
  double value = std::strtod(number.c_str(), nullptr);
  if (errno == ERANGE && (value == 0.0 || std::isinf(value))) {
    // Too large for a double: overflow, reported by the rounding; too small:
    // zero.
    value = significant && magnitude > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

std::int32_t roundToI4(double n) {
  const double r = std::nearbyint(n);  // the default rounding: to nearest, ties to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(errc::Overflow);
  return static_cast<std::int32_t>(r);
}

}  // namespace ostrel::automation
