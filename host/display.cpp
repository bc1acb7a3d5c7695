#include "host/display.h"

#include <cstdio>

#include "host/support.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ostrel::host {

namespace {

// The code point at text[i], and how many units it takes; a lone surrogate
// is U+FFFD.
char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  const char16_t c = text[i];
  units = 1;
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

// The code point at utf8[i], and how many bytes it takes; a byte that does
// not begin a well-formed sequence is U+FFFD on its own.
char32_t codePointAt(std::string_view utf8, std::size_t i, std::size_t& bytes) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  bytes = 1;
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || i + length > utf8.size()) return 0xFFFD;
  char32_t c = lead & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (next & 0x3Fu);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  bytes = length;
  return c;
}

// What terminalText puts for a code point: a blank, U+FFFD or itself (0).
char32_t shownAs(char32_t c) {
  if (c == u'\r' || c == u'\n' || c == u'\t' || c == 0x2028 || c == 0x2029) return u' ';
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) return 0xFFFD;
  return 0;
}

// The same for UTF-8 and UTF-16 text: `replacement` is U+FFFD in the
// text's own encoding.
template <typename Char>
std::size_t widthOf(std::basic_string_view<Char> text) {
  std::size_t width = 0;
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    width += static_cast<std::size_t>(codePointWidth(codePointAt(text, i, units)));
  }
  return width;
}

// With `lines`, a line feed stays, and so does a carriage return before one.
template <typename Char>
std::basic_string<Char> shownText(std::basic_string_view<Char> text,
                                  std::basic_string_view<Char> replacement, bool lines = false) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    const char32_t shown = shownAs(codePointAt(text, i, units));
    if (lines && (text[i] == Char('\n') ||
                  (text[i] == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')))) {
      out.push_back(text[i]);
    } else if (shown == u' ') {
      out.push_back(Char(' '));
    } else if (shown != 0) {
      out.append(replacement);
    } else {
      out.append(text.substr(i, units));
    }
  }
  return out;
}

// Every character well formed (a U+FFFD written as such is, one that
// stands for a malformed sequence is not) and none of them NUL.
template <typename Char>
bool pathText(std::basic_string_view<Char> text) {
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    const char32_t c = codePointAt(text, i, units);
    if (c == 0) return false;
    if (c != 0xFFFD) continue;
    if constexpr (sizeof(Char) == 1) {
      if (units != 3) return false;
    } else {
      if (text[i] != 0xFFFD) return false;
    }
  }
  return true;
}

}  // namespace

bool isPathText(std::string_view utf8) { return pathText(utf8); }
bool isPathText(std::u16string_view text) { return pathText(text); }

std::size_t terminalWidth(std::string_view utf8) { return widthOf(utf8); }
std::size_t terminalWidth(std::u16string_view text) { return widthOf(text); }

std::string terminalText(std::string_view utf8) {
  return shownText(utf8, std::string_view("\xEF\xBF\xBD"));
}
std::u16string terminalText(std::u16string_view text) {
  return shownText(text, std::u16string_view(u"\uFFFD"));
}

std::string terminalLines(std::string_view utf8) {
  return shownText(utf8, std::string_view("\xEF\xBF\xBD"), true);
}

std::string TerminalFilter::operator()(std::string_view piece) {
  pending_.append(piece);
  // Hold back a carriage return (a line feed may follow) or the start of a
  // sequence that the next piece completes.
  std::size_t cut = pending_.size();
  if (cut > 0 && pending_[cut - 1] == '\r') {
    --cut;
  } else {
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 &&
           (static_cast<unsigned char>(pending_[lead - 1]) & 0xC0) == 0x80) {
      --lead;
    }
    if (lead > 0) {
      const auto c = static_cast<unsigned char>(pending_[lead - 1]);
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (cut - (lead - 1) < length) cut = lead - 1;
    }
  }
  std::string out = terminalLines(std::string_view(pending_).substr(0, cut));
  pending_.erase(0, cut);
  return out;
}

std::string TerminalFilter::finish() {
  std::string out = terminalLines(pending_);
  pending_.clear();
  return out;
}

bool outputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) == 1;
#endif
}

bool colourOutput() {
  if (!setting("NO_COLOR").empty() || setting("TERM") == u"dumb") return false;
#ifdef _WIN32
  if (!outputIsTerminal()) return false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return outputIsTerminal();
#endif
}

}  // namespace ostrel::host
