// What the fuzz targets share: turning the fuzzer's bytes into the core's
// UTF-16 text, cutting them into fields, and stopping loudly when an
// invariant does not hold (libFuzzer then keeps the input as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.h"

namespace ostrel::fuzz {

// UTF-8 as far as it is valid; any other byte stands for itself as a code
// unit (so that every input is some text). Encoded surrogates are kept as
// lone code units: the core must cope with unpaired halves too.
inline std::u16string textOf(std::string_view bytes) {
  std::u16string out;
  std::size_t i = 0;
  auto cont = [&](std::size_t k) {
    return i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
  };
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]) & 0x3Fu; };
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0xC2 && b < 0xE0 && cont(1)) {
      out.push_back(static_cast<char16_t>(((b & 0x1Fu) << 6) | at(1)));
      i += 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
      const unsigned cp = ((b & 0x0Fu) << 12) | (at(1) << 6) | at(2);
      if (cp < 0x800) {
        out.push_back(b);
        ++i;
        continue;
      }
      out.push_back(static_cast<char16_t>(cp));
      i += 3;
    } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
      const unsigned cp = ((b & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
      if (cp < 0x10000 || cp > 0x10FFFF) {
        out.push_back(b);
        ++i;
        continue;
      }
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      i += 4;
    } else {
      out.push_back(b);
      ++i;
    }
  }
  return out;
}

// The input cut at `separator` into at most `count` fields (the last takes
// the rest); missing fields are empty.
inline std::vector<std::string_view> fieldsOf(std::string_view bytes, char separator,
                                              std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t at = bytes.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + 1);
  }
  out.push_back(bytes);
  out.resize(count);
  return out;
}

inline std::string u8(std::u16string_view text) { return automation::toUtf8(text); }

// A broken invariant: say which and abort, so that libFuzzer keeps the input.
[[noreturn]] inline void broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

#define OSTREL_FUZZ_CHECK(condition, what)                                           \
  do {                                                                               \
    if (!(condition)) ::ostrel::fuzz::broken(std::string(#condition ": ") + (what)); \
  } while (false)

}  // namespace ostrel::fuzz
