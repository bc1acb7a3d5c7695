// The class factory of clsATP and the exports through which COM obtains it
// and asks whether the DLL may be unloaded.
#include <new>

#include "Ostrel_h.h"
#include "component/com/atp_object.h"
#include "component/com/module.h"
#include "component/com/win.h"

namespace ostrel::com {

namespace {

// One factory for the process, in static storage; its references do not
// keep the DLL loaded (LockServer does).
class ATPFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) ATPObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lockServer(lock != FALSE);
    return S_OK;
  }
};

ATPFactory factory;

}  // namespace

}  // namespace ostrel::com

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_clsATP)) return CLASS_E_CLASSNOTAVAILABLE;
  ostrel::com::keepLoaded();
  return ostrel::com::factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() {
  using namespace ostrel::com;
  return liveInstances() == 0 && serverLocks() == 0 ? S_OK : S_FALSE;
}
