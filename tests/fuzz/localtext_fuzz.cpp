// The localized text lookup over any text, with a catalog that gives every
// key back as it is (or fails every lookup): the first byte picks the
// language, PadMode, failures and whether the thread starts afresh; the rest
// is the text. The lookup raises nothing, leaves the pending error as it
// found it, holds nothing but the thread's catalog, and comes out as the
// rules for phrases and multi-part texts say.
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "automation/thread_state.h"
#include "common/MMTS.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/recording_host.h"

namespace ostrel::fuzz {
namespace {

using automation::ErrorState;
using automation::Param;
using automation::Value;

constexpr std::u16string_view kSeparator = u"^|^";
constexpr std::u16string_view kMarker = u"~$~";

struct Host {
  Host() {
    automation::setLocaleForTesting("en-US");
    host.add(u"VornSession.PropertyStore").on(u"GetProperty", [this](std::span<Param>) {
      return Value::text(u"UserID=1;Language=" + language + u";");
    });
    host.add(u"VornLocale.LanguageSource").property(u"CurrentLanguage", Value::text(u""));
    host.add(u"VornText.Catalog")
        .property(u"ResFileBaseName")
        .property(u"LanguageID")
        .on(u"LoadString", [this](std::span<Param> args) -> Value {
          if (failLookups) automation::raise(automation::ErrorState{5, u"Catalog", u"no", {}, 0});
          return args.empty() ? Value() : args[0].value;
        });
  }
  testing::RecordingHost host;
  std::u16string language;
  bool failLookups = false;
};

// A phrase as the catalog above gives it back: itself, with a space added on
// the side that PadMode asks for when that side has none (English only).
std::u16string phrase(std::u16string_view text, std::int32_t pad, bool english) {
  if (text.empty() || !english) return std::u16string(text);
  const std::size_t first = text.find_first_not_of(u' ');
  std::u16string head, key, tail;
  if (first == std::u16string_view::npos) {
    tail = text;
  } else {
    const std::size_t last = text.find_last_not_of(u' ');
    head = text.substr(0, first);
    key = text.substr(first, last - first + 1);
    tail = text.substr(last + 1);
  }
  if ((pad == 1 || pad == 3) && head.empty()) head = u" ";
  if ((pad == 2 || pad == 3) && tail.empty()) tail = u" ";
  return head + key + tail;
}

// A multi-part text: the parts between separators, a marked part without its
// marker (looked up with PadMode 0, so as it is).
std::u16string multiPart(std::u16string_view text) {
  std::u16string out;
  for (;;) {
    const std::size_t at = text.find(kSeparator);
    const std::u16string_view part = text.substr(0, at);
    out += part.starts_with(kMarker) ? part.substr(kMarker.size()) : part;
    if (at == std::u16string_view::npos) return out;
    text.remove_prefix(at + kSeparator.size());
  }
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  static Host h;
  if (size == 0) return 0;
  static const char16_t* const kLanguages[] = {u"de", u"en", u"", u"EN"};
  const std::uint8_t control = data[0];
  h.language = kLanguages[control & 3];
  std::int32_t pad = (control >> 2) & 3;
  h.failLookups = (control & 0x10) != 0;
  // The thread keeps the first language it resolves until its state goes.
  static std::u16string resolved;
  if ((control & 0x20) != 0) {
    automation::releaseThreadState();
    resolved.clear();
  }
  if (resolved.empty()) resolved = h.language;
  const ErrorState pending{(control & 0x40) ? 1234 : 0,
                           (control & 0x40) ? u"Caller" : u"",
                           (control & 0x40) ? u"pending" : u"",
                           {},
                           0};
  automation::setPendingError(pending);

  const std::u16string text =
      textOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string input = " for '" + u8(text) + "' in '" + u8(resolved) + "' with PadMode " +
                            std::to_string(pad) + (h.failLookups ? ", lookups failing" : "");
  std::u16string result;
  try {
    result = MMTS::LoadLocalString(text, pad);
  } catch (...) {
    broken("LoadLocalString raised" + input);
  }
  OSTREL_FUZZ_CHECK(automation::pendingError() == pending, "the pending error changed" + input);
  OSTREL_FUZZ_CHECK(h.host.live() <= 1, "more than the catalog alive" + input);

  std::u16string expected;
  if (text.find(kSeparator) != std::u16string::npos) {
    expected = multiPart(text);
  } else if (h.failLookups) {
    expected = text;
  } else {
    expected = phrase(text, pad, resolved == u"en");
  }
  OSTREL_FUZZ_CHECK(result == expected,
                    "gave '" + u8(result) + "', not '" + u8(expected) + "'" + input);
  h.host.clearCalls();
  return 0;
}
