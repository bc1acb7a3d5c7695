// A failing member reaches the caller as the same error whether it is called
// through its typed slot (ADO's recordset interfaces, the foundation
// classes' IValueMap/IValueList) or late-bound through IDispatch::Invoke:
// the same number, the same source and the same description, never an empty
// one, for a standard status and for one outside the standard table, with
// and without error information from the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/com/foundation_idl.h"
#include "automation/com/handles.h"
#include "automation/com/recordset_stubs.h"
#include "automation/foundation.h"
#include "automation/recordset.h"
#include "doubles.h"

namespace ostrel::comtest {
namespace {

using com::ComPtr;

constexpr wchar_t kHostSource[] = L"Host.Recordset";
constexpr wchar_t kHostDescription[] = L"The provider could not do it.";

// How the double fails: the status, and whether it describes the failure
// (error information on the slot path, an EXCEPINFO on the Invoke path).
struct Failing {
  HRESULT status = E_FAIL;
  bool described = false;

  HRESULT slot() const {
    if (!described) {
      SetErrorInfo(0, nullptr);
      return status;
    }
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return E_OUTOFMEMORY;
    create->SetSource(const_cast<LPOLESTR>(kHostSource));
    create->SetDescription(const_cast<LPOLESTR>(kHostDescription));
    if (const auto info = create.query<IErrorInfo>(IID_IErrorInfo)) SetErrorInfo(0, info.get());
    return status;
  }
  HRESULT invoke(EXCEPINFO* info) const {
    if (!described || info == nullptr) return status;
    *info = EXCEPINFO{};
    info->scode = status;
    info->bstrSource = SysAllocString(kHostSource);
    info->bstrDescription = SysAllocString(kHostDescription);
    return DISP_E_EXCEPTION;
  }
};

// One object that is a recordset, its fields collection and its field, as
// ADO's interfaces declare them, and a ValueMap and a ValueList: the member
// named `failing` fails as `how` says, through its slot and through Invoke
// (which knows every name); everything else succeeds. Owned by the test.
class FailingHost final : public com::RecordsetStubs,
                          public com::FieldsStubs,
                          public com::FieldStubs,
                          public IValueMap,
                          public IValueList,
                          public ISupportErrorInfo {
 public:
  FailingHost(std::wstring failing, Failing how) : failing_(std::move(failing)), how_(how) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID__Recordset)) {
      *out = static_cast<com::RecordsetStubs*>(this);
    } else if (IsEqualIID(riid, IID_Fields)) {
      *out = static_cast<com::FieldsStubs*>(this);
    } else if (IsEqualIID(riid, IID_Field)) {
      *out = static_cast<com::FieldStubs*>(this);
    } else if (IsEqualIID(riid, IID_IValueMap)) {
      *out = static_cast<IValueMap*>(this);
    } else if (IsEqualIID(riid, IID_IValueList)) {
      *out = static_cast<IValueList*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo*>(this);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }

  // IDispatch: every name is member 1, whose call fails.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    ids[0] = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO* info, UINT*) override {
    return how_.invoke(info);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  // The recordset, its fields and its field.
  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* value) override {
    *value = VARIANT_FALSE;
    return answer(L"EOF");
  }
  HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* value) override {
    *value = VARIANT_FALSE;
    return answer(L"BOF");
  }
  HRESULT STDMETHODCALLTYPE get_Fields(ADOFields** fields) override {
    *fields = nullptr;
    const HRESULT hr = answer(L"Fields");
    if (SUCCEEDED(hr)) {
      *fields = static_cast<com::FieldsStubs*>(this);
      AddRef();
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT, ADOField** field) override {
    *field = nullptr;
    const HRESULT hr = answer(L"Item");
    if (SUCCEEDED(hr)) {
      *field = static_cast<com::FieldStubs*>(this);
      AddRef();
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) override {
    VariantInit(value);
    return answer(L"Value");
  }

  // The map and the list.
  HRESULT STDMETHODCALLTYPE StoreValue(BSTR, VARIANT*) override { return answer(L"StoreValue"); }
  HRESULT STDMETHODCALLTYPE StoreObject(BSTR, VARIANT*) override { return answer(L"StoreObject"); }
  HRESULT STDMETHODCALLTYPE get_Item(BSTR, VARIANT* value) override {
    VariantInit(value);
    return answer(L"Map.Item");
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = 0;
    return answer(L"Count");
  }
  HRESULT STDMETHODCALLTYPE get_Key(LONG, BSTR* key) override {
    *key = nullptr;
    return answer(L"Key");
  }
  HRESULT STDMETHODCALLTYPE Add(VARIANT, LONG*) override { return answer(L"Add"); }
  HRESULT STDMETHODCALLTYPE get_Item(LONG, VARIANT* item) override {
    VariantInit(item);
    return answer(L"List.Item");
  }

  Object object() { return Object::share(static_cast<com::RecordsetStubs*>(this)); }
  long refs() const { return refs_; }

 private:
  HRESULT answer(const wchar_t* member) const { return failing_ == member ? how_.slot() : S_OK; }

  std::wstring failing_;
  Failing how_;
  long refs_ = 1;
};

// What a caller gets from a call that is to fail.
ErrorState errorOfCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.state();
  }
  ADD_FAILURE() << "the call did not fail";
  return {};
}

