// MinimalHost.dll: the smallest host that lets Ostrel.clsATP open a report.
//
// It is an in-process COM server written from docs/host-contract.md alone:
//
//   VornHost.Environment       LocalCnn: a fixed connection string
//   VornSession.PropertyStore  GetProperty: one session, user 1, language "en"
//   VornLocale.DateFormatter   VornDateFormat: YYYY, MM and DD of the date
//   VornData.Gateway           Execute: Nothing (no item classes: every item
//                              gets the plain form of the query)
//   VornQuery.Runner           Filter, ExtFirter, GetReportData, Result
//   VornViewer.Window          LCnnString, UserID, UserName, Show: writes the
//                              report's caption, user, connection and query
//                              to standard output
//   ValueMap, ValueList        the foundation classes, by class ID, called
//                              through IValueMap and IValueList
//
// The language source and the text catalog are left out: without them the
// report's caption stays in the component's built-in language. The runner
// has no database; a real one runs the filter's query on the host's data.
//
// Register it with regsvr32 (it writes the classes under HKEY_CLASSES_ROOT),
// next to Ostrel.dll; every object lives in the apartment that creates it.

// windows.h first: the others build on it.
// clang-format off
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>
// clang-format on

#include <atomic>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ------------------------------------------------------------------ module

HMODULE module = nullptr;
std::atomic<long> liveObjects{0};  // objects and class factory locks

// Every COM slot keeps exceptions inside: a failed allocation becomes
// E_OUTOFMEMORY.
template <typename F>
HRESULT guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The IUnknown of one object with a reference count; the object names its
// interfaces in queryInterface().
template <typename Base>
class Counted : public Base {
 public:
  Counted() { ++liveObjects; }
  virtual ~Counted() { --liveObjects; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = queryInterface(iid);
    if (!*out) return E_NOINTERFACE;
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual void* queryInterface(REFIID iid) = 0;

 private:
  std::atomic<long> references_{1};
};

// A text argument or value as a wide string: BSTR by value or by reference,
// or anything that converts to text.
std::wstring textOf(const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  std::wstring out;
  if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR))) {
    out.assign(text.bstrVal ? text.bstrVal : L"", SysStringLen(text.bstrVal));
  }
  VariantClear(&text);
  return out;
}

HRESULT putText(VARIANT* result, const std::wstring& text) {
  if (!result) return S_OK;
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

// --------------------------------------------------------- late-bound base

// An IDispatch (or dual interface) without type information: Ostrel finds
// members by name.
template <typename Interface>
class NoTypeInfo : public Counted<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
};

// A host component called late-bound: GetIDsOfNames knows its member names
// (any letter case), and Invoke hands each call to call(). A member's
// DISPID is its position in the name list, from 1.
class Component : public NoTypeInfo<IDispatch> {
 public:
  explicit Component(std::vector<const wchar_t*> members) : members_(std::move(members)) {}

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (DISPID id = 1; id <= static_cast<DISPID>(members_.size()); ++id) {
      if (CompareStringOrdinal(names[0], -1, members_[id - 1], -1, TRUE) == CSTR_EQUAL) ids[0] = id;
    }
    // Ostrel passes no parameter names; any that come are unknown.
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    if (result) VariantInit(result);
    if (id < 1 || id > static_cast<DISPID>(members_.size())) return DISP_E_MEMBERNOTFOUND;
    return guarded([&] { return call(members_[id - 1], flags, *params, result, info); });
  }

 protected:
  virtual HRESULT call(std::wstring_view member, WORD flags, DISPPARAMS& params, VARIANT* result,
                       EXCEPINFO* info) = 0;

  void* queryInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      return static_cast<IDispatch*>(this);
    }
    return nullptr;
  }

  // The argument at a position from the left (Invoke gets them in reverse
  // order, after the named ones).
  static const VARIANT* argument(const DISPPARAMS& params, UINT position) {
    const UINT positional = params.cArgs - params.cNamedArgs;
    if (position >= positional) return nullptr;
    return &params.rgvarg[params.cArgs - 1 - position];
  }
  // The value of a plain property put (the one named argument
  // DISPID_PROPERTYPUT).
  static const VARIANT* putValue(WORD flags, const DISPPARAMS& params) {
    if ((flags & DISPATCH_PROPERTYPUT) == 0 || params.cArgs != 1 || params.cNamedArgs != 1 ||
        params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return nullptr;
    }
    return &params.rgvarg[0];
  }
  static bool isRead(WORD flags) { return (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0; }

  // An error of this host: Ostrel passes number, source and description on
  // to its caller unchanged. The number travels in scode as 0x800A0000 + n.
  static HRESULT fail(EXCEPINFO* info, WORD number, const wchar_t* description) {
    if (info) {
      *info = EXCEPINFO{};
      info->scode = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number);
      info->bstrSource = SysAllocString(L"MinimalHost");
      info->bstrDescription = SysAllocString(description);
    }
    return DISP_E_EXCEPTION;
  }

 private:
  std::vector<const wchar_t*> members_;
};

