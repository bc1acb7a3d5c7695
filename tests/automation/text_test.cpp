// The text comparison (ignoring case, width and kana type), the search built
// on it, upper case, trimming and the UTF-8 conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation.h"
#include "fake.h"

namespace ostrel::automation::test {
namespace {

using Text = AutomationTest;

struct Pair {
  std::u16string a;
  std::u16string b;
};

TEST_F(Text, EqualIgnoringCaseWidthAndKana) {
  const std::vector<Pair> cases = {
      {u"", u""},
      {u";", u"\uFF1B"},  // full-width semicolon
      {u"=", u"\uFF1D"},  // full-width equals sign
      {u"}", u"\uFF5D"},  // full-width right brace
      {u"U", u"\uFF55"},  // full-width small u
      {u"u", u"\uFF55"},
      {u"A", u"\uFF21"},
      {u"1", u"\uFF11"},
      {u"userid=", u"UserID="},
      {u"UserID=", u"\uFF35\uFF53\uFF45\uFF52\uFF29\uFF24\uFF1D"},
      {u"\u3042", u"\u30A2"},   // hiragana a, katakana a
      {u"\u304B", u"\u30AB"},   // hiragana ka, katakana ka
      {u"\u30AB", u"\uFF76"},   // katakana ka, half-width ka
      {u"\u00E9", u"\u00C9"},   // e acute in both cases
      {u"\u00E9", u"e\u0301"},  // composed and decomposed
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(textEqual(c.a, c.b)) << show(c.a) << " vs " << show(c.b);
    EXPECT_TRUE(textEqual(c.b, c.a)) << show(c.b) << " vs " << show(c.a);
  }
}

TEST_F(Text, DifferentTextsStayDifferent) {
  const std::vector<Pair> cases = {
      {u"e", u"\u00E9"},  // accents count
      {u"E", u"\u00C9"},
      {u"a", u"a\u0301"},
      {u"a", u"b"},
      {u"abc", u"abcd"},
      {u"", u" "},
      {u"a-b", u"ab"},
      {u"\u304C", u"\u304B"},  // ga and ka: the voicing mark
                               // counts
      {u"I", u"\u0131"},       // dotless i
      {u"i", u"\u0130"},       // capital I with dot
      {u";", u":"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(textEqual(c.a, c.b)) << show(c.a) << " vs " << show(c.b);
  }
}

struct FindCase {
  std::u16string haystack;
  std::u16string needle;
  int start;
  int position;
};

TEST_F(Text, FindTextPositions) {
  const std::vector<FindCase> cases = {
      {u"UserID=163;", u"UserID=", 1, 1},
      {u"userid=163;", u"UserID=", 1, 1},
      {u"Language=en;UserID=16394;", u"UserID=", 1, 13},
      {u"MyUserID=1", u"UserID=", 1, 3},
      {u"\uFF35\uFF53\uFF45\uFF52\uFF29\uFF24\uFF1D5", u"UserID=", 1, 1},
      {u"abcabc", u"abc", 2, 4},
      {u"abcabc", u"abc", 4, 4},
      {u"abcabc", u"abc", 5, 0},
      {u"abc", u"d", 1, 0},
      {u"", u"UserID=", 1, 0},
      {u"ab", u"abc", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findText(c.haystack, c.needle, c.start), c.position)
        << show(c.needle) << " in " << show(c.haystack) << " from " << c.start;
  }
  const ErrorSource source(u"Ostrel");
  EXPECT_EQ(errorOf([] { findText(u"abc", u"a", 0); }).number, 5);
}

// findText compares windows of plain ASCII itself where the locale allows
// it; it must find exactly what the full comparison, window by window, finds.
int findByFullComparison(std::u16string_view haystack, std::u16string_view needle, int start) {
  for (std::size_t i = static_cast<std::size_t>(start - 1); i + needle.size() <= haystack.size();
       ++i) {
    if (textEqual(haystack.substr(i, needle.size()), needle)) return static_cast<int>(i + 1);
  }
  return 0;
}

TEST_F(Text, FindTextAgreesWithTheFullComparison) {
  std::u16string everyAscii;  // every printable ASCII character once
  for (char16_t c = 0x20; c <= 0x7E; ++c) everyAscii.push_back(c);
  const std::vector<std::u16string> haystacks = {
      u"UserID=16394;UserName=Demo;Language=en;",
      u"userid=1;",
      u"USERID=2\uFF1B",                                   // full-width semicolon ends it
      u"\uFF35\uFF53\uFF45\uFF52\uFF29\uFF24\uFF1D7;",     // full-width letters and "="
      u"Use\uFF52ID=8;",                                   // one full-width letter inside
      u"UserID\uFF1D9;",                                   // full-width "="
      u"\u30E6\u30FC\u30B6=\u3086\u30FC\u3056;UserID=3;",  // katakana and hiragana
      u"User\u00ADID=4;",                                  // soft hyphen (ignorable)
      u"User\u200BID=5;x\u200B;",                          // zero-width space
      std::u16string(u"UserID=\u0000;\u0001;", 11),        // control characters
      u"User-ID=6;User'ID=;",
      u"UserI\u0307D=1;\u0130D=2;",        // I with dot above
      u"\u0131D=;",                        // dotless i
      u"Us\uFB01D=\u01C6;\u017F;",         // ligatures, long s
      u"ccsnyny=cscsnny;aa=\u00E5;ch=c;",  // contractions in some locales
      u"{a;b}=\uFF5D;x\t;\n;",
      u"a\u037E=\uFE54;\uFE14}\uFE5C;",  // Greek question mark, small and vertical forms
      everyAscii,
      u"",
  };
  const std::vector<std::u16string> needles = {u"UserID=", u";",       u"=",  u"}", u"-",
                                               u"ID",      u"cscsnny", u"aa", u"'"};
  // The last locale ignores punctuation (alternate handling "shifted"): only
  // the portable backend takes a collation keyword, and the COM backend
  // refuses the name.
  for (const char* locale :
       {"en-US", "de-DE", "ja-JP", "tr-TR", "hu-HU", "da-DK", "cs-CZ", "en-US-u-ka-shifted"}) {
    try {
      setLocaleForTesting(locale);
    } catch (const Error&) {
      continue;
    }
    for (const auto& haystack : haystacks) {
      for (const auto& needle : needles) {
        for (int start = 1; start <= 3; ++start) {
          EXPECT_EQ(findText(haystack, needle, start),
                    findByFullComparison(haystack, needle, start))
              << locale << ": " << show(needle) << " in " << show(haystack) << " from " << start;
        }
      }
    }
  }
}

TEST_F(Text, UpperCase) {
  const std::vector<Pair> cases = {
      {u"", u""},
      {u"userid", u"USERID"},
      {u"UserID=16394;x", u"USERID=16394;X"},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9"},
      {u"\uFF55\uFF53\uFF45\uFF52", u"\uFF35\uFF33\uFF25\uFF32"},  // full-width letters
      {u"\u3042\u30A2", u"\u3042\u30A2"},                          // kana have no case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upperCase(c.a), c.b) << show(c.a);
  }
}

TEST_F(Text, TrimSpacesRemovesU0020Only) {
  EXPECT_EQ(trimSpaces(u"  a b  "), u"a b");
  EXPECT_EQ(trimSpaces(u"\ta\r\n "), u"\ta\r\n");
  EXPECT_EQ(trimSpaces(u"   "), u"");
  EXPECT_EQ(trimSpaces(u"\u3000x\u3000"), u"\u3000x\u3000");
}

// ASCII is written as it is, up to U+007F; from U+0080 on, and for a lone
// surrogate (U+FFFD), as UTF-8 sequences.
TEST_F(Text, ToUtf8AtTheEdgeOfAscii) {
  const struct {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"select 1", "select 1"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"\u007F", "\x7F"},
      {u"a\u0080", "a\xC2\x80"},
      {u"\u00E9z", "\xC3\xA9z"},
      {u"x\xD800", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(c.text), c.utf8) << show(c.text);
}

TEST_F(Text, Utf8RoundTrip) {
  const std::u16string text = u"A\u00E9\u67E5\u8BE2\uFF1A\U0001F600";
  EXPECT_EQ(toUtf8(text), "A\xC3\xA9\xE6\x9F\xA5\xE8\xAF\xA2\xEF\xBC\x9A\xF0\x9F\x98\x80");
  EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

}  // namespace
}  // namespace ostrel::automation::test
