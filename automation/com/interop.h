// The COM backend's edge: VARIANT, BSTR, HRESULT and EXCEPINFO on one side,
// the automation layer's Value, text and ErrorState on the other. Included by
// the backend itself and by the Windows boundary code (component/com/,
// host/com/); never by the backend-free core.
#pragma once

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "automation/com/boundary.h"
#include "automation/error.h"
#include "automation/value.h"

namespace ostrel::automation::com {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is wchar_t on Windows");
static_assert(sizeof(VARIANT) <= sizeof(Value), "a VARIANT fits in a Value's storage");
static_assert(alignof(VARIANT) <= 8, "a Value's storage is aligned for a VARIANT");

inline VARIANT* variantOf(Value& v) noexcept { return static_cast<VARIANT*>(v.storage()); }
inline const VARIANT* variantOf(const Value& v) noexcept {
  return static_cast<const VARIANT*>(v.storage());
}

inline const wchar_t* wide(const char16_t* text) noexcept {
  return reinterpret_cast<const wchar_t*>(text);
}
inline const char16_t* narrow16(const wchar_t* text) noexcept {
  return reinterpret_cast<const char16_t*>(text);
}

// A new BSTR with the text (embedded NULs kept); raises 7 when out of memory.
BSTR toBstr(std::u16string_view text);
// The text of a BSTR (a null BSTR is the empty text).
std::u16string fromBstr(BSTR text);

// A Value that takes over the VARIANT's contents (a by-reference VARIANT is
// dereferenced into a copy of what it points to); `source` is left VT_EMPTY.
Value takeVariant(Variant& source);
// Move a Value into an [out] VARIANT (which must hold nothing).
void moveOut(Value&& value, VARIANT* out) noexcept;
// A Value holding a copy of the VARIANT (by-reference dereferenced); raises
// when the copy fails.
Value copyVariant(const VARIANT& source);

// The error for a failing HRESULT of a late-bound call or a conversion, as
// the platform's runtime reports it: the standard statuses as their
// platform numbers, anything else as the status itself, with the current
// ErrorSource and never an empty description.
[[noreturn]] void raiseStatus(HRESULT hr);
// The platform number for a failing HRESULT (see raiseStatus).
std::int32_t numberFromHresult(HRESULT hr) noexcept;
// The description for a failing HRESULT: the standard one of its number,
// else the system's message for the status, else "Automation error".
std::u16string statusDescription(HRESULT hr);

// The error an EXCEPINFO describes (deferred fill-in done); frees its BSTRs.
ErrorState takeExcepInfo(EXCEPINFO& info);

// An instance of a class that registerClass registered in this module, made
// by its factory on the calling thread; Nothing when there is none. create()
// falls back to it where COM does not find the class object (another
// apartment than the registering one).
Object createRegistered(std::u16string_view progId);
// What createRegistered asks: registerClass installs its table's lookup when
// it first runs, so that a binary that registers no classes of its own does
// not link the registration code (class_registration.cpp) at all.
using RegisteredLookup = Object (*)(std::u16string_view progId);
void setRegisteredLookup(RegisteredLookup lookup) noexcept;

// The LCID that conversions and comparisons use on this thread.
LCID currentLcid() noexcept;

}  // namespace ostrel::automation::com
