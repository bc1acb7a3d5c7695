// The server side over COM: a ServerObject served as a real IDispatch, and
// process-local classes.
//
// A process-local class is a class object registered with
// CoRegisterClassObject (CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE) under a
// CLSID derived from its ProgID, and the ProgID <-> CLSID keys that
// CLSIDFromProgID reads. As measured under Wine 8: CoCreateInstance with
// CLSCTX_INPROC_SERVER does find such a class object, but only from the
// apartment that registered it (other apartments get REGDB_E_KEYMISSING, as
// the CLSID has no InprocServer32); and Wine's CLSIDFromProgID reads the
// machine's classes only, not the current user's. So the keys go under the
// current user's classes and, when HKEY_CLASSES_ROOT does not show them
// there, under HKEY_CLASSES_ROOT as well; and create() in this module falls
// back to this module's table for the other apartments.
#include "automation/server.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "automation/com/interop.h"
#include "automation/text.h"

namespace ostrel::automation {

using com::variantOf;

namespace {

// Answers served() for objects of this module only: the interface hands
// back a token that identifies the module that made the object.
// {5E0C7E21-3B6A-4F0D-9C61-2B7A8D4E91A3}
const IID IID_IServedObject = {
    0x5e0c7e21, 0x3b6a, 0x4f0d, {0x9c, 0x61, 0x2b, 0x7a, 0x8d, 0x4e, 0x91, 0xa3}};

const char moduleToken = 0;

struct IServedObject : public IUnknown {
  virtual const void* STDMETHODCALLTYPE module() = 0;
  virtual ServerObject* STDMETHODCALLTYPE object() = 0;
};

char16_t foldAscii(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string folded(std::u16string_view name) {
  std::u16string out(name);
  std::transform(out.begin(), out.end(), out.begin(), foldAscii);
  return out;
}

HRESULT statusOf(std::int32_t number, HRESULT fallback) noexcept {
  return number != 0 ? static_cast<HRESULT>(statusFromNumber(number)) : fallback;
}

unsigned kindOf(WORD flags) noexcept {
  unsigned kind = 0;
  if (flags & DISPATCH_METHOD) kind |= Method;
  if (flags & DISPATCH_PROPERTYGET) kind |= Get;
  if (flags & DISPATCH_PROPERTYPUT) kind |= Put;
  if (flags & DISPATCH_PROPERTYPUTREF) kind |= PutRef;
  return kind;
}

std::size_t dataSize(VARTYPE type) noexcept {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

// Write `value` into the caller's variable behind a by-reference argument,
// converted to the variable's type when the reference is typed.
HRESULT writeBack(VARIANTARG& arg, const Value& value) noexcept {
  const auto base = static_cast<VARTYPE>(arg.vt & ~VT_BYREF);
  if (base == VT_VARIANT) {
    if (arg.pvarVal == nullptr) return E_POINTER;
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(variantOf(value)));
    if (FAILED(hr)) return hr;
    VariantClear(arg.pvarVal);
    std::memcpy(arg.pvarVal, &copy, sizeof(VARIANT));
    return S_OK;
  }
  if (arg.byref == nullptr) return E_POINTER;
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(variantOf(value)), 0, base);
  if (FAILED(hr)) return hr;
  switch (base) {
    case VT_BSTR: {
      BSTR old = *arg.pbstrVal;
      *arg.pbstrVal = converted.bstrVal;
      SysFreeString(old);
      return S_OK;
    }
    case VT_DISPATCH: {
      IDispatch* old = *arg.ppdispVal;
      *arg.ppdispVal = converted.pdispVal;
      if (old != nullptr) old->Release();
      return S_OK;
    }
    case VT_UNKNOWN: {
      IUnknown* old = *arg.ppunkVal;
      *arg.ppunkVal = converted.punkVal;
      if (old != nullptr) old->Release();
      return S_OK;
    }
    case VT_DECIMAL:
      *arg.pdecVal = converted.decVal;
      return S_OK;
    default:
      if (const std::size_t n = dataSize(base)) {
        std::memcpy(arg.byref, &converted.bVal, n);
        return S_OK;
      }
      VariantClear(&converted);
      return DISP_E_BADVARTYPE;
  }
}

class Dispatcher final : public IDispatch, public IServedObject {
 public:
  explicit Dispatcher(std::unique_ptr<ServerObject> object) noexcept : object_(std::move(object)) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(riid, IID_IServedObject)) {
      *out = static_cast<IServedObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IServedObject
  const void* STDMETHODCALLTYPE module() override { return &moduleToken; }
  ServerObject* STDMETHODCALLTYPE object() override { return object_.get(); }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    try {
      HRESULT hr = S_OK;
      ids[0] = lookup(names[0] != nullptr ? std::u16string_view(com::narrow16(names[0]))
                                          : std::u16string_view());
      if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
      // Named arguments are not supported: their names are unknown.
      for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
      }
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* argError) override {
    // Nothing thrown leaves this slot.
    try {
      return invoke(id, riid, flags, params, result, info, argError);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  HRESULT invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* info, UINT* argError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_POINTER;
    if (params->cArgs > 0 && params->rgvarg == nullptr) return E_POINTER;
    std::u16string name;
    if (!memberName(id, name)) return DISP_E_MEMBERNOTFOUND;

    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put carries its value as the named DISPID_PROPERTYPUT argument;
    // other named arguments are not supported.
    const UINT named = params->cNamedArgs;
    if (named > params->cArgs) return E_INVALIDARG;
    if (isPut) {
      if (params->cArgs == 0) return DISP_E_BADPARAMCOUNT;
      if (named > 1 || (named == 1 && (params->rgdispidNamedArgs == nullptr ||
                                       params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))) {
        return DISP_E_NONAMEDARGS;
      }
    } else if (named != 0) {
      return DISP_E_NONAMEDARGS;
    }

    // Call order: the positional arguments (last in rgvarg first), then a
    // put's value (rgvarg[0]).
    const UINT count = params->cArgs;
    const UINT positional = isPut ? count - 1 : count;
    const UINT firstPositional = isPut ? 1 : 0;
    std::vector<VARIANTARG*> order;
    std::vector<Param> args;
    try {
      order.reserve(count);
      for (UINT i = 0; i < positional; ++i) {
        order.push_back(&params->rgvarg[firstPositional + positional - 1 - i]);
      }
      if (isPut) order.push_back(&params->rgvarg[0]);
      args.resize(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        args[i].byRef = (order[i]->vt & VT_BYREF) != 0;
        args[i].value = com::copyVariant(*order[i]);
      }
    } catch (const Error& e) {
      return statusOf(e.number(), E_OUTOFMEMORY);
    } catch (...) {
      return E_OUTOFMEMORY;
    }

    ErrorState failure;
    Value answer;
    bool failed = false;
    try {
      answer = object_->invoke(name, kindOf(flags), std::span<Param>(args));
    } catch (const Error& e) {
      failure = e.state();
      failed = true;
    } catch (const std::bad_alloc&) {
      failure.number = errc::OutOfMemory;
      failure.description = standardDescription(errc::OutOfMemory);
      failed = true;
    } catch (const std::exception& e) {
      failure.number = numberFromStatus(static_cast<std::int32_t>(E_UNEXPECTED));
      try {
        failure.description = fromUtf8(e.what());
      } catch (...) {
      }
      failed = true;
    } catch (...) {
      failure.number = numberFromStatus(static_cast<std::int32_t>(E_UNEXPECTED));
      failed = true;
    }

    // By-reference arguments go back to the caller, also after a failure.
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (!args[i].byRef) continue;
      const HRESULT hr = writeBack(*order[i], args[i].value);
      if (FAILED(hr) && !failed) {
        if (argError != nullptr) *argError = static_cast<UINT>(order.size() - 1 - i);
        return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
      }
    }

    if (failed) {
      if (info == nullptr) return statusOf(failure.number, E_FAIL);
      com::fillExcepInfo(*info, failure);
      return DISP_E_EXCEPTION;
    }
    if (result != nullptr && !isPut) {
      VariantInit(result);
      std::memcpy(result, variantOf(answer), sizeof(VARIANT));
      VariantInit(variantOf(answer));
    }
    return S_OK;
  }

