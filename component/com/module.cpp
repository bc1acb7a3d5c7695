#include "component/com/module.h"

#include <atomic>

#include "Ostrel_h.h"

namespace ostrel::com {

namespace {
// Trivially destructible, so that nothing runs when the DLL is unloaded.
std::atomic<long> instances{0};
std::atomic<long> locks{0};
}  // namespace

void instanceCreated() noexcept { instances.fetch_add(1); }
void instanceDestroyed() noexcept { instances.fetch_sub(1); }
void lockServer(bool lock) noexcept {
  if (lock) {
    locks.fetch_add(1);
    return;
  }
  // An unlock without a lock is ignored rather than counted below zero.
  long held = locks.load();
  while (held > 0 && !locks.compare_exchange_weak(held, held - 1)) {
  }
}
long liveInstances() noexcept { return instances.load(); }
long serverLocks() noexcept { return locks.load(); }

HRESULT loadTypeInfo(ITypeInfo** dispatchView, ITypeInfo** interfaceView) noexcept {
  *dispatchView = nullptr;
  *interfaceView = nullptr;
  std::wstring path;
  try {
    path = modulePath();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());

  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  ITypeInfo* dispatch = nullptr;
  hr = lib->GetTypeInfoOfGuid(IID__clsATP, &dispatch);
  lib->Release();
  if (FAILED(hr)) return hr;

  // A dual interface's type information describes its dispatch view; the
  // interface view (with the vtable slots) is its implemented type -1.
  HREFTYPE ref = 0;
  ITypeInfo* iface = nullptr;
  hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
  if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeInfo(ref, &iface);
  if (FAILED(hr)) {
    dispatch->Release();
    return hr;
  }
  *dispatchView = dispatch;
  *interfaceView = iface;
  return S_OK;
}

}  // namespace ostrel::com
