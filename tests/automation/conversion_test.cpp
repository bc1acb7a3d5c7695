// Conversions and operators of the automation layer: value to text, date to
// text, the automation Not, and the two equality tests. The expected texts
// are those of the Windows automation conversions under en-US.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "fake.h"

namespace ostrel::automation::test {
namespace {

using Conversion = AutomationTest;

struct TextCase {
  Value value;
  std::u16string text;
};

// A double is written with at most 15 significant digits, so 0.1 + 0.2, which is stored slightly
// above 0.3, still gives "0.3". The cases on both sides of a change of form belong together: 1e14
// is written out and 1e15 takes an exponent, 0.0001 is written out and 1e-5 becomes "1E-05".
// Negative zero loses its sign.
TEST_F(Conversion, ToTextOfEachType) {
  const std::vector<TextCase> cases = {
      {Value(), u""},
      {Value::i2(7), u"7"},
      {Value::i2(-32768), u"-32768"},
      {Value::i4(-2147483647 - 1), u"-2147483648"},
      {Value::i4(1234567), u"1234567"},
      {Value::r8(12.5), u"12.5"},
      {Value::r8(0.1), u"0.1"},
      {Value::r8(-0.5), u"-0.5"},
      {Value::r8(100), u"100"},
      {Value::r8(-0.0), u"0"},
      {Value::r8(1e14), u"100000000000000"},
      {Value::r8(1e15), u"1E+15"},
      {Value::r8(-1e15), u"-1E+15"},
      {Value::r8(1e100), u"1E+100"},
      {Value::r8(1234567890123456.0), u"1.23456789012346E+15"},
      {Value::r8(1.0 / 3), u"0.333333333333333"},
      {Value::r8(2.0 / 3), u"0.666666666666667"},
      {Value::r8(0.1 + 0.2), u"0.3"},
      {Value::r8(0.0001), u"0.0001"},
      {Value::r8(1e-5), u"1E-05"},
      {Value::r8(1.5e-10), u"1.5E-10"},
      {Value::r8(12345678.9), u"12345678.9"},
      {Value::boolean(true), u"True"},
      {Value::boolean(false), u"False"},
      {Value::text(u" as it is\t"), u" as it is\t"},
      {Value::text(u""), u""},
      {Value::date(46387.5), u"12/31/2026 12:00:00 PM"},
      {Value::date(46387.0), u"12/31/2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toText(c.value), c.text) << "expected " << show(c.text);
  }
}

TEST_F(Conversion, ToTextOfAnObjectReadsItsDefaultValue) {
  // The object is replaced by its default value, which is then converted by the rules for its own
  // type: 12.5 gives the same text as a plain double does.
  EXPECT_EQ(toText(Value::object(withDefault(Value::r8(12.5)))), u"12.5");
  EXPECT_EQ(toText(Value::object(withDefault(Value::text(u"x")))), u"x");
  // A default value that is itself an object is followed.
  EXPECT_EQ(toText(Value::object(withDefault(Value::object(withDefault(Value::i2(3)))))), u"3");
}

TEST_F(Conversion, ToTextFailures) {
  // The errors raised below are expected to carry this name as their source, both for a plain
  // value and for an object that lacks a default value.
  const ErrorSource source(u"Ostrel.clsATP");
  // Null has no text, unlike Empty, which converts to an empty string. A caller that may hold Null
  // has to test for it before asking for text.
  const ErrorState null = errorOf([] { toText(Value::null()); });
  EXPECT_EQ(null.number, 94);
  EXPECT_EQ(null.source, u"Ostrel.clsATP");
  EXPECT_EQ(null.description, u"Invalid use of Null");

  // An object value that refers to nothing fails with 91 before any default value can be read.
  // When the object exists but its default value is Null, the failure is 94, the same as for a
  // plain Null.
  EXPECT_EQ(errorOf([] { toText(Value::object(Object())); }).number, 91);
  EXPECT_EQ(errorOf([] { toText(Value::object(withDefault(Value::null()))); }).number, 94);

  // This object answers to Name but has no default value, so the conversion has nothing to read
  // and must fail with 438 instead of falling back on another member.
  auto noDefault = std::make_unique<Fake>();
  noDefault->on(u"Name", [](unsigned, std::span<Param>) { return Value::text(u"n"); });
  // Ownership of the fake passes on here and noDefault is null afterwards, so its members have to
  // be set up before this line.
  const Value object = Value::object(serveFake(std::move(noDefault)));
  const ErrorState missing = errorOf([&] { toText(object); });
  EXPECT_EQ(missing.number, 438);
  EXPECT_EQ(missing.source, u"Ostrel.clsATP");
}

struct DateCase {
  double date;
  std::u16string text;
};

TEST_F(Conversion, DateToText) {
  const std::vector<DateCase> cases = {
      {46387.0, u"12/31/2026"},
      {46387.5, u"12/31/2026 12:00:00 PM"},
      {46387.75, u"12/31/2026 6:00:00 PM"},
      {1.0, u"12/31/1899"},
      {-1.0, u"12/29/1899"},
      // Day 0 shows the time of day alone, midnight too.
      {0.0, u"12:00:00 AM"},
      {0.5, u"12:00:00 PM"},
      // A negative date: the whole part counts days back, the fraction's
      // absolute value is the time of day.
      {-0.25, u"6:00:00 AM"},
      {-1.25, u"12/29/1899 6:00:00 AM"},
      {-1.5, u"12/29/1899 12:00:00 PM"},
      {-2.5, u"12/28/1899 12:00:00 PM"},
      // The time rounds to the second, into the next day if it must.
      {2.0 + 1.0 / 86400, u"1/1/1900 12:00:01 AM"},
      {1.999994, u"12/31/1899 11:59:59 PM"},
      {46387.99999999, u"1/1/2027 12:00:00 AM"},
      {-1.99999999, u"12/30/1899 12:00:00 AM"},
      // Years of every length the calendar has.
      {-657434.0, u"1/1/100"},
      {-328717.0, u"12/31/999"},
      {-328716.0, u"1/1/1000"},
      {2958465.999988426, u"12/31/9999 11:59:59 PM"},
      {38537.0 + 3661.0 / 86400, u"7/4/2005 1:01:01 AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateToText(c.date), c.text) << c.date << " expected " << show(c.text);
    // The same date goes through the general conversion too, so that toText and dateToText cannot
    // come to differ.
    EXPECT_EQ(toText(Value::date(c.date)), c.text) << c.date;
  }
}

// The locale decides the decimal sign, the order of the date and the 12 or 24 hour clock, but adds
// no grouping: -1234567.25 becomes "-1234567,25" in German.
TEST_F(Conversion, OtherLocalesUseTheirOwnForms) {
  setLocaleForTesting("de-DE");
  EXPECT_EQ(toText(Value::r8(12.5)), u"12,5");
  EXPECT_EQ(toText(Value::r8(-1234567.25)), u"-1234567,25");
  EXPECT_EQ(dateToText(46387.0), u"31.12.2026");
  EXPECT_EQ(dateToText(46387.75), u"31.12.2026 18:00:00");
  // Boolean texts do not follow the locale: True stays "True" under German too.
  EXPECT_EQ(toText(Value::boolean(true)), u"True");
  setLocaleForTesting("ja-JP");
  EXPECT_EQ(dateToText(46387.5), u"2026/12/31 12:00:00");
}

// A separator or date pattern kept from the previous locale would show up here as the wrong form.
// More than one round is needed because the first covers only one change in each direction, and
// returning to a locale already seen must work as well.
TEST_F(Conversion, EachChangeOfTheLocaleIsFollowed) {
  // Back and forth, each locale's form right after the change.
  for (int round = 0; round < 3; ++round) {
    setLocaleForTesting("de-DE");
    EXPECT_EQ(dateToText(46387.0), u"31.12.2026") << round;
    EXPECT_EQ(toText(Value::r8(1.5)), u"1,5") << round;
    setLocaleForTesting("en-US");
    EXPECT_EQ(dateToText(46387.0), u"12/31/2026") << round;
    EXPECT_EQ(toText(Value::r8(1.5)), u"1.5") << round;
  }
}

// The result is a Value and not a number because the type that Not returns is part of what is
// checked.
struct NotCase {
  Value value;
  Value result;
};

void expectSameValue(const Value& actual, const Value& expected, const std::string& label) {
  // The type has to be checked separately, since equals takes an I2 of 7 and an I4 of 7 as equal.
  // A mismatch leaves only this helper, so the caller's remaining cases still run.
  ASSERT_EQ(actual.type(), expected.type()) << label;
  // equals has no answer when Null is involved, even for Null against Null, so the comparison
  // below would fail. For Null the matching type is the whole check.
  if (!expected.isNull()) {
    EXPECT_EQ(equals(actual, expected), true) << label;
  }
}

// On whole numbers Not flips every bit, which gives -v - 1: 5 becomes -6 and -1 becomes 0. I2 and
// Boolean keep their type, and Empty counts as an I2 of 0. Both 1.5 and 2.5 round to 2 and so give
// -3, while -2147483648.5 rounds to the even -2147483648, still in range, and gives 2147483647. In
// texts, "(5)" and "5-" both read as -5 and give 4, and "&H10" is 16 and gives -17.
TEST_F(Conversion, NotOfEachType) {
  const std::vector<NotCase> cases = {
      // The outcomes that decide a report: Not v is 0 or Null only for True and Null.
      {Value::boolean(true), Value::boolean(false)},
      {Value::null(), Value::null()},
      {Value::boolean(false), Value::boolean(true)},
      {Value(), Value::i2(-1)},
      {Value::i2(5), Value::i2(-6)},
      {Value::i2(-1), Value::i2(0)},
      {Value::i4(-1), Value::i4(0)},
      {Value::i4(0), Value::i4(-1)},
      {Value::i4(2147483647), Value::i4(-2147483647 - 1)},
      // A double or date is rounded half to even, then complemented as I4.
      {Value::r8(1.5), Value::i4(-3)},
      {Value::r8(2.5), Value::i4(-3)},
      {Value::r8(-1.5), Value::i4(1)},
      {Value::r8(0.5), Value::i4(-1)},
      {Value::r8(-0.5), Value::i4(-1)},
      {Value::r8(2147483647.4), Value::i4(-2147483647 - 1)},
      {Value::r8(-2147483648.5), Value::i4(2147483647)},
      {Value::date(1.5), Value::i4(-3)},
      {Value::date(46387.0), Value::i4(-46388)},
      // Text is read as a number first.
      {Value::text(u"1.5"), Value::i4(-3)},
      {Value::text(u" 3 "), Value::i4(-4)},
      {Value::text(u"\t5"), Value::i4(-6)},
      {Value::text(u"-1"), Value::i4(0)},
      {Value::text(u"+5"), Value::i4(-6)},
      {Value::text(u"(5)"), Value::i4(4)},
      {Value::text(u"5-"), Value::i4(4)},
      {Value::text(u"1e3"), Value::i4(-1001)},
      {Value::text(u"1,000"), Value::i4(-1001)},
      {Value::text(u".5"), Value::i4(-1)},
      {Value::text(u"$5"), Value::i4(-6)},
      {Value::text(u"&H10"), Value::i4(-17)},
      {Value::text(u"&O17"), Value::i4(-16)},
      // A text that names a Boolean.
      {Value::text(u"True"), Value::boolean(false)},
      {Value::text(u"false"), Value::boolean(true)},
      // An object through its default value.
      {Value::object(withDefault(Value::boolean(true))), Value::boolean(false)},
      {Value::object(withDefault(Value::i2(0))), Value::i2(-1)},
  };
  // The cases run by index because a Value has no text of its own in a failure message; the number
  // is what identifies the case.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expectSameValue(notOf(cases[i].value), cases[i].result, "case " + std::to_string(i));
  }
}

// The number alone tells the failures apart: 6 for a number out of range, 13 for a text that is no
// number, 91 for an object that refers to nothing.
struct NotFailure {
  Value value;
  std::int32_t number;
};

// The range is tested after rounding: 2147483647.5 goes to the even 2147483648 and overflows,
// where 2147483647.4 still fits. A text that reads as a number but is too large, such as "1e400",
// is an overflow and not a type mismatch. A date text is refused, although a date value is
// accepted.
TEST_F(Conversion, NotFailures) {
  const ErrorSource source(u"Ostrel");
  const std::vector<NotFailure> cases = {
      {Value::r8(2147483647.5), 6},       {Value::r8(3e9), 6},
      {Value::r8(-2147483648.6), 6},      {Value::date(3e9), 6},
      {Value::text(u"2147483648"), 6},    {Value::text(u"1e400"), 6},
      {Value::text(u"abc"), 13},          {Value::text(u""), 13},
      {Value::text(u"&H"), 13},           {Value::text(u"--1"), 13},
      {Value::text(u"1e"), 13},           {Value::text(u"5 5"), 13},
      {Value::text(u"1.2.3"), 13},        {Value::text(u"12/31/2026"), 13},
      {Value::text(u"\uFF11\uFF12"), 13}, {Value::object(Object()), 91},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ErrorState e = errorOf([&] { notOf(cases[i].value); });
    EXPECT_EQ(e.number, cases[i].number) << "case " << i;
    EXPECT_EQ(e.source, u"Ostrel") << "case " << i;
    // The expected description is looked up by the expected number, so this checks that the two
    // belong together, not the wording itself.
    EXPECT_EQ(e.description, standardDescription(cases[i].number)) << "case " << i;
  }
}

// An empty result is the third outcome, neither equal nor unequal, which comes up when the value
// is Null.
struct EqualsTextCase {
  Value value;
  std::u16string text;
  std::optional<bool> result;
};

// The value is turned into text and the texts are compared exactly, by case and trailing blanks
// too. So an I4 of 7 is "7" and differs from "7.0", and True differs from "-1" although that is
// its numeric value. Null gives no answer here, where toText would raise error 94.
TEST_F(Conversion, EqualsText) {
  const std::vector<EqualsTextCase> cases = {
      {Value(), u"", true},
      {Value(), u"0", false},
      {Value::null(), u"", std::nullopt},
      {Value::null(), u"x", std::nullopt},
      {Value::text(u"abc"), u"abc", true},
      {Value::text(u"abc"), u"ABC", false},
      {Value::text(u"abc "), u"abc", false},
      {Value::i2(7), u"7", true},
      {Value::i4(7), u"7.0", false},
      {Value::r8(12.5), u"12.5", true},
      {Value::boolean(true), u"True", true},
      {Value::boolean(true), u"-1", false},
      {Value::date(46387.0), u"12/31/2026", true},
      {Value::object(withDefault(Value::text(u"x"))), u"x", true},
      {Value::object(withDefault(Value::null())), u"", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(equalsText(cases[i].value, cases[i].text), cases[i].result) << "case " << i;
  }
}

// The result is empty when a or b is Null, and also when both are.
struct EqualsCase {
  Value a;
  Value b;
  std::optional<bool> result;
};

// What is compared depends on both sides. A text against a number is read as a number, so " 7 "
// equals 7, and one that cannot be read, such as "abc", is unequal without an error. Two texts are
// compared as they stand, so "7" and "7.0" differ. Equality is therefore not transitive: Empty
// equals both 0 and the empty text, but not the text "0".
TEST_F(Conversion, EqualsComparesNumbersByValue) {
  const std::vector<EqualsCase> cases = {
      {Value::i2(7), Value::i4(7), true},
      {Value::i4(7), Value::i2(7), true},
      {Value::i2(7), Value::r8(7.0), true},
      {Value::r8(7.5), Value::i2(7), false},
      {Value::i2(7), Value::i2(8), false},
      {Value::boolean(true), Value::i2(-1), true},
      {Value::boolean(false), Value::i4(0), true},
      {Value::date(1.0), Value::r8(1.0), true},
      {Value(), Value::i2(0), true},
      {Value(), Value::i2(7), false},
      {Value(), Value::text(u""), true},
      {Value(), Value::text(u"0"), false},
      {Value(), Value(), true},
      {Value::text(u"7"), Value::i2(7), true},
      {Value::i2(7), Value::text(u" 7 "), true},
      {Value::text(u"7.0"), Value::i4(7), true},
      {Value::text(u"abc"), Value::i2(7), false},
      {Value::text(u"a"), Value::text(u"a"), true},
      {Value::text(u"a"), Value::text(u"A"), false},
      {Value::text(u"7"), Value::text(u"7.0"), false},
      {Value::null(), Value::i2(7), std::nullopt},
      {Value::i2(7), Value::null(), std::nullopt},
      {Value::null(), Value::null(), std::nullopt},
      {Value::object(withDefault(Value::i4(7))), Value::i2(7), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(equals(cases[i].a, cases[i].b), cases[i].result) << "case " << i;
  }
}

struct ArgumentCase {
  Value value;
  std::int32_t i4;         // toI4, unless error
  double date;             // toDate, unless dateError
  std::int32_t error;      // toI4's error, 0 for none
  std::int32_t dateError;  // toDate's error, 0 for none
};

// These conversions are stricter than Not: the text "12" is a type mismatch although it reads as a
// number, and Null gives a type mismatch too, not error 94. Rounding is half to even, so 2.5 gives
// 2 and 3.5 gives 4, and a date of 46022.75 becomes 46023. toDate does no calendar check: 3e9
// comes back unchanged, while toI4 overflows on it.
TEST_F(Conversion, ArgumentsToI4AndDate) {
  const std::vector<ArgumentCase> cases = {
      {Value(), 0, 0.0, 0, 0},
      {Value::boolean(true), -1, -1.0, 0, 0},
      {Value::i2(-7), -7, -7.0, 0, 0},
      {Value::i4(2147483647), 2147483647, 2147483647.0, 0, 0},
      {Value::r8(2.5), 2, 2.5, 0, 0},
      {Value::r8(3.5), 4, 3.5, 0, 0},
      {Value::date(46022.75), 46023, 46022.75, 0, 0},
      {Value::r8(3e9), 0, 3e9, errc::Overflow, 0},
      {Value::text(u"12"), 0, 0.0, errc::TypeMismatch, errc::TypeMismatch},
      {Value::null(), 0, 0.0, errc::TypeMismatch, errc::TypeMismatch},
  };
  for (const auto& c : cases) {
    // The two conversions are judged separately because one value can fail the first and pass the
    // second, as 3e9 does.
    if (c.error == 0) {
      EXPECT_EQ(toI4(c.value), c.i4) << c.date;
    } else {
      EXPECT_EQ(errorOf([&] { toI4(c.value); }).number, c.error) << c.date;
    }
    if (c.dateError == 0) {
      EXPECT_EQ(toDate(c.value), c.date);
    } else {
      EXPECT_EQ(errorOf([&] { toDate(c.value); }).number, c.dateError);
    }
  }
}

// The numeric-prefix parse converts its digits to the nearest double, ties
// to even, as a correctly rounding strtod does: the compiler's reading of
// each literal below, and the C runtime's strtod over random numbers.
std::uint64_t bitsOf(double d) {
  // Bits are compared because == takes -0.0 and 0.0 as equal and would hide a lost sign. Copying
  // the bytes is the defined way to read them; a pointer cast would break the aliasing rules.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes down to 9007199254740992,
// whose last bit is even; 9007199254740995 goes up to 9007199254740996 for the same reason. Digits
// far behind the point still count, since a single one past the halfway point changes the result.
// Too large a number gives infinity, too small a one gives zero, and a text without a number gives
// zero, all without an error.
TEST_F(Conversion, NumericPrefixRoundsToTheNearestDouble) {
  struct Case {
    const char16_t* text;
    double value;
  };
  const std::vector<Case> cases = {
      {u"16394", 16394.0},
      {u"0", 0.0},
      {u"000123", 123.0},
      {u"999999999999999", 999999999999999.0},    // 15 digits, read directly
      {u"1000000000000001", 1000000000000001.0},  // 16: the general path
      {u"0.1", 0.1},
      {u"12.5", 12.5},
      {u"9007199254740993", 9007199254740993.0},  // halfway: to the even neighbour
      {u"9007199254740995", 9007199254740995.0},
      {u"123456789012345678901234567890", 123456789012345678901234567890.0},
      {u"1e23", 1e23},
      {u"8.98846567431158e307", 8.98846567431158e307},
      {u"1.7976931348623157e308", 1.7976931348623157e308},
      {u"1.7976931348623158e308", 1.7976931348623158e308},  // still the largest double
      {u"2.2250738585072011e-308", 2.2250738585072011e-308},
      {u"2.2250738585072012e-308", 2.2250738585072012e-308},
      {u"4.9406564584124654e-324", 4.9406564584124654e-324},
      {u"2.4703282292062328e-324", 2.4703282292062328e-324},  // just above half the least
      {u"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      // The halfway point between 0.1 and the next double: to the even one
      // (0.1), and a little above it to the next.
      {u"0.100000000000000012490009027033011079765856266021728515625", 0.1},
      {u"0.1000000000000000124900090270330110797658562660217285156251",
       0.10000000000000001942890293094023945741355419158935546875},
      {u"2147483647.4999999999999999999", 2147483647.4999999999999999999},
      {u"-2147483648.5000000000000000001", -2147483648.5000000000000000001},
      {u"1e-400", 0.0},
      {u"1e400", HUGE_VAL},
      {u"1.7976931348623159e308", HUGE_VAL},  // past the halfway point above the largest
      {u"-0", -0.0},
      {u"abc", 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitsOf(numericPrefix(c.text)), bitsOf(c.value)) << show(c.text);
  }

  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced. All draws share this generator, so one more call of pick changes every text
  // after it.
  std::mt19937 random(24);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // About one text in ten has 20 to 800 digits, far more than a double can hold, so that
    // rounding has to take account of a long tail.
    const int length = pick(0, 9) == 0 ? pick(20, 800) : pick(1, 20);
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + pick(0, 9)));
    // Both ends are possible places, so texts such as ".5" and "5." come up as well.
    if (pick(0, 1) == 0) text.insert(static_cast<std::size_t>(pick(0, length)), ".");
    // The exponents reach past both ends of the double range, so results that become zero,
    // subnormal or infinite are drawn too.
    text += "e" + std::to_string(pick(-360, 330));
    // strtod takes its decimal sign from the C locale. Under one with a comma it would stop at the
    // point, and the expected values would be wrong.
    const double expected = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(bitsOf(numericPrefix(fromUtf8(text))), bitsOf(expected)) << text;
  }
  // Digits alone, on both sides of the 15 that are read directly.
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Eighteen digits also pass 2^53, about 9.0e15, above which not every whole number is a double
    // and the result must be rounded. Leading zeros may be drawn, so the count of digits can
    // exceed the count of significant ones.
    const int length = pick(1, 18);
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + pick(0, 9)));
    const double expected = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(bitsOf(numericPrefix(fromUtf8(text))), bitsOf(expected)) << text;
  }
}

}  // namespace
}  // namespace ostrel::automation::test