  // The stable DISPID of a member name (DISPID_VALUE for the default
  // member), or DISPID_UNKNOWN when the object lacks it.
  DISPID lookup(std::u16string_view name) {
    if (!object_->hasMember(name)) return DISPID_UNKNOWN;
    if (name.empty()) return DISPID_VALUE;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::u16string key = folded(name);
    auto it = ids_.find(key);
    if (it == ids_.end()) {
      names_.emplace_back(name);
      it = ids_.emplace(key, static_cast<DISPID>(names_.size())).first;
    } else {
      // The member reaches the object as the caller last spelled it.
      names_[static_cast<std::size_t>(it->second - 1)] = std::u16string(name);
    }
    return it->second;
  }

  bool memberName(DISPID id, std::u16string& name) {
    if (id == DISPID_VALUE) {
      name.clear();
      return object_->hasMember(u"");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return false;
    name = names_[static_cast<std::size_t>(id - 1)];
    return true;
  }

  LONG refs_ = 1;
  std::unique_ptr<ServerObject> object_;
  std::mutex mutex_;
  std::map<std::u16string, DISPID> ids_;
  std::vector<std::u16string> names_;
};

}  // namespace

Object serve(std::unique_ptr<ServerObject> object) {
  if (!object) return Object();
  auto* dispatcher = new Dispatcher(std::move(object));
  return Object::adopt(static_cast<IDispatch*>(dispatcher));
}

ServerObject* served(const Object& object) noexcept {
  auto* unknown = static_cast<IUnknown*>(object.handle());
  if (unknown == nullptr) return nullptr;
  IServedObject* servedObject = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IServedObject, reinterpret_cast<void**>(&servedObject))) ||
      servedObject == nullptr) {
    return nullptr;
  }
  ServerObject* result = servedObject->module() == &moduleToken ? servedObject->object() : nullptr;
  servedObject->Release();
  return result;
}

