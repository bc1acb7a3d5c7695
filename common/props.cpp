// The session property string: entries "key=value;" one after another, a
// value in braces ("key={a;b}") when it has to hold ";". The tokenizers cut
// pieces off the front of a working copy; GetPropsValue looks one key up.
#include "common/MMTS.h"

namespace ostrel::MMTS {

namespace {

std::u16string trimmed(std::u16string_view text) {
  return std::u16string(automation::trimSpaces(text));
}

}  // namespace

std::u16string SplitToken(std::u16string& text, std::u16string_view delimiter) {
  automation::ErrorSource source(kSource);
  automation::clearPendingError();
  try {
    // The delimiter is found with the text comparison, so its full-width form
    // cuts as well; the match is as long as the delimiter.
    const int at = automation::findText(text, delimiter);
    if (at > 0) {
      const auto head = static_cast<std::size_t>(at - 1);
      std::u16string piece = text.substr(0, head);
      text.erase(0, head + delimiter.size());
      return piece;
    }
    std::u16string piece;
    piece.swap(text);
    return piece;
  } catch (...) {
    // A failed cut leaves nothing to read and reports nothing.
    text.clear();
    automation::clearPendingError();
    return {};
  }
}

std::u16string GetKeyToken(std::u16string& text) {
  automation::ErrorSource source(kSource);
  return trimmed(SplitToken(text, u"="));
}

std::u16string GetValueToken(std::u16string& text) {
  automation::ErrorSource source(kSource);
  text = trimmed(text);
  std::u16string value;
  if (!text.empty() && text.front() == u'{') {
    // A grouped value runs to the first "}"; whatever follows it up to the
    // next ";" belongs to nothing and is skipped.
    text.erase(0, 1);
    value = SplitToken(text, u"}");
    SplitToken(text, u";");
  } else {
    value = SplitToken(text, u";");
  }
  return trimmed(value);
}

std::u16string GetPropsValue(std::u16string key) {
  automation::ErrorSource source(kSource);
  automation::clearPendingError();
  // Every step that fails is passed over and the next one runs; nothing
  // reaches the caller.
  std::u16string working;
  try {
    working = GetPropsString();
  } catch (...) {
    working.clear();
  }

  std::u16string keyRead;
  std::u16string valueRead;
  for (;;) {
    // A pass over an exhausted copy reads the empty key and is the last one;
    // it ends the search even when that read fails.
    const bool exhausted = working.empty();
    try {
      keyRead = GetKeyToken(working);
    } catch (...) {
    }
    try {
      valueRead = GetValueToken(working);
    } catch (...) {
    }
    try {
      if (automation::upperCase(keyRead) == automation::upperCase(key)) break;
    } catch (...) {
      break;
    }
    if (keyRead.empty() || exhausted) break;
  }
  automation::clearPendingError();
  return valueRead;
}

}  // namespace ostrel::MMTS
