// Conversions, operators and text comparison of the automation platform.
// Every function that can fail raises with the current ErrorSource.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "automation/value.h"

namespace ostrel::automation {

// Value to text under the user's locale: Empty gives "", Text is returned
// unchanged, numbers and dates as the platform converts them (a Boolean
// gives "True" or "False"), an object through its default value. Null raises
// 94, a value with no text form raises 13.
std::u16string toText(const Value& v);

// An automation date as text under the user's locale: the short date, then
// the time of day when it is not midnight.
std::u16string dateToText(double date);

// The automation Not: bitwise complement of integers and Booleans (a double
// or date is rounded to even first), Empty gives I2 -1, Null gives Null.
Value notOf(const Value& v);

// Comparison of a value with text, as `v = text`: the value converted to
// text then compared exactly. Empty is the empty text; Null gives no answer.
std::optional<bool> equalsText(const Value& v, std::u16string_view text);

// Equality of two automation values, as `a = b`: numbers of any width compare
// by value; Null on either side gives no answer.
std::optional<bool> equals(const Value& a, const Value& b);

// Whether a value is the whole number `number`, as the item-class test reads
// `v = number` without raising: a number of any width (a date and a Boolean
// too) compares by value, text compares as equals() compares text with a
// number, and every other value (Empty, Null, an error value, an array, an
// object or Nothing) is not equal.
bool equalsNumber(const Value& v, std::int32_t number);

// The text comparison: locale-aware under the user's locale, ignoring letter
// case, character width and kana type.
bool textEqual(std::u16string_view a, std::u16string_view b);

// Position (from 1) of the first occurrence of `needle` in `haystack` at or
// after `start`, found with the text comparison; 0 when there is none.
int findText(std::u16string_view haystack, std::u16string_view needle, int start = 1);

// The numeric-prefix parse: the number at the start of the text, blanks,
// tabs and line feeds ignored wherever they stand. An optional sign, digits
// with at most one period (whatever the locale) and an optional exponent are
// read as far as they go; "&H" / "&O" introduce hexadecimal or octal digits.
// A text without digits gives 0, a number too small for a double 0, one too
// large an infinity (which roundToI4 refuses).
double numericPrefix(std::u16string_view text);

// A double rounded to a 32-bit signed integer, a half going to the even
// neighbour; raises 6 (overflow) outside the range.
std::int32_t roundToI4(double n);

// An argument as a 32-bit integer, as the automation conversion makes one
// from a number: Empty gives 0, a Boolean -1 or 0, a double or a date is
// rounded (roundToI4). Any other type raises 13.
std::int32_t toI4(const Value& v);
// An argument as an automation date: Empty gives the zero date, a number or
// a Boolean its value. Any other type raises 13.
double toDate(const Value& v);

// Upper case with the platform's locale-aware mapping: one character to one
// character ("ß" stays "ß").
std::u16string upperCase(std::u16string_view text);

// Remove leading and trailing U+0020 only.
std::u16string_view trimSpaces(std::u16string_view text) noexcept;

// Late-bound names (members, ProgIDs, column names) compare as the platform
// matches them: ASCII letters without regard to case, every other character
// exactly.
bool sameName(std::u16string_view a, std::u16string_view b) noexcept;
// Whether `name` is one of `names` under sameName (a served object's
// hasMember over its members).
inline bool isMemberOf(std::u16string_view name,
                       std::initializer_list<std::u16string_view> names) noexcept {
  for (const auto n : names) {
    if (sameName(name, n)) return true;
  }
  return false;
}
// The one form of a name under sameName: ASCII letters upper-cased (a key
// for tables of names).
char16_t foldName(char16_t c) noexcept;
std::u16string nameKey(std::u16string_view name);

// Tests only: the locale that the conversions and comparisons use on this
// thread (a BCP 47 name such as "en-US").
void setLocaleForTesting(const char* bcp47);

// Plain conversions between UTF-8 and the core's UTF-16 text.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

// Whether every unit of `text` is ASCII: such text is the same in UTF-8 and
// in UTF-16, unit for unit, and the conversions leave it as it is.
inline bool isAscii(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}
inline bool isAscii(std::u16string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace ostrel::automation
