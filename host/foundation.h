// The stand-in host's foundation classes ValueMap and ValueList (the
// implementations behind automation/foundation.h's client classes).
//
// They are created by class ID, not by ProgID, so they are not among the
// stand-ins of standins.h: a process registers them with registerFoundation()
// (or hands foundationFactories() to automation::registerFoundationClasses),
// and the Windows in-process server serves foundationFactories() under
// automation::kValueMapClsid and automation::kValueListClsid.
#pragma once

#include <vector>

#include "automation/automation.h"
#include "automation/foundation.h"

namespace ostrel::host {

// The source of the errors that the foundation classes raise.
inline constexpr char16_t kValueMapSource[] = u"VornFoundation.ValueMap";
inline constexpr char16_t kValueListSource[] = u"VornFoundation.ValueList";

// Factories that make a new ValueMap and a new ValueList.
automation::FoundationFactories foundationFactories();

// Make them this process's ValueMap and ValueList classes while the handles
// live.
automation::FoundationRegistration registerFoundation();

}  // namespace ostrel::host
