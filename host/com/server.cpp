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
#include "automation/com/module.h"
#include "automation/foundation.h"
#include "host/foundation.h"
#include "host/standins.h"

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

// Loaded for the rest of the process from the first class object request:
// the static C++ runtime takes a thread-local storage index on every load
// of the DLL and never gives it back.
using automation::com::keepLoaded;
using automation::com::modulePath;
using automation::com::registerTypeLibrary;
using automation::com::registryKeyExists;
using automation::com::removeRegistryTree;
using automation::com::setRegistryText;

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

HRESULT unregisterAll() noexcept {
  try {
    HRESULT result = S_OK;
    auto keep = [&](HRESULT hr) {
      if (SUCCEEDED(result) && FAILED(hr)) result = hr;
    };
    for (const auto& e : entries()) {
      keep(removeRegistryTree(L"CLSID\\" + e.clsidText));
      if (!e.progId.empty()) keep(removeRegistryTree(e.progId));
    }
    if (registryKeyExists(L"TypeLib\\" + automation::com::guidText(kFoundationLibId) + L"\\1.0")) {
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
      hr = setRegistryText(key, nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setRegistryText(key + L"\\InprocServer32", nullptr, path);
      if (SUCCEEDED(hr))
        hr = setRegistryText(key + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
      if (e.progId.empty()) continue;
      if (SUCCEEDED(hr)) hr = setRegistryText(key + L"\\ProgID", nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setRegistryText(e.progId, nullptr, e.progId);
      if (SUCCEEDED(hr)) hr = setRegistryText(e.progId + L"\\CLSID", nullptr, e.clsidText);
    }
    if (FAILED(hr)) unregisterAll();
    return hr;
  } catch (...) {
    unregisterAll();
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() { return unregisterAll(); }
