// The fallback of create() for classes registered in this module. It is apart
// from the registration (class_registration.cpp), which installs the lookup
// when it first registers a class: a binary that never registers one, such
// as Ostrel.dll, links only this.
#include <atomic>

#include "automation/com/interop.h"

namespace ostrel::automation::com {

namespace {

std::atomic<RegisteredLookup> registeredLookup{nullptr};

}  // namespace

void setRegisteredLookup(RegisteredLookup lookup) noexcept { registeredLookup.store(lookup); }

Object createRegistered(std::u16string_view progId) {
  const RegisteredLookup lookup = registeredLookup.load();
  return lookup ? lookup(progId) : Object();
}

}  // namespace ostrel::automation::com
