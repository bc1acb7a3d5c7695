// The gateway's T-SQL adaptation over any text: what it writes is the text
// it read with blanks and double quotes added and nothing else (nothing lost,
// nothing repeated, nothing changed), and what it writes goes to SQLite as
// UTF-8 that reads back as the same text (a lone surrogate as U+FFFD).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/tsql.h"
#include "tests/fuzz/fuzz_input.h"

namespace ostrel::fuzz {
namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The text with each unpaired surrogate as U+FFFD.
std::u16string pairedOnly(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) {
      out.append(text.substr(i, 2));
      ++i;
    } else {
      out.push_back(isHigh(text[i]) || isLow(text[i]) ? u'\uFFFD' : text[i]);
    }
  }
  return out;
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  const std::u16string in = textOf(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::u16string out = host::sqlite::adaptTransactSql(in);
  const std::string input = " for '" + u8(in) + "' adapted as '" + u8(out) + "'";

  // The input, in order, with only blanks and quotes between its characters.
  std::size_t read = 0;
  for (const char16_t c : out) {
    if (read < in.size() && c == in[read]) {
      ++read;
    } else {
      OSTREL_FUZZ_CHECK(c == u' ' || c == u'"', "a character added" + input);
    }
  }
  OSTREL_FUZZ_CHECK(read == in.size(), "text lost" + input);

  OSTREL_FUZZ_CHECK(automation::fromUtf8(automation::toUtf8(out)) == pairedOnly(out),
                    "not the same text as UTF-8" + input);
  return 0;
}
