// The parts of the text operations that both backends share; the backends
// supply textEqual, upperCase and the conversions.
#include <algorithm>

#include "automation/error.h"
#include "automation/text.h"
#include "automation/text_backend.h"

namespace ostrel::automation {

namespace {

bool isPlainAscii(char16_t c) noexcept { return c >= 0x20 && c <= 0x7E; }

// A needle that the ASCII comparison may take: printable ASCII without the
// two marks that the platform's word sort can ignore.
bool isPlainNeedle(std::u16string_view needle) noexcept {
  return std::all_of(needle.begin(), needle.end(),
                     [](char16_t c) { return isPlainAscii(c) && c != u'-' && c != u'\''; });
}

constexpr char16_t asciiFold(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool asciiEqualFolded(const char16_t* window, std::u16string_view needle) noexcept {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (asciiFold(window[k]) != asciiFold(needle[k])) return false;
  }
  return true;
}

}  // namespace

int findText(std::u16string_view haystack, std::u16string_view needle, int start) {
  if (start < 1) raise(errc::InvalidProcedureCall);
  const auto from = static_cast<std::size_t>(start - 1);
  if (needle.empty()) return from <= haystack.size() ? start : 0;
  if (from >= haystack.size()) return 0;
  const std::size_t n = needle.size();
  // A window of printable ASCII against such a needle compares as ASCII case
  // folding where the locale allows it (backend::asciiFoldsPlainly); every
  // other window goes through the full comparison. `plain` is how far from
  // the window's start the characters are known to be printable ASCII: the
  // window is plain when that reaches its end.
  if (isPlainNeedle(needle) && backend::asciiFoldsPlainly()) {
    const char16_t* const text = haystack.data();
    const char16_t first = asciiFold(needle[0]);
    if (n == 1) {
      // Each window is one character (the delimiters of the property string).
      for (std::size_t i = from; i < haystack.size(); ++i) {
        if (isPlainAscii(text[i]) ? asciiFold(text[i]) == first
                                  : textEqual(haystack.substr(i, 1), needle)) {
          return static_cast<int>(i + 1);
        }
      }
      return 0;
    }
    const std::u16string_view rest = needle.substr(1);
    std::size_t plain = from;
    for (std::size_t i = from; i + n <= haystack.size(); ++i) {
      if (plain < i) plain = i;
      while (plain < i + n && isPlainAscii(text[plain])) ++plain;
      if (plain == i + n) {
        if (asciiFold(text[i]) == first && asciiEqualFolded(text + i + 1, rest)) {
          return static_cast<int>(i + 1);
        }
      } else if (textEqual(haystack.substr(i, n), needle)) {
        return static_cast<int>(i + 1);
      }
    }
    return 0;
  }
  for (std::size_t i = from; i + n <= haystack.size(); ++i) {
    if (textEqual(haystack.substr(i, n), needle)) return static_cast<int>(i + 1);
  }
  return 0;
}

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::u16string_view trimSpaces(std::u16string_view text) noexcept {
  const auto first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const auto last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

char16_t foldName(char16_t c) noexcept { return asciiFold(c); }

bool sameName(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiFold(a[i]) != asciiFold(b[i])) return false;
  }
  return true;
}

std::u16string nameKey(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = asciiFold(c);
  return out;
}

std::u16string fromUtf8(std::string_view text) {
  // Plain ASCII, the common case, as it is.
  if (isAscii(text)) {
    return std::u16string(text.begin(), text.end());
  }
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  // Plain ASCII, the common case (query texts, names), as it is.
  if (isAscii(text)) {
    return std::string(text.begin(), text.end());
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace ostrel::automation