bool is(std::wstring_view a, const wchar_t* b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// ------------------------------------------------------------- components

class Environment final : public Component {
 public:
  Environment() : Component({L"LocalCnn"}) {}

 protected:
  HRESULT call(std::wstring_view, WORD flags, DISPPARAMS&, VARIANT* result, EXCEPINFO*) override {
    if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    return putText(result, L"Provider=MinimalHost;Data Source=example");
  }
};

// One login session for every process: GetProperty(name, processId), both
// by reference. The property string must hold "UserID=n;".
class PropertyStore final : public Component {
 public:
  PropertyStore() : Component({L"GetProperty"}) {}

 protected:
  HRESULT call(std::wstring_view, WORD flags, DISPPARAMS& params, VARIANT* result,
               EXCEPINFO*) override {
    const VARIANT* name = argument(params, 0);
    if (!isRead(flags) || !name) return DISP_E_BADPARAMCOUNT;
    const std::wstring key = textOf(*name);
    if (is(key, L"UserName")) return putText(result, L"Integrator");
    if (is(key, L"PropsString"))
      return putText(result, L"UserID=1;UserName=Integrator;Language=en;");
    return S_OK;  // Empty: a property this session does not have
  }
};

// VornDateFormat(pattern, date): YYYY, MM and DD replaced by the date's
// year, month and day.
class DateFormatter final : public Component {
 public:
  DateFormatter() : Component({L"VornDateFormat"}) {}

 protected:
  HRESULT call(std::wstring_view, WORD flags, DISPPARAMS& params, VARIANT* result,
               EXCEPINFO* info) override {
    const VARIANT* pattern = argument(params, 0);
    const VARIANT* date = argument(params, 1);
    if (!isRead(flags) || !pattern || !date) return DISP_E_BADPARAMCOUNT;
    VARIANT day;
    VariantInit(&day);
    SYSTEMTIME time{};
    if (FAILED(VariantChangeType(&day, const_cast<VARIANT*>(date), 0, VT_DATE)) ||
        !VariantTimeToSystemTime(day.date, &time)) {
      return fail(info, 1001, L"VornDateFormat: the second argument is no date");
    }
    std::wstring text = textOf(*pattern);
    auto replace = [&](const wchar_t* token, unsigned value, int digits) {
      const std::wstring::size_type at = text.find(token);
      if (at == std::wstring::npos) return;
      wchar_t buffer[8];
      std::swprintf(buffer, 8, digits == 4 ? L"%04u" : L"%02u", value);
      text.replace(at, static_cast<std::wstring::size_type>(digits), buffer);
    };
    replace(L"YYYY", time.wYear, 4);
    replace(L"MM", time.wMonth, 2);
    replace(L"DD", time.wDay, 2);
    return putText(result, text);
  }
};

// Execute(sql) answers Nothing: Ostrel then builds the plain form of the
// query. A host with item classes answers an ADO recordset instead.
class Gateway final : public Component {
 public:
  Gateway() : Component({L"Execute"}) {}

 protected:
  HRESULT call(std::wstring_view, WORD flags, DISPPARAMS&, VARIANT* result, EXCEPINFO*) override {
    if (!isRead(flags)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = nullptr;
    }
    return S_OK;
  }
};

// ---------------------------------------------------- foundation classes

// The interfaces of the foundation classes, as the contract gives them.
struct IValueMap : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE StoreValue(BSTR key, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE StoreObject(BSTR key, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(BSTR key, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Key(LONG position, BSTR* key) = 0;
};
struct IValueList : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Add(VARIANT item, LONG* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
};

constexpr IID IID_IValueMap = {
    0x22E54A03, 0x2FF5, 0x423B, {0x87, 0x5D, 0x6E, 0x3B, 0x2F, 0x0D, 0xAA, 0x7A}};
constexpr IID IID_IValueList = {
    0x044C4C20, 0x98F7, 0x40AE, {0xBE, 0xA7, 0x82, 0x19, 0x20, 0x0E, 0x89, 0x5E}};

// Ostrel calls the foundation classes through their own slots only; their
// IDispatch part knows no names.
template <typename Interface>
class Foundation : public NoTypeInfo<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  explicit Foundation(REFIID iid) : iid_(iid) {}
  void* queryInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) {
      return static_cast<Interface*>(this);
    }
    return nullptr;
  }

 private:
  IID iid_;
};

