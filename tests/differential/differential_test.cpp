// The platform behaviours that the automation layer imitates, as one table
// with one expected column: what Windows answers. Both backends run it, so a
// difference between them is a failing row here. Where Wine itself answers
// otherwise, the row keeps the Windows answer, says why, and gives Wine's.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "tests/differential/typed_value.h"
#include "tests/support/other_value.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing {
namespace {

using automation::Object;
using automation::Param;
using automation::Value;

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding that export tells
// the two apart. A build for another platform answers false and is therefore held to the Windows
// column.
bool underWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// What an operation answered, as text: its result, or "error N".
std::string attempt(const std::function<std::string()>& operation) {
  // An automation error becomes ordinary text, so a row can expect "error 6" in the same way as it
  // expects a number. Other exceptions are not caught here and end the test that runs the row.
  try {
    return operation();
  } catch (const automation::Error& e) {
    return "error " + std::to_string(e.number());
  }
}

std::string textOf(const Value& v) {
  return attempt([&] { return u8(automation::toText(v)); });
}
// Takes the bare double rather than a Value, so the date conversion is reached directly.
// textOf(Value::date(...)) goes through toText instead, and the table asks for -657435 both ways,
// expecting error 5 from each.
std::string dateText(double date) {
  return attempt([&] { return u8(automation::dateToText(date)); });
}
// The "Bool " mark keeps the type of the result visible, since the text alone would not show
// whether Not gave a Boolean or something that merely reads the same. Not of the text True must
// give "Bool False", while Not of Empty gives the unmarked number "-1".
std::string notText(const Value& v) {
  return attempt([&] {
    const Value r = automation::notOf(v);
    return std::string(r.type() == automation::VarType::Bool ? "Bool " : "") +
           u8(automation::toText(r));
  });
}
std::string compared(std::u16string_view a, std::u16string_view b) {
  return attempt([&] { return std::string(automation::textEqual(a, b) ? "equal" : "different"); });
}
// Positions count from 1 and are in characters of the haystack: in the row that searches for two
// katakana after "xx", the match starts at the third character, so the answer is "3".
std::string found(std::u16string_view haystack, std::u16string_view needle) {
  return attempt([&] { return std::to_string(automation::findText(haystack, needle)); });
}
std::string prefix(std::u16string_view text) {
  return attempt(
      [&] { return std::to_string(automation::roundToI4(automation::numericPrefix(text))); });
}
std::string upper(std::u16string_view text) {
  return attempt([&] { return u8(automation::upperCase(text)); });
}
// Goes through attempt() as well, so a probe that raised an error would show up as "error N" and
// fail the row instead of passing for "plain".
std::string probe(const Value& itemClass) {
  return attempt(
      [&] { return std::string(automation::equalsNumber(itemClass, 7) ? "BOM" : "plain"); });
}

// An object whose default value is 7, and one without a default member.
class Answer : public automation::ServerObject {
 public:
  explicit Answer(bool hasDefault) : hasDefault_(hasDefault) {}
  // The empty name asks for the default member, so hasDefault_ alone decides whether the object
  // claims to have one. Name is known in both cases.
  bool hasMember(std::u16string_view name) const override {
    return name.empty() ? hasDefault_ : name == u"Name";
  }
  // Gives 7 whatever name or flags it is called with. A probe that read the default value would
  // therefore answer "BOM", but the rows expect "plain" for both kinds of object.
  Value invoke(std::u16string_view, unsigned, std::span<Param>) override { return Value::i2(7); }

