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

}  // namespace

std::size_t terminalWidth(std::u16string_view text) {
  std::size_t width = 0;
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    width += static_cast<std::size_t>(codePointWidth(codePointAt(text, i, units)));
  }
  return width;
}

std::u16string terminalText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    const char32_t c = codePointAt(text, i, units);
    if (c == u'\r' || c == u'\n' || c == u'\t' || c == 0x2028 || c == 0x2029) {
      out.push_back(u' ');
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) {
      out.push_back(u'\uFFFD');
    } else {
      out.append(text.substr(i, units));
    }
  }
  return out;
}

bool colourOutput() {
  if (!setting("NO_COLOR").empty() || setting("TERM") == u"dumb") return false;
#ifdef _WIN32
  if (!_isatty(_fileno(stdout))) return false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return ::isatty(STDOUT_FILENO) == 1;
#endif
}

}  // namespace ostrel::host
