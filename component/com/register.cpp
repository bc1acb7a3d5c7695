// Self-registration: the type library from the DLL's own resource (which
// also registers _clsATP for marshalling through it), the class with its
// in-process server, and the ProgID both ways. Unregistration removes all of
// it.
#include <string>

#include "Ostrel_h.h"
#include "component/com/module.h"
#include "component/com/win.h"

namespace ostrel::com {

namespace {

constexpr wchar_t kProgId[] = L"Ostrel.clsATP";
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr WORD kMajor = 1;
constexpr WORD kMinor = 0;

std::wstring guidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

HRESULT fromWin32(LSTATUS status) noexcept {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Set a text value (name null: the key's default value), creating the key.
HRESULT setText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return fromWin32(status);
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return fromWin32(status);
}

// Remove a key with everything below it; a key that is not there is fine.
bool keyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

HRESULT removeTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return fromWin32(status);
  // The tree call removes the key itself too; make sure of it.
  if (!keyExists(key)) return S_OK;
  return fromWin32(RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str()));
}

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

HRESULT registerTypeLibrary(const std::wstring& path) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, const_cast<LPOLESTR>(path.c_str()), nullptr);
  lib->Release();
  return hr;
}

HRESULT unregisterTypeLibrary() {
  const std::wstring key = L"TypeLib\\" + guidText(LIBID_Ostrel);
  if (keyExists(key + L"\\1.0")) {
    const HRESULT hr = UnRegisterTypeLib(LIBID_Ostrel, kMajor, kMinor, LOCALE_NEUTRAL, SYS_WIN32);
    if (FAILED(hr)) return hr;
  }
  // The interface was registered with the library; make sure it is gone
  // even when the library's file could not be read back.
  HRESULT hr = removeTree(L"Interface\\" + guidText(IID__clsATP));
  if (FAILED(hr)) return hr;
  if (keyExists(key) && !hasSubkeys(key)) hr = removeTree(key);
  return hr;
}

HRESULT registerClass(const std::wstring& path) {
  const std::wstring clsid = guidText(CLSID_clsATP);
  const std::wstring classKey = L"CLSID\\" + clsid;
  const std::wstring progIdKey = kProgId;
  HRESULT hr = setText(classKey, nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setText(classKey + L"\\InprocServer32", nullptr, path);
  if (SUCCEEDED(hr))
    hr = setText(classKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
  if (SUCCEEDED(hr)) hr = setText(classKey + L"\\ProgID", nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setText(classKey + L"\\TypeLib", nullptr, guidText(LIBID_Ostrel));
  if (SUCCEEDED(hr)) hr = setText(progIdKey, nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = setText(progIdKey + L"\\CLSID", nullptr, clsid);
  return hr;
}

HRESULT unregisterClass() {
  HRESULT hr = removeTree(L"CLSID\\" + guidText(CLSID_clsATP));
  const HRESULT progId = removeTree(kProgId);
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