// An owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

// Key order is the order of first store; storing a held key replaces its
// value. Values are copied (an object gets a reference of the map's own):
// Ostrel lends them only for the call.
class ValueMap final : public Foundation<IValueMap> {
 public:
  ValueMap() : Foundation(IID_IValueMap) {}

  HRESULT STDMETHODCALLTYPE StoreValue(BSTR key, VARIANT* value) override {
    return store(key, value);
  }
  HRESULT STDMETHODCALLTYPE StoreObject(BSTR key, VARIANT* value) override {
    return store(key, value);
  }
  HRESULT STDMETHODCALLTYPE get_Item(BSTR key, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    for (const auto& [k, v] : entries_) {
      if (k == keyText(key)) return VariantCopy(value, &v->v);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(entries_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Key(LONG position, BSTR* key) override {
    if (!key) return E_POINTER;
    *key = nullptr;
    if (position < 1 || position > static_cast<LONG>(entries_.size())) return DISP_E_BADINDEX;
    const std::wstring& k = entries_[static_cast<std::size_t>(position) - 1].first;
    *key = SysAllocStringLen(k.data(), static_cast<UINT>(k.size()));
    return *key ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static std::wstring keyText(BSTR text) {
    return std::wstring(text ? text : L"", SysStringLen(text));
  }

  HRESULT store(BSTR key, VARIANT* value) {
    if (!value) return E_POINTER;
    return guarded([&] {
      auto copy = std::make_unique<Variant>();
      const HRESULT hr = VariantCopyInd(&copy->v, value);
      if (FAILED(hr)) return hr;
      const std::wstring name = keyText(key);
      for (auto& [k, v] : entries_) {
        if (k == name) {
          v = std::move(copy);
          return S_OK;
        }
      }
      entries_.emplace_back(name, std::move(copy));
      return S_OK;
    });
  }

  std::vector<std::pair<std::wstring, std::unique_ptr<Variant>>> entries_;
};

class ValueList final : public Foundation<IValueList> {
 public:
  ValueList() : Foundation(IID_IValueList) {}

  HRESULT STDMETHODCALLTYPE Add(VARIANT item, LONG* index) override {
    if (!index) return E_POINTER;
    return guarded([&] {
      auto copy = std::make_unique<Variant>();
      const HRESULT hr = VariantCopyInd(&copy->v, &item);
      if (FAILED(hr)) return hr;
      items_.push_back(std::move(copy));
      *index = static_cast<LONG>(items_.size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT* item) override {
    if (!item) return E_POINTER;
    VariantInit(item);
    if (position < 1 || position > static_cast<LONG>(items_.size())) return DISP_E_BADINDEX;
    return VariantCopy(item, &items_[static_cast<std::size_t>(position) - 1]->v);
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }

 private:
  std::vector<std::unique_ptr<Variant>> items_;
};

// A counted interface pointer.
template <typename T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // QueryInterface of an object for T; false when it does not offer it.
  bool query(IUnknown* object, REFIID iid) {
    reset();
    return object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&p_))) && p_;
  }

 private:
  T* p_ = nullptr;
};

// A value of a map under a key, or of a list at a position, as text or as
// the interface of the object it holds.
std::wstring itemText(IValueMap* map, const wchar_t* key) {
  Variant value;
  BSTR name = SysAllocString(key);
  const HRESULT hr = map->get_Item(name, &value.v);
  SysFreeString(name);
  return SUCCEEDED(hr) ? textOf(value.v) : std::wstring();
}

template <typename T>
bool itemObject(const VARIANT& value, REFIID iid, Ref<T>& out) {
  return (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && out.query(value.punkVal, iid);
}

// ------------------------------------------------------- runner and viewer

// Only this host's runner answers this interface: the viewer reaches the
// report data of the runner that Show hands it.
constexpr IID IID_MinimalRunner = {
    0x9B1C3F52, 0x6E0A, 0x4D7B, {0x8C, 0x21, 0x5A, 0x4E, 0x3D, 0x90, 0x1F, 0x66}};

class Runner final : public Component {
 public:
  Runner() : Component({L"Filter", L"ExtFirter", L"GetReportData", L"Result"}) {}

  std::wstring caption, query, extFilter;

 protected:
  void* queryInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_MinimalRunner)) return static_cast<IDispatch*>(this);
    return Component::queryInterface(iid);
  }

  HRESULT call(std::wstring_view member, WORD flags, DISPPARAMS& params, VARIANT* result,
               EXCEPINFO* info) override {
    if (is(member, L"Filter") || is(member, L"ExtFirter")) {
      const VARIANT* value = putValue(flags, params);
      if (!value) return DISP_E_MEMBERNOTFOUND;
      if (is(member, L"ExtFirter")) {
        extFilter = textOf(*value);
        return S_OK;
      }
      // The runner keeps its own reference to the filter.
      if (!itemObject(*value, IID_IValueMap, filter_)) return DISP_E_TYPEMISMATCH;
      return S_OK;
    }
    if (!isRead(flags)) return DISP_E_MEMBERNOTFOUND;
    if (is(member, L"GetReportData")) {
      if (!filter_) return fail(info, 1002, L"GetReportData: no filter was given");
      query = itemText(filter_.get(), L"SQL");
      // The caption is the one entry of the filter's head list.
      Variant head;
      Ref<IValueList> list;
      Ref<IValueMap> entry;
      BSTR key = SysAllocString(L"Head");
      filter_->get_Item(key, &head.v);
      SysFreeString(key);
      Variant first;
      if (itemObject(head.v, IID_IValueList, list) && SUCCEEDED(list->get_Item(1, &first.v)) &&
          itemObject(first.v, IID_IValueMap, entry)) {
        caption = itemText(entry.get(), L"FCaption");
      }
      // A real runner runs the query on the host's database here; an item
      // without rows is an empty report, not an error.
      ready_ = true;
      return S_OK;
    }
    // Result(key): "OK" is True once the data is ready, "Error" the error
    // text of a failed report (empty: none).
    const VARIANT* key = argument(params, 0);
    if (!key) return DISP_E_BADPARAMCOUNT;
    const std::wstring name = textOf(*key);
    if (is(name, L"OK")) {
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = ready_ ? VARIANT_TRUE : VARIANT_FALSE;
      }
      return S_OK;
    }
    if (is(name, L"Error")) return putText(result, L"");
    return S_OK;
  }

