// How an error of the core leaves Ostrel.dll: as a failing status, with the
// error state as the thread's error information (the interface's own slots)
// or in an EXCEPINFO (IDispatch::Invoke).
#pragma once

#include <utility>

#include "automation/com/boundary.h"
#include "automation/error.h"
#include "component/clsATP.h"
#include "component/com/win.h"

namespace ostrel::com {

// The status of an error state, and the EXCEPINFO of the Invoke path, as the
// COM backend's boundary has them.
using automation::com::clearExcepInfo;
using automation::com::fillExcepInfo;
using automation::com::reportInvokeError;
using automation::com::statusOf;

// An IDispatch::Invoke in progress on this thread: the slot that it calls
// records the error that it returns, so that Invoke reports exactly that
// error in its EXCEPINFO. Only the slot that Invoke calls sees the frame;
// calls made while it runs do not.
struct InvokeFrame {
  bool failed = false;
  automation::ErrorState error;
  InvokeFrame* previous = nullptr;
};
void enterInvokeFrame(InvokeFrame* frame) noexcept;
void leaveInvokeFrame(InvokeFrame* frame) noexcept;
// Take the active frame away from calls nested in a slot (null when the slot
// was not called by our Invoke); give it back when the slot is done.
InvokeFrame* takeInvokeFrame() noexcept;
void restoreInvokeFrame(InvokeFrame* frame) noexcept;

// Report an error at a slot: the thread's error information, the Invoke
// frame if there is one, and the status to return.
HRESULT reportError(const automation::ErrorState& state, REFIID iid, InvokeFrame* frame) noexcept;

// Run one public method of the core at the boundary: no exception leaves,
// every error becomes a failing status with its error information (the
// boundary's one translation, automation::caughtError, with clsATP's source).
template <class Body>
HRESULT boundaryCall(REFIID iid, Body&& body) noexcept {
  InvokeFrame* const frame = takeInvokeFrame();
  HRESULT status = S_OK;
  try {
    automation::clearPendingError();
    std::forward<Body>(body)();
  } catch (...) {
    status = reportError(automation::caughtError(clsATP::kSource), iid, frame);
  }
  restoreInvokeFrame(frame);
  return status;
}

}  // namespace ostrel::com
