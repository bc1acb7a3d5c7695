// The property-string reader over any text: the first line of the input is
// the key asked for, the rest the session's property string. The reader
// always ends, raises nothing, and gives back a piece of its input; the
// token reads take their pieces from the front.
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "common/MMTS.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_session.h"
#include "tests/fuzz/props_invariants.h"

namespace ostrel::fuzz {
namespace {

void check(const std::string& what, const std::string& input) {
  OSTREL_FUZZ_CHECK(what.empty(), what + " for " + input);
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  static FuzzSession session;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parts = fieldsOf(bytes, '\n', 2);
  const std::u16string key = textOf(parts[0]);
  session.props = textOf(parts[1]);
  const std::string input = "key " + inQuotes(key) + " in " + inQuotes(session.props);

  std::u16string value;
  try {
    value = MMTS::GetPropsValue(key);
  } catch (...) {
    broken("GetPropsValue raised for " + input);
  }
  check(valueBroken(session.props, value), input);
  OSTREL_FUZZ_CHECK(session.host.live() == 0, "a store is left alive for " + input);
  session.host.clearCalls();

  for (const std::u16string delimiter : {u"=", u";", u"}"}) {
    std::u16string rest = session.props;
    const std::u16string piece = MMTS::SplitToken(rest, delimiter);
    check(splitBroken(session.props, delimiter, piece, rest), input + " at " + inQuotes(delimiter));
  }
  std::u16string working = session.props;
  const std::u16string k = MMTS::GetKeyToken(working);
  const std::u16string v = MMTS::GetValueToken(working);
  check(tokensBroken(session.props, k, v, working), input);
  return 0;
}
