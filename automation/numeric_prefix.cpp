// The numeric-prefix parse and the rounding to a 32-bit integer: the same on
// both backends, since the platform reads the number itself and needs no
// locale for it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/text.h"

namespace ostrel::automation {

namespace {

// --- Decimal digits to the nearest double ------------------------------------
//
// Correctly rounded (to nearest, ties to even), as strtod rounds: exactly in
// double arithmetic when the digits and the power of ten are both exact
// doubles (nearly every number that is read), otherwise an estimate in long
// double that exact integer comparisons with the halfway points between
// neighbouring doubles then settle. (Neither the C runtime's strtod, whose
// mingw implementation is some 15 KB of the Windows DLL, nor std::from_chars,
// some 35 KB, is needed for it.)

// An unsigned integer of any size, in 32-bit limbs from the lowest.
class BigInt {
 public:
  explicit BigInt(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  void add(std::uint32_t value) {
    std::uint64_t carry = value;
    for (std::size_t i = 0; carry != 0; ++i) {
      if (i == limbs_.size()) limbs_.push_back(0);
      const std::uint64_t sum = limbs_[i] + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
  }
  void multiplyByPowerOfFive(long exponent) {
    for (; exponent >= 13; exponent -= 13) multiply(1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    multiply(rest);
  }
  void shiftLeft(long bits) {
    if (limbs_.empty() || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 32);
    const int part = static_cast<int>(bits % 32);
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0u);
  }
  friend int compare(const BigInt& a, const BigInt& b) noexcept {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kTwoTo53 = std::uint64_t{1} << 53;

std::uint64_t bitsOf(double d) noexcept {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
double doubleOf(std::uint64_t bits) noexcept {
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Compares digits x 10^exponent with the halfway point between the finite
// double d >= 0 and the next one up: (2m + 1) x 2^(q - 1) where d = m x 2^q.
int compareWithHalfwayAbove(const BigInt& digits, long exponent, double d) {
  const std::uint64_t bits = bitsOf(d);
  const auto biased = static_cast<long>(bits >> 52);
  std::uint64_t m = bits & (kTwoTo53 / 2 - 1);
  long q = -1074;
  if (biased != 0) {
    m |= kTwoTo53 / 2;
    q = biased - 1075;
  }
  BigInt value = digits;
  BigInt halfway(2 * m + 1);
  long twos = 0;  // the power of two on the value's side, less that on the halfway's
  if (exponent >= 0) {
    value.multiplyByPowerOfFive(exponent);
    twos = exponent - (q - 1);
  } else {
    halfway.multiplyByPowerOfFive(-exponent);
    twos = -(q - 1 - exponent);
  }
  if (twos > 0) {
    value.shiftLeft(twos);
  } else {
    halfway.shiftLeft(-twos);
  }
  return compare(value, halfway);
}

// The double nearest to digits x 10^exponent; `digits` holds no leading
// zeros (and is empty for zero).
double nearestDouble(std::string digits, long exponent) {
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) return 0.0;
  // The leading digit's decimal exponent, plus one.
  const long magnitude = static_cast<long>(digits.size()) + exponent;
  if (magnitude > 310) return HUGE_VAL;
  if (magnitude < -324) return 0.0;
  // A halfway point between doubles has at most 767 significant digits:
  // beyond 780, only whether anything nonzero follows can matter.
  constexpr std::size_t kKeptDigits = 780;
  if (digits.size() > kKeptDigits) {
    exponent += static_cast<long>(digits.size() - kKeptDigits) - 1;
    digits.resize(kKeptDigits);
    digits.push_back('1');  // the trailing digits were not all zero (none are at the end)
  }

  std::uint64_t leading = 0;  // the first 19 digits
  const std::size_t lead = digits.size() < 19 ? digits.size() : 19;
  for (std::size_t i = 0; i < lead; ++i)
    leading = leading * 10 + static_cast<unsigned>(digits[i] - '0');
  if (lead == digits.size() && leading <= kTwoTo53) {
    if (exponent >= 0 && exponent <= 22)
      return static_cast<double>(leading) * kExactPowersOfTen[exponent];
    if (exponent < 0 && exponent >= -22)
      return static_cast<double>(leading) / kExactPowersOfTen[-exponent];
  }

  // An estimate within an ulp or two, then the exact comparisons.
  long double estimate = static_cast<long double>(leading);
  long scale = exponent + static_cast<long>(digits.size() - lead);
  long double power = 10.0L;
  for (long e = scale < 0 ? -scale : scale; e != 0; e >>= 1, power *= power) {
    if (e & 1) estimate = scale < 0 ? estimate / power : estimate * power;
  }
  double d = static_cast<double>(estimate);
  if (std::isinf(d)) d = doubleOf(bitsOf(HUGE_VAL) - 1);  // the largest finite double

  BigInt exact(0);
  for (const char c : digits) {
    exact.multiply(10);
    exact.add(static_cast<std::uint32_t>(c - '0'));
  }
  // Down while the value is at or below the halfway point under d (a tie
  // goes to the even neighbour), then up while it is above the one over d.
  while (d > 0.0) {
    const double below = doubleOf(bitsOf(d) - 1);
    const int c = compareWithHalfwayAbove(exact, exponent, below);
    if (c > 0 || (c == 0 && (bitsOf(below) & 1) != 0)) break;
    d = below;
  }
  for (;;) {
    const int c = compareWithHalfwayAbove(exact, exponent, d);
    if (c < 0 || (c == 0 && (bitsOf(d) & 1) == 0)) return d;
    if (bitsOf(d) + 1 == bitsOf(HUGE_VAL)) return HUGE_VAL;
    d = doubleOf(bitsOf(d) + 1);
  }
}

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
  // Up to 15 digits and nothing else (an ID, mostly): the value is exact in a
  // double at every step.
  if (!text.empty() && text.size() <= 15 &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return isDigit(c); })) {
    double value = 0;
    for (char16_t c : text) value = value * 10 + (c - u'0');
    return value;
  }
  std::u16string s;
  s.reserve(text.size());
  for (char16_t c : text) {
    if (!isBlank(c)) s.push_back(c);
  }
  if (s.size() >= 2 && s[0] == u'&') {
    if (s[1] == u'H' || s[1] == u'h') return parseRadix(std::u16string_view(s).substr(2), 16);
    if (s[1] == u'O' || s[1] == u'o') return parseRadix(std::u16string_view(s).substr(2), 8);
  }

  // The longest prefix that reads as a decimal number, as its digits and a
  // decimal exponent with no point between them.
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  std::string digits;  // without leading zeros
  bool anyDigit = false;
  bool period = false;
  long fractionDigits = 0;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      anyDigit = true;
      if (period) ++fractionDigits;
      if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
    } else if (s[i] == u'.' && !period) {
      period = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;
  long exponent = 0;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    std::size_t j = i + 1;
    bool below = false;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) below = s[j++] == u'-';
    for (; j < s.size() && isDigit(s[j]); ++j) {
      if (exponent < 100000) exponent = exponent * 10 + (s[j] - u'0');
    }
    if (below) exponent = -exponent;
  }
  const double value = nearestDouble(std::move(digits), exponent - fractionDigits);
  return negative ? -value : value;
}

std::int32_t roundToI4(double n) {
  const double r = std::nearbyint(n);  // the default rounding: to nearest, ties to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(errc::Overflow);
  return static_cast<std::int32_t>(r);
}

}  // namespace ostrel::automation
