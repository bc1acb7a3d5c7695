// On the COM backend a Value is a VARIANT: an array of variants, one element.
#include <ole2.h>

#include <new>

#include "tests/support/other_value.h"

namespace ostrel {

automation::Value otherValue() {
  automation::Value v;
  auto* variant = static_cast<VARIANT*>(v.storage());
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  if (!array) throw std::bad_alloc();
  V_VT(variant) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(variant) = array;
  return v;
}

}  // namespace ostrel
