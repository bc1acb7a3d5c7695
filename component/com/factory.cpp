// The class object of clsATP and the exports through which COM obtains it
// and asks whether the DLL may be unloaded.
#include "Ostrel_h.h"
#include "automation/com/object.h"
#include "component/com/atp_object.h"
#include "component/com/module.h"
#include "component/com/win.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  using namespace ostrel::com;
  namespace kit = ostrel::automation::com;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_clsATP)) return CLASS_E_CLASSNOTAVAILABLE;
  keepLoaded();
  try {
    // A class object per request; its references do not keep the DLL
    // loaded (its locks do).
    const auto factory = kit::makeClassFactory(
        [] { return kit::ComPtr<_clsATP>::attach(new ATPObject()); }, &serverLocks());
    return factory.copyTo(riid, ppv);
  } catch (...) {
    return kit::statusFromCaught();
  }
}

STDAPI DllCanUnloadNow() {
  using namespace ostrel::com;
  return liveInstances() == 0 && serverLocks().count() == 0 ? S_OK : S_FALSE;
}
