// On the portable backend a Value's storage is the backend's tagged
// representation; a plain payload under the tag Other stands for a type the
// backend does not model (an array).
#include <new>

#include "automation/portable/dispatch.h"
#include "tests/support/other_value.h"

namespace ostrel {

automation::Value otherValue() {
  automation::Value v;
  auto* rep = std::launder(reinterpret_cast<automation::portable::Rep*>(v.storage()));
  rep->type = automation::VarType::Other;
  rep->r8 = 0;
  return v;
}

}  // namespace ostrel
