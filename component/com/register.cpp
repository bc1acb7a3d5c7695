// Self-registration: the type library from the DLL's own resource (which
// also registers _clsATP for marshalling through it), and the class table
// (clsATP with its in-process server, the ProgID both ways and its type
// library). Unregistration removes all of it.
#include <string>

#include "Ostrel_h.h"
#include "automation/com/module.h"
#include "component/com/module.h"
#include "component/com/win.h"

namespace ostrel::com {

namespace {

namespace kit = automation::com;

constexpr WORD kMajor = 1;
constexpr WORD kMinor = 0;

HRESULT unregisterAll() noexcept {
  try {
    const HRESULT classes = kit::removeClasses(kit::mergedClasses(), classTable());
    HRESULT lib = kit::unregisterTypeLibrary(LIBID_Ostrel, kMajor, kMinor);
    // The interface was registered with the library; make sure it is gone
    // even when the library's file could not be read back. S_FALSE: the
    // library stays registered for the other width, and the interface with it.
    if (lib == S_OK) {
      lib = kit::removeRegistryTree(kit::mergedClasses(),
                                    L"Interface\\" + kit::guidText(IID__clsATP));
    }
    if (FAILED(classes)) return classes;
    return FAILED(lib) ? lib : S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

std::span<const automation::com::ClassEntry> classTable() {
  static const automation::com::ClassEntry table[] = {
      {CLSID_clsATP, L"Ostrel.clsATP", L"Apartment", &LIBID_Ostrel},
  };
  return table;
}

}  // namespace ostrel::com

STDAPI DllRegisterServer() {
  using namespace ostrel::com;
  namespace kit = ostrel::automation::com;
  try {
    const std::wstring path = modulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = kit::registerTypeLibrary(path);
    if (SUCCEEDED(hr)) hr = kit::writeClasses(kit::mergedClasses(), classTable(), path);
    if (FAILED(hr)) {
      // Leave no half registration behind.
      unregisterAll();
    }
    return hr;
  } catch (...) {
    unregisterAll();
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() { return ostrel::com::unregisterAll(); }