 private:
  Ref<IValueMap> filter_;
  bool ready_ = false;
};

// Writes UTF-8 to standard output, the way a console program's output goes.
void write(const std::wstring& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty()) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

class Viewer final : public Component {
 public:
  Viewer() : Component({L"LCnnString", L"UserID", L"UserName", L"Show"}) {}

 protected:
  HRESULT call(std::wstring_view member, WORD flags, DISPPARAMS& params, VARIANT*,
               EXCEPINFO* info) override {
    if (!is(member, L"Show")) {
      const VARIANT* value = putValue(flags, params);
      if (!value) return DISP_E_MEMBERNOTFOUND;
      (is(member, L"LCnnString") ? cnn_
       : is(member, L"UserID")   ? userId_
                                 : userName_) = textOf(*value);
      return S_OK;
    }
    // Show(mode, runner): the runner comes by reference (VT_BYREF |
    // VT_DISPATCH), pointing at Ostrel's own variable.
    const VARIANT* mode = argument(params, 0);
    const VARIANT* runner = argument(params, 1);
    if (!isRead(flags) || !mode || !runner) return DISP_E_BADPARAMCOUNT;
    IUnknown* object = nullptr;
    if (runner->vt == (VT_BYREF | VT_DISPATCH) && runner->ppdispVal) object = *runner->ppdispVal;
    if (runner->vt == VT_DISPATCH) object = runner->pdispVal;
    Ref<IDispatch> held;
    if (!held.query(object, IID_MinimalRunner)) {
      return fail(info, 1003, L"Show: the second argument is not this host's runner");
    }
    const Runner& report = *static_cast<Runner*>(held.get());
    write(L"ATP report (mode " + textOf(*mode) + L", filter " + report.extFilter + L")\r\n" +
          L"Caption: " + report.caption + L"\r\n" + L"User: " + userName_ + L" (ID " + userId_ +
          L")\r\n" + L"Connection: " + cnn_ + L"\r\n" + L"Query:\r\n" + report.query);
    return S_OK;
  }

