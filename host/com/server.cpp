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

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/com/interop.h"
#include "automation/foundation.h"
#include "host/foundation.h"
#include "host/standins.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ostrel::host::com {

namespace {

// The library identity of the foundation type library in the resource.
constexpr GUID kFoundationLibId = {
    0x4092F1C5, 0x1ED7, 0x4298, {0xA3, 0xD9, 0x86, 0x79, 0xF6, 0x92, 0x0A, 0xD7}};
constexpr wchar_t kThreadingModel[] = L"Apartment";

// Locks held through LockServer, and whether this DLL ever made an object.
// The stand-ins are served by this DLL's copy of the automation layer,
// which does not count its objects: once one was made, the DLL stays loaded
// for the life of the process.
std::atomic<long> locks{0};
std::atomic<bool> madeObjects{false};

HMODULE self() noexcept { return reinterpret_cast<HMODULE>(&__ImageBase); }

// Loaded for the rest of the process from the first class object request:
// the static C++ runtime takes a thread-local storage index on every load
// of the DLL and never gives it back.
void keepLoaded() noexcept {
  static std::atomic<bool> pinned{false};
  if (pinned.exchange(true)) return;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&__ImageBase), &module);
}

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(self(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// One class this server offers.
struct Entry {
  GUID clsid{};
  std::wstring clsidText;
  std::wstring progId;  // empty: created by class ID only
  automation::Factory factory;
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  auto add = [&](std::u16string_view clsid, std::u16string_view progId,
                 automation::Factory factory) {
    Entry e;
    e.clsidText = wide(clsid);
    if (FAILED(CLSIDFromString(e.clsidText.c_str(), &e.clsid))) return;
    e.progId = wide(progId);
    e.factory = std::move(factory);
    out.push_back(std::move(e));
  };
  for (auto& standIn : allStandIns()) add(standIn.clsid, standIn.progId, standIn.factory);
  auto foundation = foundationFactories();
  add(automation::kValueMapClsid, u"", foundation.valueMap);
  add(automation::kValueListClsid, u"", foundation.valueList);
  return out;
}

HRESULT fromWin32(LSTATUS status) noexcept {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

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

HRESULT removeTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return fromWin32(status);
  HKEY left = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &left) != ERROR_SUCCESS) {
    return S_OK;
  }
  RegCloseKey(left);
  return fromWin32(RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str()));
}

// A class object for one entry; made per request, counted by nobody.
class Factory final : public IClassFactory {
 public:
  explicit Factory(automation::Factory make) : make_(std::move(make)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      madeObjects.store(true);
      const automation::Object made = make_();
      auto* unknown = static_cast<IUnknown*>(made.handle());
      if (!unknown) return E_OUTOFMEMORY;
      return unknown->QueryInterface(riid, ppv);
    } catch (const automation::Error& e) {
      // A factory that raises: its error reaches the creator.
      return automation::com::setErrorInfo(e.state());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      locks.fetch_add(1);
    } else {
      long held = locks.load();
      while (held > 0 && !locks.compare_exchange_weak(held, held - 1)) {
      }
    }
    return S_OK;
  }

 private:
  ~Factory() = default;
  std::atomic<ULONG> refs_{1};
  automation::Factory make_;
};

HRESULT registerTypeLibrary(const std::wstring& path) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, const_cast<LPOLESTR>(path.c_str()), nullptr);
  lib->Release();
  return hr;
}

HRESULT unregisterAll() noexcept {
  try {
    HRESULT result = S_OK;
    auto keep = [&](HRESULT hr) {
      if (SUCCEEDED(result) && FAILED(hr)) result = hr;
    };
    for (const auto& e : entries()) {
      keep(removeTree(L"CLSID\\" + e.clsidText));
      if (!e.progId.empty()) keep(removeTree(e.progId));
    }
    wchar_t lib[40] = {};
    StringFromGUID2(kFoundationLibId, lib, 40);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"TypeLib\\") + lib + L"\\1.0").c_str(), 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      keep(UnRegisterTypeLib(kFoundationLibId, 1, 0, LOCALE_NEUTRAL, SYS_WIN32));
    }
    return result;
  } catch (...) {
    return E_OUTOFMEMORY;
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
      if (!IsEqualCLSID(rclsid, e.clsid)) continue;
      keepLoaded();
      auto* factory = new Factory(std::move(e.factory));
      const HRESULT hr = factory->QueryInterface(riid, ppv);
      factory->Release();
      return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

STDAPI DllCanUnloadNow() { return locks.load() == 0 && !madeObjects.load() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  try {
    const std::wstring path = modulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = registerTypeLibrary(path);
    for (const auto& e : entries()) {
      if (FAILED(hr)) break;
      const std::wstring key = L"CLSID\\" + e.clsidText;
      hr = setText(key, nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setText(key + L"\\InprocServer32", nullptr, path);
      if (SUCCEEDED(hr))
        hr = setText(key + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
      if (e.progId.empty()) continue;
      if (SUCCEEDED(hr)) hr = setText(key + L"\\ProgID", nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setText(e.progId, nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setText(e.progId + L"\\CLSID", nullptr, e.clsidText);
    }
    if (FAILED(hr)) unregisterAll();
    return hr;
  } catch (...) {
    unregisterAll();
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() { return unregisterAll(); }