 private:
  bool hasDefault_;
};

// The run function is stored, not its result, because the locale is set just before each row runs.
// A text computed while the table is being built would use whatever locale was current then.
struct Row {
  const char* locale;
  std::string what;
  std::function<std::string()> run;
  std::string windows;           // the platform's own answer
  const char* wineDiffers = "";  // why Wine answers otherwise, when it does
  std::string wine = {};         // Wine's answer then
};

// Serves the rows that a parser could get wrong by counting digits. "0.", 400 zeros and "1e5" make
// 1e-396, too small for a double, and the answer is 0, not an error. 400 zeros in front of "1e-5"
// add nothing to the size: the value is 0.00001, which also rounds to 0.
std::u16string zeros(std::size_t n) { return std::u16string(n, u'0'); }

// Dates count days from 30 December 1899, and the fraction is the time of day even when the number
// is negative: -1.25 is day -1, 29 December, plus a quarter of a day, so 6:00 in the morning. A
// whole number shows no time, and zero shows only the time. The range runs from 1 January 100 to
// 31 December 9999, so -657434.5 is still noon on the first day, while -657435 and 2958466 give
// error 5.
std::vector<Row> rows() {
  // Not rounds to a whole number n and gives -n - 1. The R8 1.5 rounds to 2 and gives -3; 3E9 does
  // not fit and gives error 6. For text the locale decides what the separators mean: "1,5" is 15
  // under en-US, where the comma groups digits, and gives -16, but 1.5 under de-DE and gives -3.
  // "2.5" under de-DE is 25 and gives -26.
  std::vector<Row> r = {
      // Text of numbers and Booleans.
      {"en-US", "text of R8 12.5", [] { return textOf(Value::r8(12.5)); }, "12.5"},
      {"de-DE", "text of R8 12.5", [] { return textOf(Value::r8(12.5)); }, "12,5"},
      {"en-US", "text of R8 1234567.25", [] { return textOf(Value::r8(1234567.25)); },
       "1234567.25"},
      {"de-DE", "text of R8 1234567.25", [] { return textOf(Value::r8(1234567.25)); },
       "1234567,25"},
      {"de-DE", "text of R8 -0.5", [] { return textOf(Value::r8(-0.5)); }, "-0,5"},
      {"en-US", "text of R8 1E15", [] { return textOf(Value::r8(1e15)); }, "1E+15"},
      {"de-DE", "text of R8 1.5E-10", [] { return textOf(Value::r8(1.5e-10)); }, "1,5E-10",
       "Wine's number text keeps the period in the exponent form", "1.5E-10"},
      {"de-DE", "text of I4 min", [] { return textOf(Value::i4(-2147483647 - 1)); }, "-2147483648"},
      {"en-US", "text of True", [] { return textOf(Value::boolean(true)); }, "True"},
      {"de-DE", "text of False", [] { return textOf(Value::boolean(false)); }, "False"},
      // Text of dates: with and without a time, the zero date, negative
      // dates, the ends of the range.
      {"en-US", "date 46387", [] { return dateText(46387.0); }, "12/31/2026"},
      {"de-DE", "date 46387", [] { return dateText(46387.0); }, "31.12.2026"},
      {"en-US", "date 46387.5", [] { return dateText(46387.5); }, "12/31/2026 12:00:00 PM"},
      {"de-DE", "date 46387.5", [] { return dateText(46387.5); }, "31.12.2026 12:00:00"},
      {"en-US", "zero date", [] { return dateText(0.0); }, "12:00:00 AM"},
      {"de-DE", "zero date", [] { return dateText(0.0); }, "00:00:00"},
      {"en-US", "date -1.25", [] { return dateText(-1.25); }, "12/29/1899 6:00:00 AM"},
      {"de-DE", "date -1.25", [] { return dateText(-1.25); }, "29.12.1899 06:00:00"},
      {"en-US", "date -657434 (1 January 100)", [] { return dateText(-657434.0); }, "1/1/100"},
      {"en-US", "date -657434.5 (1 January 100, noon)", [] { return dateText(-657434.5); },
       "1/1/100 12:00:00 PM"},
      {"de-DE", "date -657434.5 (1 January 100, noon)", [] { return dateText(-657434.5); },
       "01.01.0100 12:00:00",
       "Wine writes years before 1601 without the locale's two-digit day and month",
       "1.1.100 12:00:00"},
      {"en-US", "date 2958465.5 (31 December 9999, noon)", [] { return dateText(2958465.5); },
       "12/31/9999 12:00:00 PM"},
      {"en-US", "text of Date 46387.75", [] { return textOf(Value::date(46387.75)); },
       "12/31/2026 6:00:00 PM"},
      // Out-of-range dates and the other error numbers of conversions.
      {"en-US", "date -657435", [] { return dateText(-657435.0); }, "error 5"},
      {"en-US", "date 2958466", [] { return dateText(2958466.0); }, "error 5"},
      {"en-US", "text of Date -657435", [] { return textOf(Value::date(-657435.0)); }, "error 5"},
      {"de-DE", "text of Date 1E10", [] { return textOf(Value::date(1e10)); }, "error 5"},
      {"en-US", "text of Null", [] { return textOf(Value::null()); }, "error 94"},
      {"en-US", "text of an array", [] { return textOf(otherValue()); }, "error 13"},
      {"en-US", "Not R8 3E9", [] { return notText(Value::r8(3e9)); }, "error 6"},
      {"en-US", "Not text 1E400", [] { return notText(Value::text(u"1E400")); }, "error 6"},
      {"en-US", "Not text abc", [] { return notText(Value::text(u"abc")); }, "error 13"},
      {"en-US", "Not an array", [] { return notText(otherValue()); }, "error 13"},
      // Not of text reads the text under the thread's locale.
      {"en-US", "Not text 1,5", [] { return notText(Value::text(u"1,5")); }, "-16"},
      {"de-DE", "Not text 1,5", [] { return notText(Value::text(u"1,5")); }, "-3"},
      {"de-DE", "Not text 2.5", [] { return notText(Value::text(u"2.5")); }, "-26"},
      {"en-US", "Not text True", [] { return notText(Value::text(u"True")); }, "Bool False"},
      {"en-US", "Not R8 1.5", [] { return notText(Value::r8(1.5)); }, "-3"},
      {"en-US", "Not Empty", [] { return notText(Value()); }, "-1"},
      // The text comparison: case, width and kana type ignored, with the
      // platform's expansions; everything else counts.
      {"en-US", "UserID= / full-width userid=",
       [] { return compared(u"UserID=", u"\uFF55\uFF53\uFF45\uFF52\uFF49\uFF44\uFF1D"); }, "equal"},
      {"en-US", "; / full-width ;", [] { return compared(u";", u"\uFF1B"); }, "equal"},
      {"en-US", "hiragana a / katakana a", [] { return compared(u"\u3042", u"\u30A2"); }, "equal"},
      {"en-US", "half-width ga / katakana ga", [] { return compared(u"\uFF76\uFF9E", u"\u30AC"); },
       "equal", "Wine weighs the half-width voiced sound mark as a character of its own",
       "different"},
      {"en-US", "half-width ka / katakana ka", [] { return compared(u"\uFF76", u"\u30AB"); },
       "equal"},
      {"en-US", "e acute / e + combining acute", [] { return compared(u"\u00E9", u"e\u0301"); },
       "equal"},
      {"en-US", "strasse / STRASSE with sharp s",
       [] { return compared(u"strasse", u"STRA\u00DFE"); }, "equal"},
      {"de-DE", "sharp s / ss", [] { return compared(u"\u00DF", u"ss"); }, "equal"},
      {"en-US", "ae ligature / AE", [] { return compared(u"\u00E6", u"AE"); }, "equal"},
      // Ligatures and digraphs compare as their letters; the long s is a
      // letter of its own, also inside a ligature.
      {"en-US", "fi ligature / fi", [] { return compared(u"\uFB01", u"fi"); }, "equal"},
      {"en-US", "ff ligature / FF", [] { return compared(u"\uFB00", u"FF"); }, "equal"},
      {"en-US", "st ligature / st", [] { return compared(u"\uFB06", u"st"); }, "equal"},
      {"en-US", "dz with caron / d + z with caron", [] { return compared(u"\u01C6", u"d\u017E"); },
       "equal"},
      {"en-US", "DZ digraph / DZ", [] { return compared(u"\u01F1", u"DZ"); }, "equal"},
      {"en-US", "IJ digraph / ij", [] { return compared(u"\u0132", u"ij"); }, "equal"},
      {"en-US", "long s t ligature / long s + t", [] { return compared(u"\uFB05", u"\u017Ft"); },
       "equal"},
      {"en-US", "long s t ligature / st", [] { return compared(u"\uFB05", u"st"); }, "different"},
      {"en-US", "long s / s", [] { return compared(u"\u017F", u"s"); }, "different"},
      {"en-US", "capital I with dot / i + combining dot",
       [] { return compared(u"\u0130", u"i\u0307"); }, "equal"},
      {"en-US", "capital I with dot / i", [] { return compared(u"\u0130", u"i"); }, "different"},
      {"en-US", "circled 1 / 1", [] { return compared(u"\u2460", u"1"); }, "different"},
      {"en-US", "small hiragana a / hiragana a", [] { return compared(u"\u3041", u"\u3042"); },
       "different"},
      {"en-US", "e / e acute", [] { return compared(u"e", u"\u00E9"); }, "different"},
      {"en-US", "ga / ka", [] { return compared(u"\u304C", u"\u304B"); }, "different"},
      {"en-US", "search UserID= in full-width",
       [] {
         // "Language=en;" takes up 12 characters, so the full-width name starts at 13. The
         // haystack has ID in capitals and wide forms, so the search must ignore width just as the
         // comparison does.
         return found(u"Language=en;\uFF35\uFF53\uFF45\uFF52\uFF29\uFF24\uFF1D5;", u"UserID=");
       },
       "13"},
      {"en-US", "search ; as full-width ;", [] { return found(u"163\uFF1Bx;", u";"); }, "4"},
      {"en-US", "search katakana in hiragana",
       [] { return found(u"xx\u3042\u3044", u"\u30A2\u30A4"); }, "3"},
      // The numeric-prefix parse, rounded as the user ID is.
      {"en-US", "prefix 163", [] { return prefix(u"163"); }, "163"},
      {"de-DE", "prefix blanks inside", [] { return prefix(u" 1 6\t3\n"); }, "163"},
      {"de-DE", "prefix 12.5 (the period whatever the locale)", [] { return prefix(u"12.5"); },
       "12"},
      {"en-US", "prefix 13.5", [] { return prefix(u"13.5"); }, "14"},
      {"en-US", "prefix 1e3x", [] { return prefix(u"1e3x"); }, "1000"},
      {"en-US", "prefix &HFFFF", [] { return prefix(u"&HFFFF"); }, "-1"},
      {"en-US", "prefix &O17", [] { return prefix(u"&O17"); }, "15"},
      {"en-US", "prefix abc", [] { return prefix(u"abc"); }, "0"},
      {"en-US", "prefix 0.(400 zeros)1e5", [] { return prefix(u"0." + zeros(400) + u"1e5"); }, "0"},
      {"en-US", "prefix (400 zeros)1e-5", [] { return prefix(zeros(400) + u"1e-5"); }, "0"},
      {"en-US", "prefix 1e400", [] { return prefix(u"1e400"); }, "error 6"},
      {"en-US", "prefix 2147483647.5", [] { return prefix(u"2147483647.5"); }, "error 6"},
      {"en-US", "prefix -2147483648.5", [] { return prefix(u"-2147483648.5"); }, "-2147483648"},
      // Upper case: one character to one.
      {"de-DE", "upper of strasse with sharp s", [] { return upper(u"stra\u00DFe"); },
       "STRA\u00DFE"},
      {"en-US", "upper of full-width abc", [] { return upper(u"\uFF41\uFF42\uFF43"); },
       "\uFF21\uFF22\uFF23"},
      {"en-US", "upper of i", [] { return upper(u"i"); }, "I"},
      {"tr-TR", "upper of i (Turkish)", [] { return upper(u"i"); }, "\u0130"},
      {"tr-TR", "upper of dotless i (Turkish)", [] { return upper(u"\u0131"); }, "I"},
      {"en-US", "upper of ligature fi", [] { return upper(u"\uFB01"); }, "\uFB01"},
  };

  // The item-class probe: numbers of any width by value, no error for any
  // other value.
  for (const NamedType& t : kNumberTypes) {
    // The row runs long after this loop has ended, so the lambda carries its own copy of t.
    r.push_back({"en-US", std::string("probe 7 as ") + t.name,
                 [t] { return probe(typedNumber(t.type, 7)); }, "BOM"});
    // The counterpart with 8 is needed because a probe that accepted every number would pass all
    // the rows with 7.
    r.push_back({"en-US", std::string("probe 8 as ") + t.name,
                 [t] { return probe(typedNumber(t.type, 8)); }, "plain"});
  }
  // Being 7 by value is what counts, not being of a number type: the date 7 and the text "7" are
  // accepted too. Null, an error value, an array and text that is no number must give "plain"
  // without raising an error. The objects are created inside the lambdas, so each exists only
  // while its row runs.
  const std::vector<Row> others = {
      {"en-US", "probe Date 7", [] { return probe(Value::date(7)); }, "BOM"},
      {"en-US", "probe text 7", [] { return probe(Value::text(u"7")); }, "BOM"},
      {"en-US", "probe text abc", [] { return probe(Value::text(u"abc")); }, "plain"},
      {"en-US", "probe True", [] { return probe(Value::boolean(true)); }, "plain"},
      {"en-US", "probe Null", [] { return probe(Value::null()); }, "plain"},
      {"en-US", "probe Empty", [] { return probe(Value()); }, "plain"},
      {"en-US", "probe an error value", [] { return probe(errorValue()); }, "plain"},
      {"en-US", "probe an array", [] { return probe(otherValue()); }, "plain"},
      {"en-US", "probe Nothing", [] { return probe(Value::object(Object())); }, "plain"},
      {"en-US", "probe an object without a default member",
       [] { return probe(Value::object(automation::serve(std::make_unique<Answer>(false)))); },
       "plain"},
      {"en-US", "probe an object whose default value is 7",
       [] { return probe(Value::object(automation::serve(std::make_unique<Answer>(true)))); },
       "plain"},
  };
  r.insert(r.end(), others.begin(), others.end());
  return r;
}

TEST(Differential, EveryRowGivesThePlatformsAnswer) {
  const bool wine = underWine();
  for (const Row& row : rows()) {
    automation::setLocaleForTesting(row.locale);
    // Wine's answer is used only if the row also gives a reason. A row that fills in wine but
    // leaves out wineDiffers is still held to the Windows answer.
    const bool wineAnswer = wine && *row.wineDiffers != '\0';
    const std::string expected = wineAnswer ? row.wine : row.windows;
    // EXPECT rather than ASSERT, so one differing row does not hide the ones after it. The message
    // names the locale and the case, since the answers alone would not tell which row failed.
    EXPECT_EQ(row.run(), expected)
        << row.locale << ": " << row.what
        << (wineAnswer
                ? std::string(" (Wine; Windows gives ") + row.windows + ": " + row.wineDiffers + ")"
                : std::string());
  }
  // Puts en-US back whatever locale the last row used, so that a row added at the end with another
  // locale does not affect tests that run later in the same process.
  automation::setLocaleForTesting("en-US");
}

}  // namespace
}  // namespace ostrel::testing
