// Terminal widths of wide, combining and zero-width characters and emoji,
// and text from data that never brings a control character to the terminal.
#include "host/display.h"

#include <gtest/gtest.h>

#include "automation/text.h"

namespace ostrel::host {
namespace {

TEST(DisplayWidth, CountsTheColumnsThatATerminalShows) {
  struct Case {
    const char16_t* text;
    std::size_t width;
  };
  const Case cases[] = {
      {u"Hex bolt", 8},
      {u"齿轮箱", 6},                // CJK ideographs: two each
      {u"ＡＢ", 4},                  // full-width forms
      {u"ｱｲ", 2},                    // half-width katakana: one each
      {u"e\u0301te\u0301", 3},       // combining acute accents take none
      {u"a\u200Bb", 2},              // zero width space
      {u"\U0001F600", 2},            // an emoji (a surrogate pair)
      {u"\U0001F44D\U0001F3FD", 4},  // an emoji and its skin tone modifier (both wide)
      {u"\u1100\u1161\u11A8", 2},    // Hangul jamo: the vowel and final join the lead
      {u"한국", 4},
      {u"\U00020000", 2},  // an ideograph beyond the BMP
      {u"\xD800x", 2},     // a lone surrogate: one column
      {u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalWidth(c.text), c.width) << automation::toUtf8(c.text);
    // The same text in UTF-8, as the table keeps it.
    const std::u16string_view text = c.text;
    if (text.find(u'\xD800') == text.npos) {
      EXPECT_EQ(terminalWidth(automation::toUtf8(c.text)), c.width) << automation::toUtf8(c.text);
    }
  }
  // UTF-8 that is not well formed: each bad byte one column, shown as U+FFFD.
  EXPECT_EQ(terminalWidth(std::string_view("\xC3(\xE2\x82")), 4u);
  EXPECT_EQ(terminalText(std::string_view("\xC3(")), "\xEF\xBF\xBD(");
  EXPECT_EQ(terminalText(std::string_view("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TerminalText, ReplacesControlCharactersFromData) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
  };
  const Case cases[] = {
      // An escape sequence that would retitle the window.
      {u"Bolt\x1B]0;owned\x07", u"Bolt\uFFFD]0;owned\uFFFD"},
      // One that would move the cursor up and erase the line above.
      {u"x\x1B[1A\x1B[2K", u"x\uFFFD[1A\uFFFD[2K"},
      {u"a\r\nb\tc", u"a  b c"},
      {u"a\u2028b\u2029c", u"a b c"},
      {u"\x7F\u0085\u009B", u"\uFFFD\uFFFD\uFFFD"},  // DEL and C1 controls (CSI)
      {u"齿轮\U0001F600", u"齿轮\U0001F600"},
      {u"\xDC00", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalText(c.text), std::u16string(c.shown)) << automation::toUtf8(c.text);
    // What the terminal shows takes the columns that the table measured.
    EXPECT_EQ(terminalWidth(terminalText(c.text)), terminalWidth(c.text));
    const std::u16string_view text = c.text;
    if (text.find(u'\xDC00') == text.npos) {
      EXPECT_EQ(terminalText(automation::toUtf8(c.text)), automation::toUtf8(terminalText(c.text)));
    }
  }
}

// Text of many lines for a terminal keeps its line ends; cut into pieces at
// any point (inside a character, between CR and LF) it comes out the same.
TEST(TerminalText, KeepsTheLinesOfAnExportAndCopesWithAnyCut) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"a,b\r\n\"x\ny\"\r\n", "a,b\r\n\"x\ny\"\r\n"},
      {"Bolt\x1B]0;owned\x07\n", "Bolt\xEF\xBF\xBD]0;owned\xEF\xBF\xBD\n"},
      {"a\rb\tc", "a b c"},  // a carriage return alone could overwrite the line
      {"\xC2\x9B"
       "2J \xE9\xBD\xBF\xE8\xBD\xAE",
       "\xEF\xBF\xBD"
       "2J \xE9\xBD\xBF\xE8\xBD\xAE"},
      {"\xE9\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the very end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalLines(c.text), c.shown) << c.text;
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      TerminalFilter filter;
      std::string out = filter(c.text.substr(0, cut));
      out += filter(c.text.substr(cut));
      out += filter.finish();
      EXPECT_EQ(out, c.shown) << c.text << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace ostrel::host
