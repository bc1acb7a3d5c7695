// Decimal text of a 32-bit integer: digits, with a leading "-" when negative,
// no blanks, leading zeros or group separators.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

inline std::u16string decimal(std::int32_t number) {
  char16_t digits[12];
  char16_t* p = digits + 12;
  // The magnitude as unsigned, so that the most negative number has one too.
  auto magnitude = static_cast<std::uint32_t>(number);
  if (number < 0) magnitude = 0u - magnitude;
  do {
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--p = u'-';
  return std::u16string(p, digits + 12);
}

}  // namespace ostrel
