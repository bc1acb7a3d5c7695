/*
 * Records an error raised in a slot as the thread's error information and, when IDispatch::Invoke
 * made the call, in the frame that Invoke reads afterwards. Frames live in their callers and are
 * linked through `previous`, so entering and leaving must pair up in reverse order on one thread.
 */
#include "component/com/errors.h"

#include <utility>

#include "automation/com/interop.h"
#include "component/clsATP.h"

namespace ostrel::com {

namespace {
// A plain pointer: trivially destructible, safe as per-thread state of a DLL.
thread_local InvokeFrame* invokeFrame = nullptr;

}  // namespace

automation::ErrorState outOfMemoryError() {
  return {automation::errc::OutOfMemory,
          clsATP::kSource,
          automation::standardDescription(automation::errc::OutOfMemory),
          {},
          0};
}

automation::ErrorState unexpectedError() {
  return {automation::errc::Unexpected, clsATP::kSource, u"Unexpected error", {}, 0};
}

void enterInvokeFrame(InvokeFrame* frame) noexcept {
  frame->previous = invokeFrame;
  invokeFrame = frame;
}

void leaveInvokeFrame(InvokeFrame* frame) noexcept { invokeFrame = frame->previous; }

InvokeFrame* takeInvokeFrame() noexcept { return std::exchange(invokeFrame, nullptr); }

void restoreInvokeFrame(InvokeFrame* frame) noexcept { invokeFrame = frame; }

HRESULT reportError(const automation::ErrorState& state, REFIID iid, InvokeFrame* frame) noexcept {
  automation::com::setErrorInfo(state, iid);
  if (frame) {
    // Copying the state can throw for lack of memory; the frame then keeps only the number, which
    // is enough for Invoke to report a failure.
    try {
      frame->error = state;
      frame->failed = true;
    } catch (...) {
      frame->failed = true;
      frame->error = {};
      frame->error.number = state.number;
    }
  }
  return statusOf(state);
}

}  // namespace ostrel::com