 private:
  std::wstring cnn_, userId_, userName_;
};

// ----------------------------------------------------- classes, factories

template <typename T>
IUnknown* make() {
  return static_cast<IUnknown*>(new (std::nothrow) T());
}

struct Class {
  CLSID clsid;
  const wchar_t* progId;  // null for the foundation classes: made by class ID
  IUnknown* (*make)();
};

const Class kClasses[] = {
    {{0xE928FF6B, 0x9D35, 0x4F88, {0xB4, 0xFF, 0x47, 0x37, 0x64, 0x0E, 0x2B, 0x9E}},
     L"VornHost.Environment",
     make<Environment>},
    {{0x400300D6, 0xA5E5, 0x4739, {0xB9, 0x7A, 0x55, 0xD0, 0xFB, 0x77, 0xCC, 0x26}},
     L"VornSession.PropertyStore",
     make<PropertyStore>},
    {{0xC0217A7B, 0x89C2, 0x4768, {0x8A, 0x36, 0x31, 0x06, 0x95, 0x9D, 0x65, 0x11}},
     L"VornLocale.DateFormatter",
     make<DateFormatter>},
    {{0x18C123C5, 0xEC1A, 0x4962, {0xBD, 0x8A, 0x69, 0xBA, 0x0C, 0x26, 0x37, 0x89}},
     L"VornData.Gateway",
     make<Gateway>},
    {{0x03C02F0A, 0xB19D, 0x460D, {0xB7, 0x2D, 0xBD, 0x26, 0x9E, 0xA8, 0x6E, 0x22}},
     L"VornQuery.Runner",
     make<Runner>},
    {{0xB1957885, 0x4CB4, 0x49CF, {0x89, 0x8B, 0x7F, 0xA3, 0x90, 0x4A, 0xE0, 0x3E}},
     L"VornViewer.Window",
     make<Viewer>},
    {{0xCD756417, 0x052A, 0x47DA, {0xAE, 0xBD, 0x18, 0x52, 0x50, 0xAD, 0xFC, 0xB4}},
     nullptr,
     make<ValueMap>},
    {{0x340BAE28, 0xC077, 0x41D4, {0x92, 0xE7, 0x40, 0x1D, 0x22, 0x5A, 0x3B, 0x3B}},
     nullptr,
     make<ValueList>},
};

