// Self-registration: the type library from the DLL's own resource (which
// also registers _clsATP for marshalling through it), the class with its
// in-process server, and the ProgID both ways. Unregistration removes all of
// it.
#include <string>

#include "Ostrel_h.h"
#include "automation/com/module.h"
#include "component/com/module.h"
#include "component/com/win.h"

namespace ostrel::com {

namespace {

constexpr wchar_t kProgId[] = L"Ostrel.clsATP";
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr WORD kMajor = 1;
constexpr WORD kMinor = 0;

using automation::com::guidText;
using automation::com::registerTypeLibrary;
using automation::com::registryKeyExists;
using automation::com::removeRegistryTree;
using automation::com::setRegistryText;

bool hasSubkeys(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  DWORD subkeys = 0;
  const LSTATUS status = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS && subkeys > 0;
}

HRESULT unregisterTypeLibrary() {
  const std::wstring key = L"TypeLib\\" + guidText(LIBID_Ostrel);
  if (registryKeyExists(key + L"\\1.0")) {
    const HRESULT hr = UnRegisterTypeLib(LIBID_Ostrel, kMajor, kMinor, LOCALE_NEUTRAL, SYS_WIN32);
    if (FAILED(hr)) return hr;
  }
  // The interface was registered with the library; make sure it is gone
  // even when the library's file could not be read back.
  HRESULT hr = removeRegistryTree(L"Interface\\" + guidText(IID__clsATP));
  if (FAILED(hr)) return hr;
  if (registryKeyExists(key) && !hasSubkeys(key)) hr = removeRegistryTree(key);
  return hr;
}

HRESULT registerClass(const std::wstring& path) {
  const std::wstring clsid = guidText(CLSID_clsATP);
  const std::wstring classKey = L"CLSID\\" + clsid;
  const std::wstring progIdKey = kProgId;
  HRESULT hr = setRegistryText(classKey, nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setRegistryText(classKey + L"\\InprocServer32", nullptr, path);
  if (SUCCEEDED(hr))
    hr = setRegistryText(classKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
  if (SUCCEEDED(hr)) hr = setRegistryText(classKey + L"\\ProgID", nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setRegistryText(classKey + L"\\TypeLib", nullptr, guidText(LIBID_Ostrel));
  if (SUCCEEDED(hr)) hr = setRegistryText(progIdKey, nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setRegistryText(progIdKey + L"\\CLSID", nullptr, clsid);
  return hr;
}

HRESULT unregisterClass() {
  HRESULT hr = removeRegistryTree(L"CLSID\\" + guidText(CLSID_clsATP));
  const HRESULT progId = removeRegistryTree(kProgId);
  return FAILED(hr) ? hr : progId;
}

HRESULT unregisterAll() noexcept {
  try {
    const HRESULT cls = unregisterClass();
    const HRESULT lib = unregisterTypeLibrary();
    return FAILED(cls) ? cls : lib;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

}  // namespace ostrel::com

STDAPI DllRegisterServer() {
  using namespace ostrel::com;
  try {
    const std::wstring path = modulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = registerTypeLibrary(path);
    if (SUCCEEDED(hr)) hr = registerClass(path);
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
