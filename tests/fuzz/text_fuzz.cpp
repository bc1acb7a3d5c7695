// The text comparison, search and upper case over any two texts (the first
// byte picks the locale, the first line after it is one text, the rest the
// other): the comparison is reflexive and symmetric, and the search finds
// the first position at which the comparison matches, or none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "tests/fuzz/fuzz_input.h"

namespace ostrel::fuzz {
namespace {

// The first position (from 1) where `needle` matches, by the comparison
// itself; 0 when there is none.
int firstMatch(std::u16string_view haystack, std::u16string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (automation::textEqual(haystack.substr(i, needle.size()), needle)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

void checkSearch(std::u16string_view haystack, std::u16string_view needle,
                 const std::string& input) {
  const int found = automation::findText(haystack, needle);
  if (needle.empty()) {
    OSTREL_FUZZ_CHECK(found == 1, "the empty text is found at " + std::to_string(found) + input);
    return;
  }
  OSTREL_FUZZ_CHECK(found == firstMatch(haystack, needle),
                    "found at " + std::to_string(found) + input);
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  if (size == 0) return 0;
  static const char* const kLocales[] = {"en-US", "tr-TR", "ja-JP", "de-DE", "zh-CN"};
  const char* locale = kLocales[data[0] % std::size(kLocales)];
  // A new locale makes a new collator: only when it changes.
  static const char* current = nullptr;
  if (locale != current) automation::setLocaleForTesting(current = locale);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto parts = fieldsOf(bytes, '\n', 2);
  const std::u16string a = textOf(parts[0]);
  const std::u16string b = textOf(parts[1]);
  const std::string input = std::string(" for '") + u8(a) + "' and '" + u8(b) + "' under " + locale;

  OSTREL_FUZZ_CHECK(automation::textEqual(a, a), "not equal to itself" + input);
  OSTREL_FUZZ_CHECK(automation::textEqual(b, b), "not equal to itself" + input);
  OSTREL_FUZZ_CHECK(automation::textEqual(a, b) == automation::textEqual(b, a),
                    "not symmetric" + input);
  checkSearch(a, b, input);
  checkSearch(b, a, input);

  const std::u16string upper = automation::upperCase(a);
  OSTREL_FUZZ_CHECK(automation::upperCase(upper) == upper, "upper case moves again" + input);
  return 0;
}
