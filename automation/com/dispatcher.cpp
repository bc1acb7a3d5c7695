// A ServerObject served as a real IDispatch: member names get stable
// DISPIDs, arguments arrive in call order and by-reference arguments are
// written back into the caller's variables.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "automation/com/interop.h"
#include "automation/com/object.h"
#include "automation/server.h"
#include "automation/text.h"

namespace ostrel::automation::com {

// Answers served() for objects of this module only: the interface hands
// back a token that identifies the module that made the object.
struct IServedObject : public IUnknown {
  virtual const void* STDMETHODCALLTYPE module() = 0;
  virtual ServerObject* STDMETHODCALLTYPE object() = 0;
};

}  // namespace ostrel::automation::com

__CRT_UUID_DECL(ostrel::automation::com::IServedObject, 0x5e0c7e21, 0x3b6a, 0x4f0d, 0x9c, 0x61,
                0x2b, 0x7a, 0x8d, 0x4e, 0x91, 0xa3)

namespace ostrel::automation {

using com::variantOf;

namespace {

const char moduleToken = 0;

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
// The value of a by-reference argument for the served object. A reference
// to an object (or to a VARIANT) hands the caller's reference over for the
// call, the variable holding Nothing (or Empty) meanwhile, so that an
// object the callee overwrites goes at that moment; writeBack puts back what
// the callee leaves. Anything else is copied.
Value takeReferenced(VARIANTARG& arg) {
  Value out;
  VARIANT* v = variantOf(out);
  if (arg.vt == (VT_BYREF | VT_DISPATCH) && arg.ppdispVal != nullptr) {
    v->vt = VT_DISPATCH;
    v->pdispVal = std::exchange(*arg.ppdispVal, nullptr);
  } else if (arg.vt == (VT_BYREF | VT_UNKNOWN) && arg.ppunkVal != nullptr) {
    v->vt = VT_UNKNOWN;
    v->punkVal = std::exchange(*arg.ppunkVal, nullptr);
  } else if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal != nullptr &&
             (arg.pvarVal->vt & VT_BYREF) == 0) {
    com::Variant::attach(*arg.pvarVal).detach(v);
  } else {
    out = com::copyVariant(arg);
  }
  return out;
}

HRESULT writeBack(VARIANTARG& arg, const Value& value) noexcept {
  // The new value is made in `made` and swapped with what the variable
  // held, which then goes with `made`.
  com::Variant made;
  const auto base = static_cast<VARTYPE>(arg.vt & ~VT_BYREF);
  if (base == VT_VARIANT) {
    if (arg.pvarVal == nullptr) return E_POINTER;
    const HRESULT hr = VariantCopy(made.put(), const_cast<VARIANT*>(variantOf(value)));
    if (FAILED(hr)) return hr;
    std::swap(*arg.pvarVal, *made.get());
    return S_OK;
  }
  if (arg.byref == nullptr) return E_POINTER;
  const HRESULT hr = VariantChangeType(made.put(), const_cast<VARIANT*>(variantOf(value)), 0, base);
  if (FAILED(hr)) return hr;
  VARIANT& v = *made.get();
  switch (base) {
    case VT_BSTR:
      std::swap(*arg.pbstrVal, v.bstrVal);
      return S_OK;
    case VT_DISPATCH:
      std::swap(*arg.ppdispVal, v.pdispVal);
      return S_OK;
    case VT_UNKNOWN:
      std::swap(*arg.ppunkVal, v.punkVal);
      return S_OK;
    case VT_DECIMAL:
      *arg.pdecVal = v.decVal;
      return S_OK;
    default:
      if (const std::size_t n = dataSize(base)) {
        std::memcpy(arg.byref, &v.bVal, n);
        return S_OK;
      }
      return DISP_E_BADVARTYPE;
  }
}

class Dispatcher final : public com::ComObject<Dispatcher, IDispatch, com::IServedObject> {
 public:
  explicit Dispatcher(std::unique_ptr<ServerObject> object) noexcept : object_(std::move(object)) {}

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
    } catch (...) {
      return com::statusFromCaught(__uuidof(IDispatch));
    }
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* argError) override {
    // Nothing thrown leaves this slot.
    try {
      return invoke(id, riid, flags, params, result, info, argError);
    } catch (...) {
      return com::servedInvokeStatusFromCaught(info, __uuidof(IDispatch));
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
        args[i].value = args[i].byRef ? takeReferenced(*order[i]) : com::copyVariant(*order[i]);
      }
    } catch (...) {
      return com::servedInvokeStatusFromCaught(info, __uuidof(IDispatch));
    }

    ErrorState failure;
    Value answer;
    bool failed = false;
    try {
      answer = object_->invoke(name, kindOf(flags), std::span<Param>(args));
    } catch (...) {
      failure = caughtError();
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

    if (failed) return com::servedInvokeError(info, failure, __uuidof(IDispatch));
    if (result != nullptr && !isPut) com::moveOut(std::move(answer), result);
    return S_OK;
  }

  // The stable DISPID of a member name (DISPID_VALUE for the default
  // member), or DISPID_UNKNOWN when the object lacks it.
  DISPID lookup(std::u16string_view name) {
    if (!object_->hasMember(name)) return DISPID_UNKNOWN;
    if (name.empty()) return DISPID_VALUE;
    const com::SrwLock::Held held(lock_);
    const std::u16string key = nameKey(name);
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
    const com::SrwLock::Held held(lock_);
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return false;
    name = names_[static_cast<std::size_t>(id - 1)];
    return true;
  }

  std::unique_ptr<ServerObject> object_;
  com::SrwLock lock_;
  std::map<std::u16string, DISPID> ids_;
  std::vector<std::u16string> names_;
};

}  // namespace

Object serve(std::unique_ptr<ServerObject> object) {
  if (!object) return Object();
  return Object::attach(static_cast<IDispatch*>(new Dispatcher(std::move(object))));
}

ServerObject* served(const Object& object) noexcept {
  const auto servedObject = com::ComPtr<IUnknown>::share(static_cast<IUnknown*>(object.handle()))
                                .query<com::IServedObject>(__uuidof(com::IServedObject));
  if (!servedObject || servedObject->module() != &moduleToken) return nullptr;
  return servedObject->object();
}

}  // namespace ostrel::automation
