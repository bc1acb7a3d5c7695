// The host's local connection string: GetLocalCnn.
#include "component/clsATP.h"

namespace ostrel {

using namespace automation;

std::u16string clsATP::GetLocalCnn() {
  ErrorSource source(kSource);
  // A new environment on every call; the handle releases it on every path.
  Object environment = create(u"VornHost.Environment");
  const Value localCnn = environment.get(u"LocalCnn");
  std::u16string text = toText(localCnn);
  environment.reset();
  return text;
}

}  // namespace ostrel