// One slot: how the client calls it through its interface, and the same
// member late-bound.
struct SlotCase {
  const wchar_t* member;
  std::function<void(const Object&)> typed;
  std::function<void(const Object&)> lateBound;
};

std::vector<SlotCase> slotCases() {
  return {
      {L"EOF", [](const Object& o) { Recordset::from(Value::object(o)).eof(); },
       [](const Object& o) { o.get(u"EOF"); }},
      {L"BOF", [](const Object& o) { Recordset::from(Value::object(o)).bof(); },
       [](const Object& o) { o.get(u"BOF"); }},
      {L"Fields", [](const Object& o) { Recordset::from(Value::object(o)).fields(); },
       [](const Object& o) { o.get(u"Fields"); }},
      {L"Item",
       [](const Object& o) { Recordset::from(Value::object(o)).fields().item(u"FErpClsID"); },
       [](const Object& o) { o.call(u"Item", {Arg::byVal(Value::text(u"FErpClsID"))}); }},
      {L"Value",
       [](const Object& o) {
         Recordset::from(Value::object(o)).fields().item(u"FErpClsID").value();
       },
       [](const Object& o) { o.get(u"Value"); }},
      {L"StoreValue",
       [](const Object& o) {
         Value v = Value::i2(10);
         ValueMap::from(o).storeValue(u"Index", v);
       },
       [](const Object& o) {
         Value v = Value::i2(10);
         o.call(u"StoreValue", {Arg::byVal(Value::text(u"Index")), Arg::byRef(v)});
       }},
      {L"StoreObject",
       [](const Object& o) {
         Value v = Value::object(Object());
         ValueMap::from(o).storeObject(u"Head", v);
       },
       [](const Object& o) {
         Value v = Value::object(Object());
         o.call(u"StoreObject", {Arg::byVal(Value::text(u"Head")), Arg::byRef(v)});
       }},
      {L"Add",
       [](const Object& o) {
         std::int32_t index = 0;
         ValueList::from(o).add(Value::i2(1), index);
       },
       [](const Object& o) {
         Value index = Value::i4(0);
         o.call(u"Add", {Arg::byVal(Value::i2(1)), Arg::byRef(index)});
       }},
  };
}

std::string shown(const ErrorState& e) {
  return std::to_string(e.number) + " [" + toUtf8(e.source) + "] [" + toUtf8(e.description) + "]";
}

TEST(SlotErrors, EachSlotFailsAsItsMemberDoesThroughInvoke) {
  struct StatusCase {
    const char* name;
    HRESULT status;
  };
  const StatusCase statuses[] = {
      {"standard status", E_INVALIDARG},
      {"status outside the standard table", E_FAIL},
      {"a host's own status", static_cast<HRESULT>(0x80040E14)},
  };
  for (const SlotCase& slot : slotCases()) {
    for (const StatusCase& status : statuses) {
      for (const bool described : {false, true}) {
        SCOPED_TRACE(toUtf8(reinterpret_cast<const char16_t*>(slot.member)) + ", " + status.name +
                     (described ? ", described" : ", not described"));
        FailingHost host(slot.member, Failing{status.status, described});
        const ErrorSource source(u"Ostrel.clsATP");
        const ErrorState typed = errorOfCall([&] { slot.typed(host.object()); });
        const ErrorState lateBound = errorOfCall([&] { slot.lateBound(host.object()); });
        EXPECT_EQ(shown(typed), shown(lateBound));
        EXPECT_FALSE(typed.description.empty());
        EXPECT_EQ(typed.number, com::numberFromHresult(status.status));
        if (described) {
          EXPECT_EQ(toUtf8(typed.source), "Host.Recordset");
          EXPECT_EQ(toUtf8(typed.description), "The provider could not do it.");
        } else {
          EXPECT_EQ(toUtf8(typed.source), "Ostrel.clsATP");
        }
        EXPECT_EQ(host.refs(), 1);
      }
    }
  }
}

}  // namespace
}  // namespace ostrel::comtest
