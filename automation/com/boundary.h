// The error boundary of the COM backend: how an automation error leaves a
// COM slot, an IDispatch::Invoke or a class object. No exception crosses a
// COM interface; each catch at an edge is one call to this header.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
// clang-format on

#include "automation/com/handles.h"
#include "automation/error.h"

namespace ostrel::automation::com {

// The status an error state travels as (automation::statusFromNumber): never
// a success status for an error.
inline HRESULT statusOf(const ErrorState& state) noexcept {
  return static_cast<HRESULT>(statusFromNumber(state.number));
}

// Fill an EXCEPINFO with `state` and its status, overwriting what it held
// (an empty text is a null BSTR); null: nothing to fill.
void fillExcepInfo(EXCEPINFO* info, const ErrorState& state) noexcept;

// Set the thread's COM error information (IErrorInfo) from an error state,
// for callers of a vtable slot, naming `iid` as the interface that raised it.
// Returns the status of the error.
HRESULT setErrorInfo(const ErrorState& state, REFIID iid = GUID_NULL) noexcept;

// The Invoke path's report of a failed call, returning DISP_E_EXCEPTION:
// `state` in the caller's EXCEPINFO, with no error information of this call
// left on the thread; without an EXCEPINFO, `state` stays as the thread's
// error information naming `iid`, for GetErrorInfo, as type-information
// dispatch leaves it.
HRESULT reportInvokeError(EXCEPINFO* info, const ErrorState& state, REFIID iid) noexcept;

// The edge of the COM backend and of the DLLs on it: every catch at an
// exported function, a vtable slot, a class object or registration is
// `catch (...) { return statusFromCaught(iid); }`: the exception in flight,
// translated once (automation::caughtError), becomes the thread's error
// information naming `iid` and its status. An IDispatch::Invoke reports the
// same translation through reportInvokeError.
HRESULT statusFromCaught(REFIID iid = GUID_NULL) noexcept;

// A served object's IDispatch::Invoke (automation::serve) answers for a
// failed call: in the caller's EXCEPINFO (DISP_E_EXCEPTION) or, without
// one, with the error's own status; the thread's error information
// describes it either way. The second form is for the exception in flight
// (only inside a catch handler).
HRESULT servedInvokeError(EXCEPINFO* info, const ErrorState& state, REFIID iid) noexcept;
HRESULT servedInvokeStatusFromCaught(EXCEPINFO* info, REFIID iid) noexcept;

}  // namespace ostrel::automation::com