class Factory final : public Counted<IClassFactory> {
 public:
  explicit Factory(const Class& cls) : class_(cls) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = class_.make();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++liveObjects;
    } else {
      --liveObjects;
    }
    return S_OK;
  }

 protected:
  void* queryInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      return static_cast<IClassFactory*>(this);
    }
    return nullptr;
  }

 private:
  const Class& class_;
};

// ------------------------------------------------------------ registration

LSTATUS setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring readValue(const std::wstring& key, const wchar_t* name) {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return buffer;
}

// The class ID as the registry writes it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::wstring clsidText(const CLSID& clsid) {
  wchar_t text[39] = {};
  return StringFromGUID2(clsid, text, 39) == 39 ? std::wstring(text, 38) : std::wstring();
}

std::wstring modulePath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return length == 0 || length == MAX_PATH ? std::wstring() : std::wstring(path, length);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const Class& cls : kClasses) {
    if (!IsEqualCLSID(clsid, cls.clsid)) continue;
    auto* factory = new (std::nothrow) Factory(cls);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

// Removes this DLL's classes: its own class IDs and the ProgIDs that point
// at them, and the foundation class IDs where they name this DLL.
STDAPI DllUnregisterServer() {
  return guarded([] {
    const std::wstring path = modulePath();
    for (const Class& cls : kClasses) {
      const std::wstring id = clsidText(cls.clsid);
      if (id.empty()) return SELFREG_E_CLASS;
      const std::wstring key = L"CLSID\\" + id;
      if (cls.progId) {
        const std::wstring progIdKey = std::wstring(cls.progId) + L"\\CLSID";
        if (readValue(progIdKey, nullptr) == id) {
          RegDeleteTreeW(HKEY_CLASSES_ROOT, cls.progId);
        }
      } else if (CompareStringOrdinal(readValue(key + L"\\InprocServer32", nullptr).c_str(), -1,
                                      path.c_str(), -1, TRUE) != CSTR_EQUAL) {
        continue;  // another DLL's foundation classes
      }
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
    return S_OK;
  });
}

// Writes each class: CLSID\{id}\InprocServer32 (this DLL, Apartment) and,
// for the components, the ProgID both ways. Nothing stays of a failed one.
STDAPI DllRegisterServer() {
  const HRESULT hr = guarded([] {
    const std::wstring path = modulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    for (const Class& cls : kClasses) {
      const std::wstring id = clsidText(cls.clsid);
      if (id.empty()) return SELFREG_E_CLASS;
      const std::wstring key = L"CLSID\\" + id;
      const std::wstring name = cls.progId ? cls.progId : L"";
      LSTATUS status = setValue(key, nullptr, name);
      if (status == ERROR_SUCCESS) status = setValue(key + L"\\InprocServer32", nullptr, path);
      if (status == ERROR_SUCCESS) {
        status = setValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
      }
      if (cls.progId) {
        if (status == ERROR_SUCCESS) status = setValue(key + L"\\ProgID", nullptr, name);
        if (status == ERROR_SUCCESS) status = setValue(name + L"\\CLSID", nullptr, id);
      }
      if (status != ERROR_SUCCESS) return SELFREG_E_CLASS;
    }
    return S_OK;
  });
  if (FAILED(hr)) DllUnregisterServer();
  return hr;
}

}  // extern "C"
