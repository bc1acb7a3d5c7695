// Decimal text of a 32-bit integer: digits, with a leading "-" when negative,
// no blanks, leading zeros or group separators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// The text in a buffer of its own, for appending without a string between.
class DecimalText {
 public:
  explicit DecimalText(std::int32_t number) noexcept {
    // The magnitude as unsigned, so that the most negative number has one too.
    auto magnitude = static_cast<std::uint32_t>(number);
    if (number < 0) magnitude = 0u - magnitude;
    do {
      digits_[--first_] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) digits_[--first_] = u'-';
  }
  std::u16string_view view() const noexcept {
    return std::u16string_view(digits_ + first_, kSize - first_);
  }

 private:
  static constexpr std::size_t kSize = 11;  // "-2147483648"
  char16_t digits_[kSize] = {};
  std::size_t first_ = kSize;
};

inline std::u16string decimal(std::int32_t number) {
  return std::u16string(DecimalText(number).view());
}

}  // namespace ostrel
