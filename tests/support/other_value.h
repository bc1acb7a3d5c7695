// A value of a type that has no text form (an array, as a host may hand
// back), made the way each backend holds it.
#pragma once

#include "automation/value.h"

namespace ostrel {
automation::Value otherValue();
}  // namespace ostrel
