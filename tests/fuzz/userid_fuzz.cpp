// The user ID that Show hands the viewer, cut from any session property
// string: the decimal text of a 32-bit integer in its one canonical form, or
// error 5 or 6 from the component.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "component/clsATP.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_session.h"

namespace ostrel::fuzz {
namespace {

// "0", or an optional "-" and digits without a leading zero, within range.
bool canonicalI4(const std::string& text) {
  if (text == "0") return true;
  const std::size_t digits = text.starts_with('-') ? 1 : 0;
  if (text.size() == digits || text[digits] < '1' || text[digits] > '9') return false;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= INT32_MIN &&
         value <= INT32_MAX;
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  static FuzzSession session;
  session.props = textOf(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string input = "'" + u8(session.props) + "'";
  try {
    const std::string id = u8(clsATP::Internals::GetUserID());
    OSTREL_FUZZ_CHECK(canonicalI4(id), "'" + id + "' from " + input);
  } catch (const automation::Error& e) {
    const std::int32_t n = e.number();
    OSTREL_FUZZ_CHECK(
        n == automation::errc::InvalidProcedureCall || n == automation::errc::Overflow,
        "error " + std::to_string(n) + " from " + input);
    OSTREL_FUZZ_CHECK(e.state().source == clsATP::kSource,
                      "source '" + u8(e.state().source) + "' from " + input);
  }
  OSTREL_FUZZ_CHECK(session.host.live() == 0, "a store is left alive for " + input);
  session.host.clearCalls();
  return 0;
}
