// Transact-SQL read the way SQL Server reads it, written for SQLite.
#include "host/tsql.h"

#include "automation/text.h"

namespace ostrel::host::sqlite {

namespace {

bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) noexcept {
  return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isAsciiLetter(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// Characters that may continue a name in T-SQL.
bool isNameChar(char16_t c) noexcept {
  return isAsciiLetter(c) || isDigit(c) || c == u'_' || c == u'@' || c == u'#' || c == u'$' ||
         c >= 0x80;
}
// Characters that SQLite would read as part of a number that they follow.
bool joinsNumber(char16_t c) noexcept {
  return isAsciiLetter(c) || c == u'_' || c == u'$' || c >= 0x80;
}

// End of a quoted part that starts at `at` and closes with `close` (doubled
// to stand for itself); the whole rest when it is not closed.
std::size_t endOfQuoted(std::u16string_view s, std::size_t at, char16_t close) noexcept {
  std::size_t i = at + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// End of the number that starts at `at`: digits with an optional fraction and
// exponent, or a 0x hexadecimal literal.
std::size_t endOfNumber(std::u16string_view s, std::size_t at) noexcept {
  std::size_t i = at;
  if (s[i] == u'0' && i + 2 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
      isHexDigit(s[i + 2])) {
    i += 2;
    while (i < s.size() && isHexDigit(s[i])) ++i;
    return i;
  }
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      i = j;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  return i;
}

}  // namespace

std::u16string adaptTransactSql(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size() + 8);
  // What is read goes out as it is, in one piece up to each place that takes
  // something added: s[copied, i) is read and not yet written.
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    const char16_t next = i + 1 < s.size() ? s[i + 1] : u'\0';
    std::size_t end = i + 1;
    if (c == u'\'' || c == u'"') {
      end = endOfQuoted(s, i, c);
    } else if (c == u'[') {
      end = endOfQuoted(s, i, u']');
    } else if (c == u'-' && next == u'-') {
      end = s.find(u'\n', i);
      end = end == std::u16string_view::npos ? s.size() : end;
    } else if (c == u'/' && next == u'*') {
      end = s.find(u"*/", i + 2);
      end = end == std::u16string_view::npos ? s.size() : end + 2;
    } else if ((isDigit(c) || (c == u'.' && isDigit(next))) && (i == 0 || !isNameChar(s[i - 1]))) {
      end = endOfNumber(s, i);
      if (end < s.size() && joinsNumber(s[end])) {
        out.append(s.substr(copied, end - copied));
        out.push_back(u' ');
        copied = end;
      }
    } else if (isNameChar(c) && !isDigit(c)) {
      while (end < s.size() && isNameChar(s[end])) ++end;
      const auto name = s.substr(i, end - i);
      if (name.size() == 6 && automation::sameName(name, u"IsNull")) {
        auto k = end;
        while (k < s.size() && (s[k] == u' ' || s[k] == u'\t' || s[k] == u'\r' || s[k] == u'\n')) {
          ++k;
        }
        if (k < s.size() && s[k] == u'(') {
          out.append(s.substr(copied, i - copied));
          out.push_back(u'"');
          out.append(name);
          out.push_back(u'"');
          copied = end;
        }
      }
    }
    i = end;
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace ostrel::host::sqlite
