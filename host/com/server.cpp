// OstrelHost.dll: the stand-in host components as an in-process COM server.
// Each stand-in is served under its fixed class ID (with its ProgID), and
// the foundation classes ValueMap and ValueList under theirs; the
// foundation type library in the resource is registered so that their
// interfaces are marshalled through it. Threading model Apartment.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
// clang-format on

#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/com/module.h"
#include "automation/com/object.h"
#include "automation/foundation.h"
#include "host/foundation.h"
#include "host/standins.h"

namespace ostrel::host::com {

namespace {

namespace kit = automation::com;

// The library identity of the foundation type library in the resource.
constexpr GUID kFoundationLibId = {
    0x4092F1C5, 0x1ED7, 0x4298, {0xA3, 0xD9, 0x86, 0x79, 0xF6, 0x92, 0x0A, 0xD7}};

// Locks held through LockServer, and whether this DLL ever made an object.
// The stand-ins count their own live objects (host::liveObjects), the
// class objects' locks are counted here.
automation::LockCount locks;

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// One class this server offers: its registration and its factory.
struct Entry {
  kit::ClassEntry registration;
  automation::Factory factory;
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  auto add = [&](std::u16string_view clsid, std::u16string_view progId,
                 automation::Factory factory) {
    Entry e{{GUID{}, wide(progId)}, std::move(factory)};
    if (FAILED(CLSIDFromString(wide(clsid).c_str(), &e.registration.clsid))) return;
    out.push_back(std::move(e));
  };
  for (auto& standIn : allStandIns()) add(standIn.clsid, standIn.progId, standIn.factory);
  auto foundation = foundationFactories();
  add(automation::kValueMapClsid, u"", foundation.valueMap);
  add(automation::kValueListClsid, u"", foundation.valueList);
  return out;
}

// The registration of every class (the foundation classes by class ID
// only), threading model Apartment.
std::vector<kit::ClassEntry> classTable() {
  std::vector<kit::ClassEntry> out;
  for (auto& e : entries()) out.push_back(std::move(e.registration));
  return out;
}

HRESULT unregisterAll() noexcept {
  try {
    const HRESULT classes = kit::removeClasses(kit::mergedClasses(), classTable());
    const HRESULT lib = kit::unregisterTypeLibrary(kFoundationLibId, 1, 0);
    if (FAILED(classes)) return classes;
    return FAILED(lib) ? lib : S_OK;
  } catch (...) {
    return kit::statusFromCaught();
  }
}

}  // namespace

}  // namespace ostrel::host::com

using namespace ostrel::host::com;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  try {
    for (auto& e : entries()) {
      if (!IsEqualCLSID(rclsid, e.registration.clsid)) continue;
      kit::keepLoaded();
      // A class object per request, counted by nobody.
      const auto factory =
          kit::makeClassFactory([make = std::move(e.factory)] { return make(); }, &locks);
      return factory.copyTo(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  } catch (...) {
    return kit::statusFromCaught();
  }
}

STDAPI DllCanUnloadNow() {
  return locks.count() == 0 && ostrel::host::liveObjects() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  try {
    const std::wstring path = kit::modulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = kit::registerTypeLibrary(path);
    if (SUCCEEDED(hr)) hr = kit::writeClasses(kit::mergedClasses(), classTable(), path);
    if (FAILED(hr)) unregisterAll();
    return hr;
  } catch (...) {
    const HRESULT status = kit::statusFromCaught();
    unregisterAll();
    return status;
  }
}

STDAPI DllUnregisterServer() { return unregisterAll(); }