namespace {

// --- Process-local classes ---------------------------------------------------

// The class identity of a ProgID registered here: the same ProgID always gives
// the same CLSID (a name-based GUID over its upper-cased text).
CLSID clsidFor(std::u16string_view key) noexcept {
  std::uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
  for (const char16_t c : key) {
    for (const unsigned char byte :
         {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)}) {
      h1 = (h1 ^ byte) * 0x100000001b3ull;
      h2 = (h2 ^ byte) * 0x100000001b3ull;
      h2 ^= h2 >> 29;
    }
  }
  h1 ^= 0x4F737472656C0001ull;  // keeps our identities apart from other schemes
  CLSID id;
  id.Data1 = static_cast<DWORD>(h1 >> 32);
  id.Data2 = static_cast<WORD>(h1 >> 16);
  id.Data3 = static_cast<WORD>((h1 & 0x0FFF) | 0x8000);  // version 8: custom
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<BYTE>(h2 >> (56 - 8 * i));
  id.Data4[0] = static_cast<BYTE>((id.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

std::wstring guidText(const GUID& id) {
  wchar_t buffer[40] = {};
  StringFromGUID2(id, buffer, 40);
  return buffer;
}

std::wstring wideString(std::u16string_view text) {
  return std::wstring(com::wide(text.data()), text.size());
}

bool readDefault(HKEY root, const std::wstring& path, std::wstring& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ;
  if (ok) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    ok = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                          &size) == ERROR_SUCCESS;
    if (ok) value.assign(buffer.c_str());
  }
  RegCloseKey(key);
  return ok;
}

bool keyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

LSTATUS writeDefault(HKEY root, const std::wstring& path, const std::wstring& value) {
  HKEY key = nullptr;
  LSTATUS rc =
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc;
}

// The keys of one ProgID under one classes root, and what they held before.
struct WrittenKeys {
  HKEY root = nullptr;
  std::wstring progIdKey;  // <classes>\\<ProgID>
  std::wstring clsidKey;   // <classes>\\CLSID\\{...}
  bool hadProgIdKey = false;
  bool hadClsid = false;
  std::wstring previousClsid;
};

void restoreKeys(const WrittenKeys& keys) noexcept {
  if (!keys.hadProgIdKey) {
    RegDeleteTreeW(keys.root, keys.progIdKey.c_str());
  } else if (keys.hadClsid) {
    writeDefault(keys.root, keys.progIdKey + L"\\CLSID", keys.previousClsid);
  } else {
    RegDeleteTreeW(keys.root, (keys.progIdKey + L"\\CLSID").c_str());
  }
  RegDeleteTreeW(keys.root, keys.clsidKey.c_str());
}

// Point <ProgID>\\CLSID at the class and <CLSID>\\ProgID back at the ProgID
// under one classes root; false (with the keys restored) when a write fails.
bool writeKeys(WrittenKeys& keys, HKEY root, const wchar_t* classes, const std::wstring& progId,
               const std::wstring& clsid) {
  keys.root = root;
  keys.progIdKey = classes + progId;
  keys.clsidKey = std::wstring(classes) + L"CLSID\\" + clsid;
  keys.hadProgIdKey = keyExists(root, keys.progIdKey);
  keys.hadClsid =
      keys.hadProgIdKey && readDefault(root, keys.progIdKey + L"\\CLSID", keys.previousClsid);
  if (writeDefault(root, keys.progIdKey + L"\\CLSID", clsid) != ERROR_SUCCESS ||
      writeDefault(root, keys.clsidKey + L"\\ProgID", progId) != ERROR_SUCCESS) {
    restoreKeys(keys);
    return false;
  }
  return true;
}

// One ProgID registered by this module. Later registrations of the same
// ProgID stack up: the newest one answers until it ends.
struct Registered {
  DWORD cookie = 0;
  std::vector<WrittenKeys> written;
  std::vector<ClassRegistration::Impl*> stack;
};

struct Table {
  std::mutex mutex;
  std::map<std::u16string, Registered> entries;
};

// Never destroyed: class objects may be called while a process ends.
Table& table() {
  static Table* instance = new Table;
  return *instance;
}

void restoreRegistry(const Registered& entry) noexcept {
  for (auto it = entry.written.rbegin(); it != entry.written.rend(); ++it) restoreKeys(*it);
}

// Make CLSIDFromProgID find the ProgID. The current user's classes are the
// place on Windows, where HKEY_CLASSES_ROOT merges them in; Wine's
// HKEY_CLASSES_ROOT (and its CLSIDFromProgID) reads the machine's classes
// only, so when the merged view does not show the key, it is written there
// too.
bool writeRegistry(Registered& entry, const std::wstring& progId, const std::wstring& clsid) {
  WrittenKeys user;
  if (!writeKeys(user, HKEY_CURRENT_USER, L"Software\\Classes\\", progId, clsid)) return false;
  entry.written.push_back(std::move(user));
  std::wstring seen;
  if (readDefault(HKEY_CLASSES_ROOT, progId + L"\\CLSID", seen) && seen == clsid) return true;
  WrittenKeys machine;
  if (!writeKeys(machine, HKEY_CLASSES_ROOT, L"", progId, clsid)) {
    restoreRegistry(entry);
    return false;
  }
  entry.written.push_back(std::move(machine));
  return true;
}

}  // namespace

