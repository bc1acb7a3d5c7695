// Decimal text of a 32-bit integer: digits, with a leading "-" when negative,
// no blanks, leading zeros or group separators.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

inline std::u16string decimal(std::int32_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace ostrel
