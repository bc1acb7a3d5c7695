/*
 * Keeps the thread's Invoke frames as a stack linked through `previous`, so enter and leave must
 * nest. Taking the frame empties the stack, so calls nested in a slot start from null.
 */
#include "component/com/errors.h"

#include <utility>

#include "automation/com/interop.h"

namespace ostrel::com {

namespace {
// A plain pointer: trivially destructible, safe as per-thread state of a DLL.
thread_local InvokeFrame* invokeFrame = nullptr;

}  // namespace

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
    try {
      frame->error = state;
      frame->failed = true;
    } catch (...) {
      // Copying the state can throw; the frame then keeps just the number, still marked failed.
      frame->failed = true;
      frame->error = {};
      frame->error.number = state.number;
    }
  }
  return statusOf(state);
}

}  // namespace ostrel::com