struct ClassRegistration::Impl {
  std::u16string key;
  Factory factory;
};

namespace {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(std::u16string key) : key_(std::move(key)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      Factory factory;
      {
        std::lock_guard<std::mutex> lock(table().mutex);
        const auto it = table().entries.find(key_);
        if (it == table().entries.end() || it->second.stack.empty()) {
          return CLASS_E_CLASSNOTAVAILABLE;
        }
        factory = it->second.stack.back()->factory;
      }
      Object made = factory ? factory() : Object();
      if (!made) return E_NOINTERFACE;
      return static_cast<IUnknown*>(made.handle())->QueryInterface(riid, out);
    } catch (const Error& e) {
      return com::setErrorInfo(e.state());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  LONG refs_ = 1;
  std::u16string key_;
};

}  // namespace

namespace com {

Object createRegistered(std::u16string_view progId) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(table().mutex);
    const auto it = table().entries.find(folded(progId));
    if (it == table().entries.end() || it->second.stack.empty()) return Object();
    factory = it->second.stack.back()->factory;
  }
  if (!factory) return Object();
  try {
    return factory();
  } catch (...) {
    // A factory that refuses: the class cannot be created (429).
    return Object();
  }
}

}  // namespace com

ClassRegistration::ClassRegistration(ClassRegistration&& other) noexcept : impl_(other.impl_) {
  other.impl_ = nullptr;
}

ClassRegistration& ClassRegistration::operator=(ClassRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    impl_ = other.impl_;
    other.impl_ = nullptr;
  }
  return *this;
}

ClassRegistration::~ClassRegistration() { reset(); }

void ClassRegistration::reset() noexcept {
  if (impl_ == nullptr) return;
  Impl* impl = impl_;
  impl_ = nullptr;
  DWORD revoke = 0;
  {
    std::lock_guard<std::mutex> lock(table().mutex);
    const auto it = table().entries.find(impl->key);
    if (it != table().entries.end()) {
      auto& stack = it->second.stack;
      stack.erase(std::remove(stack.begin(), stack.end(), impl), stack.end());
      if (stack.empty()) {
        revoke = it->second.cookie;
        restoreRegistry(it->second);
        table().entries.erase(it);
      }
    }
  }
  if (revoke != 0) CoRevokeClassObject(revoke);
  delete impl;
}

ClassRegistration registerClass(std::u16string_view progId, Factory factory) {
  auto impl = std::make_unique<ClassRegistration::Impl>();
  impl->key = folded(progId);
  impl->factory = std::move(factory);

  std::lock_guard<std::mutex> lock(table().mutex);
  auto& entries = table().entries;
  auto it = entries.find(impl->key);
  if (it == entries.end()) {
    Registered entry;
    const CLSID clsid = clsidFor(impl->key);
    if (!writeRegistry(entry, wideString(progId), guidText(clsid))) {
      raise(errc::CannotCreateObject);
    }
    auto* classObject = new ClassFactory(impl->key);
    const HRESULT hr = CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER,
                                             REGCLS_MULTIPLEUSE, &entry.cookie);
    classObject->Release();  // COM holds it while registered.
    if (FAILED(hr)) {
      restoreRegistry(entry);
      com::raiseStatus(hr);
    }
    it = entries.emplace(impl->key, std::move(entry)).first;
  }
  it->second.stack.push_back(impl.get());
  return ClassRegistration(impl.release());
}

}  // namespace ostrel::automation
