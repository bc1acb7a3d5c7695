#include "component/com/module.h"

#include <atomic>
#include <utility>

#include "Ostrel_h.h"
#include "automation/com/boundary.h"
#include "automation/com/handles.h"

namespace ostrel::com {

namespace {
// Trivially destructible, so that nothing runs when the DLL is unloaded.
std::atomic<long> instances{0};
automation::LockCount locks;
}  // namespace

void instanceCreated() noexcept { instances.fetch_add(1); }
void instanceDestroyed() noexcept { instances.fetch_sub(1); }
long liveInstances() noexcept { return instances.load(); }
automation::LockCount& serverLocks() noexcept { return locks; }

HRESULT loadTypeInfo(automation::com::ComPtr<ITypeInfo>& dispatchView,
                     automation::com::ComPtr<ITypeInfo>& interfaceView) noexcept {
  dispatchView.reset();
  interfaceView.reset();
  std::wstring path;
  try {
    path = modulePath();
  } catch (...) {
    return automation::com::statusFromCaught();
  }
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());

  automation::com::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  automation::com::ComPtr<ITypeInfo> dispatch;
  hr = lib->GetTypeInfoOfGuid(IID__clsATP, dispatch.put());
  if (FAILED(hr)) return hr;

  // A dual interface's type information describes its dispatch view; the
  // interface view (with the vtable slots) is its implemented type -1.
  HREFTYPE ref = 0;
  automation::com::ComPtr<ITypeInfo> iface;
  hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
  if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeInfo(ref, iface.put());
  if (FAILED(hr)) return hr;
  dispatchView = std::move(dispatch);
  interfaceView = std::move(iface);
  return S_OK;
}

}  // namespace ostrel::com
