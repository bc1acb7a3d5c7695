// What the property-string reader promises for any input, checked by the
// randomized suite (both backends) and by the fuzz target. Each check gives
// back what broke, or nothing.
#pragma once

#include <string>

#include "automation/automation.h"
#include "common/MMTS.h"

namespace ostrel::fuzz {

inline std::string inQuotes(std::u16string_view text) {
  return "'" + automation::toUtf8(text) + "'";
}

// SplitToken cut `original` at its first `delimiter` (either width) into
// `piece` and `rest`, or took all of it.
inline std::string splitBroken(const std::u16string& original, const std::u16string& delimiter,
                               const std::u16string& piece, const std::u16string& rest) {
  if (automation::findText(piece, delimiter) != 0) return "the piece holds the delimiter";
  if (piece == original) return rest.empty() ? "" : "all taken but " + inQuotes(rest) + " left";
  if (piece.size() + 1 + rest.size() != original.size()) return "piece + delimiter + rest differ";
  if (original.compare(0, piece.size(), piece) != 0) return "the piece is not the front";
  if (original.compare(piece.size() + 1, std::u16string::npos, rest) != 0) {
    return "the rest is not the back";
  }
  if (!automation::textEqual(original.substr(piece.size(), 1), delimiter)) {
    return "cut at a character that is not the delimiter";
  }
  return {};
}

// A key and a value token read from the front of `original` left `working`.
inline std::string tokensBroken(const std::u16string& original, const std::u16string& key,
                                const std::u16string& value, const std::u16string& working) {
  // What is left is the end of the original (whose trailing spaces the value
  // token trims off), and shorter unless empty.
  const std::u16string core = original.substr(0, original.find_last_not_of(u' ') + 1);
  if (working.size() > core.size() ||
      core.compare(core.size() - working.size(), std::u16string::npos, working) != 0) {
    return "left " + inQuotes(working) + ", not the end of the input";
  }
  if (!working.empty() && working.size() >= original.size()) return "nothing was consumed";
  for (const std::u16string* token : {&key, &value}) {
    if (!token->empty() && original.find(*token) == std::u16string::npos) {
      return "token " + inQuotes(*token) + " is not a piece of the input";
    }
    if (automation::trimSpaces(*token) != *token) return "token " + inQuotes(*token) + " untrimmed";
  }
  return {};
}

// GetPropsValue(key) over the property string `props` gave `value`.
inline std::string valueBroken(const std::u16string& props, const std::u16string& value) {
  if (!value.empty() && props.find(value) == std::u16string::npos) {
    return "value " + inQuotes(value) + " is not a piece of the string";
  }
  if (automation::trimSpaces(value) != value) return "value " + inQuotes(value) + " untrimmed";
  if (automation::pendingError().number != 0) return "an error is left pending";
  return {};
}

}  // namespace ostrel::fuzz
