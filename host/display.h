// Text as a terminal shows it: how many columns it takes, and text from
// data made safe to print (no control character reaches the terminal).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::host {

// Columns that one code point takes: 2 for East Asian wide and full-width
// characters (most emoji among them), 0 for combining marks, format
// characters (zero width space, joiners) and Hangul vowel and final jamo,
// which join the character before; 1 for the rest, control characters
// among them (terminalText shows each as one blank or U+FFFD), so that a
// text and its terminalText take the same columns.
int codePointWidth(char32_t c) noexcept;

// Columns that a text takes; a lone surrogate counts as one column, and so
// does each byte of UTF-8 that is not well formed.
std::size_t terminalWidth(std::u16string_view text);
std::size_t terminalWidth(std::string_view utf8);

// Text from data as it may reach a terminal: line breaks, tabs and the line
// and paragraph separators become a blank, every other control character
// (C0, DEL, C1: ESC among them, which could retitle the window or move the
// cursor) becomes U+FFFD, and so does a lone surrogate.
std::u16string terminalText(std::u16string_view text);
std::string terminalText(std::string_view utf8);

// The same for text of many lines (a message, an export shown on a
// terminal): a line feed stays, and so does a carriage return just before
// one; the rest as terminalText.
std::string terminalLines(std::string_view utf8);

// terminalLines over a text that comes in pieces (cut anywhere, also inside
// a character or between a carriage return and its line feed).
class TerminalFilter {
 public:
  std::string operator()(std::string_view piece);
  // What the last piece left waiting.
  std::string finish();

 private:
  std::string pending_;
};

// Whether a text can be a path as it is: well formed (UTF-8 without
// overlong forms or encoded surrogates; UTF-16 without lone surrogates) and
// without NUL, at which the system would cut it short.
bool isPathText(std::string_view utf8);
bool isPathText(std::u16string_view text);

// Whether standard output is a terminal (a console on Windows).
bool outputIsTerminal();

// Whether standard output takes colour: it is a terminal (on Windows a
// console that takes escape sequences, switched on here), NO_COLOR is not
// set to a text and TERM is not "dumb".
bool colourOutput();

}  // namespace ostrel::host
