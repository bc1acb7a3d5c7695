#include "host/connection.h"

#include "automation/text.h"

namespace ostrel::host {

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool endsWithName(std::u16string_view key, std::u16string_view name) noexcept {
  // The length test comes first: without it the subtraction would wrap and substr would throw out
  // of a noexcept function.
  return key.size() >= name.size() &&
         automation::sameName(key.substr(key.size() - name.size()), name);
}

}  // namespace

std::u16string connectionValue(std::u16string_view value) {
  const bool plain =
      value.empty() || (value.find_first_of(u";\"'") == std::u16string_view::npos &&
                        value.front() != u'{' && !blank(value.front()) && !blank(value.back()));
  if (plain) return std::u16string(value);
  std::u16string out = u"\"";
  for (char16_t c : value) {
    out += c;
    if (c == u'"') out += c;
  }
  out += u'"';
  return out;
}

std::vector<ConnectionEntry> parseConnection(std::u16string_view text) {
  std::vector<ConnectionEntry> entries;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    // The key runs to the first "=" that is not doubled.
    std::u16string key;
    std::size_t i = pos;
    bool hasValue = false;
    while (i < n && text[i] != u';') {
      if (text[i] == u'=') {
        if (i + 1 < n && text[i + 1] == u'=') {
          key.push_back(u'=');
          i += 2;
          continue;
        }
        hasValue = true;
        ++i;
        break;
      }
      key.push_back(text[i++]);
    }
    ConnectionEntry entry;
    entry.key = std::u16string(trimmed(key));
    if (hasValue) {
      while (i < n && blank(text[i])) ++i;
      entry.valueBegin = i;
      const char16_t open = i < n ? text[i] : u'\0';
      if (open == u'"' || open == u'\'' || open == u'{') {
        const char16_t close = open == u'{' ? u'}' : open;
        ++i;
        while (i < n) {
          if (text[i] == close) {
            if (i + 1 < n && text[i + 1] == close) {
              entry.value.push_back(close);
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          entry.value.push_back(text[i++]);
        }
        entry.valueEnd = i;
        // Anything between the closing quote and the ";" is not part of it.
        while (i < n && text[i] != u';') ++i;
        entry.end = i;
        while (entry.end > entry.valueEnd && blank(text[entry.end - 1])) --entry.end;
      } else {
        while (i < n && text[i] != u';') ++i;
        std::size_t end = i;
        while (end > entry.valueBegin && blank(text[end - 1])) --end;
        entry.valueEnd = end;
        entry.end = end;
        entry.value = std::u16string(text.substr(entry.valueBegin, end - entry.valueBegin));
      }
    }
    if (hasValue || !entry.key.empty()) entries.push_back(std::move(entry));
    pos = i + 1;
  }
  return entries;
}

bool isSecretKey(std::u16string_view key) noexcept {
  return endsWithName(key, u"Password") || endsWithName(key, u"Pwd");
}

namespace {

constexpr char16_t kMask[] = u"********";

// How deep values that are connection strings are opened; a value nested
// deeper that may hold an entry is hidden whole.
constexpr int kDepth = 8;

std::u16string masked(std::u16string_view text, int depth) {
  std::u16string out;
  std::size_t copied = 0;
  for (const ConnectionEntry& entry : parseConnection(text)) {
    if (entry.valueEnd == 0) continue;
    std::u16string shown;
    if (isSecretKey(entry.key)) {
      shown = kMask;
    } else if (entry.value.find(u'=') != std::u16string::npos) {
      std::u16string inner = depth < kDepth ? masked(entry.value, depth + 1) : kMask;
      if (inner == entry.value) continue;
      // Written again as it was: in its quotes or braces, the closing one
      // doubled inside.
      const char16_t open = text[entry.valueBegin];
      if (open == u'"' || open == u'\'' || open == u'{') {
        const char16_t close = open == u'{' ? u'}' : open;
        shown.push_back(open);
        for (char16_t c : inner) {
          shown.push_back(c);
          if (c == close) shown.push_back(c);
        }
        shown.push_back(close);
      } else {
        shown = std::move(inner);
      }
    } else {
      continue;
    }
    out.append(text.substr(copied, entry.valueBegin - copied));
    out.append(shown);
    copied = entry.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::u16string maskConnectionSecrets(std::u16string_view text) { return masked(text, 0); }

}  // namespace ostrel::host
