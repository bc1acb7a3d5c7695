// The host's local connection string: GetLocalCnn.
#include "component/clsATP.h"

namespace ostrel {

using namespace automation;
using namespace std::string_view_literals;

std::u16string clsATP::GetLocalCnn() {
  ErrorSource source(kSource);
  return localCnnText().asText();
}

// Under the caller's error source (Show's or GetLocalCnn's).
Value clsATP::localCnnText() {
  // A new environment on every call; the handle releases it on every path.
  Object environment = create(u"VornHost.Environment"sv);
  const Value localCnn = environment.get(u"LocalCnn"sv);
  // Converted while the environment lives; what it answered is released
  // after it.
  Value text = localCnn.type() == VarType::Text ? localCnn : Value::text(toText(localCnn));
  environment.reset();
  return text;
}

}  // namespace ostrel
