// How a connection string's secret value may be written: bare, in double or
// single quotes, or in braces, the closing character doubled inside.
#pragma once

#include <string>

namespace ostrel::fuzz {

inline std::u16string writtenSecret(const std::u16string& secret, int form) {
  if (form % 4 == 0) return secret;
  const char16_t open = form % 4 == 1 ? u'"' : form % 4 == 2 ? u'\'' : u'{';
  const char16_t close = open == u'{' ? u'}' : open;
  std::u16string out(1, open);
  for (char16_t c : secret) {
    out.push_back(c);
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}

// Entries that end where they seem to, so that a secret after them is read
// as one: without the quotes and braces that open a value running on.
inline std::u16string withoutOpeners(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == u'"' || c == u'\'' || c == u'{'; });
  return text;
}

}  // namespace ostrel::fuzz
