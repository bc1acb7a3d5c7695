// Per-thread state of the COM backend: the pending error state, the thread's
// slots, and the locale of the conversions.
//
// This code also runs inside Ostrel.dll, in a host's process, so it keeps no
// C++ thread_local object with a destructor: a TLS index (allocated once, on
// first use) points to a heap block per thread. What a thread keeps in its
// slots is released before its apartment ends, by an IInitializeSpy that
// sees the thread's last CoUninitialize, never under the loader lock. The
// spy is released by COM when the thread ends, and with it the block; the
// module is pinned once per-thread state first exists, so the spy's code is
// still mapped then.
#include "automation/thread_state.h"

#include <objbase.h>
#include <objidl.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "automation/com/interop.h"
#include "automation/com/module.h"
#include "automation/com/object.h"
#include "automation/process.h"
#include "automation/text.h"

namespace ostrel::automation {

namespace {

struct ThreadState;

class Spy;

struct ThreadState {
  ErrorState pending;
  std::vector<Value> slots;
  LCID lcid = LOCALE_USER_DEFAULT;
  Spy* spy = nullptr;
};

INIT_ONCE tlsOnce = INIT_ONCE_STATIC_INIT;
DWORD tlsIndex = TLS_OUT_OF_INDEXES;

BOOL CALLBACK allocIndex(PINIT_ONCE, PVOID, PVOID*) {
  tlsIndex = TlsAlloc();
  return tlsIndex != TLS_OUT_OF_INDEXES;
}

// The calling thread's block, or null when it has none.
ThreadState* existing() noexcept {
  // Reading before the index exists would race with its allocation; the
  // INIT_ONCE check is cheap once done.
  BOOL pending = FALSE;
  if (!InitOnceBeginInitialize(&tlsOnce, INIT_ONCE_CHECK_ONLY, &pending, nullptr) ||
      tlsIndex == TLS_OUT_OF_INDEXES) {
    return nullptr;
  }
  return static_cast<ThreadState*>(TlsGetValue(tlsIndex));
}

// Empty what a thread's slots hold: Release on each object now.
void releaseSlots(ThreadState& state) noexcept {
  // Moved out first: a Release may run code that sets a slot again.
  std::vector<Value> held;
  held.swap(state.slots);
  held.clear();
}

// Watches the thread's COM initialisation; owns the thread's block.
class Spy final : public com::ComObject<Spy, IInitializeSpy> {
 public:
  explicit Spy(ThreadState* state) noexcept : state_(state) {}
  ~Spy() override {
    // COM lets go of a spy when the thread ends (or when it is revoked).
    // Objects still held here belong to an apartment that was never
    // uninitialised, and this may run under the loader lock: abandon them
    // rather than call into them.
    if (state_ != nullptr) {
      for (auto& v : state_->slots) VariantInit(com::variantOf(v));
      if (existing() == state_) TlsSetValue(tlsIndex, nullptr);
      delete state_;
    }
  }

  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT hr, DWORD, DWORD) override { return hr; }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD refs) override {
    // The last CoUninitialize of the thread: its apartment is about to end.
    if (refs == 1 && state_ != nullptr) releaseSlots(*state_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }

  void detach() noexcept { state_ = nullptr; }

 private:
  ThreadState* state_;
};

// The calling thread's block, made on first use.
ThreadState& current() {
  if (ThreadState* state = existing()) return *state;
  if (!InitOnceExecuteOnce(&tlsOnce, allocIndex, nullptr, nullptr)) raise(errc::OutOfMemory);
  auto* state = new ThreadState;
  if (!TlsSetValue(tlsIndex, state)) {
    delete state;
    raise(errc::OutOfMemory);
  }
  com::keepLoaded();
  // COM holds the spy once it is registered.
  const auto spy = com::ComPtr<Spy>::attach(new (std::nothrow) Spy(state));
  ULARGE_INTEGER cookie;
  if (spy && SUCCEEDED(CoRegisterInitializeSpy(spy.get(), &cookie))) {
    state->spy = spy.get();
  } else if (spy) {
    spy->detach();
  }
  return *state;
}

}  // namespace

namespace com {

LCID currentLcid() noexcept {
  const ThreadState* state = existing();
  return state != nullptr ? state->lcid : LOCALE_USER_DEFAULT;
}

}  // namespace com

ErrorState pendingError() {
  const ThreadState* state = existing();
  return state != nullptr ? state->pending : ErrorState{};
}

bool hasPendingError() noexcept {
  const ThreadState* state = existing();
  return state != nullptr && state->pending.number != 0;
}

void setPendingError(const ErrorState& state) { current().pending = state; }

void clearPendingError() noexcept {
  if (ThreadState* state = existing()) state->pending = ErrorState{};
}

Value ThreadSlot::get() const {
  const ThreadState* state = existing();
  const auto i = static_cast<std::size_t>(index());
  if (state == nullptr || i >= state->slots.size()) return {};
  return state->slots[i];
}

void ThreadSlot::set(Value value) const {
  ThreadState& state = current();
  const auto i = static_cast<std::size_t>(index());
  if (i >= state.slots.size()) state.slots.resize(i + 1);
  // The previous value goes after the new one is in place.
  Value previous = std::move(state.slots[i]);
  state.slots[i] = std::move(value);
}

void releaseThreadState() noexcept {
  if (ThreadState* state = existing()) releaseSlots(*state);
}

void setLocaleForTesting(const char* bcp47) {
  if (bcp47 == nullptr || *bcp47 == '\0') {
    if (ThreadState* state = existing()) state->lcid = LOCALE_USER_DEFAULT;
    return;
  }
  const std::u16string name = fromUtf8(bcp47);
  const LCID lcid = LocaleNameToLCID(com::wide(name.c_str()), 0);
  if (lcid == 0) raise(errc::InvalidProcedureCall);
  current().lcid = lcid;
}

std::int32_t currentProcessId() noexcept {
  return static_cast<std::int32_t>(GetCurrentProcessId());
}

}  // namespace ostrel::automation
