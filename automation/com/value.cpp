// Value over VARIANT, Object over IUnknown/IDispatch, late-bound calls
// through IDispatch::GetIDsOfNames + Invoke, and creation by ProgID.
#include <cstring>
#include <new>
#include <vector>

#include "automation/com/interop.h"
#include "automation/server.h"

namespace ostrel::automation {

using com::variantOf;

namespace {

VARIANT* init(std::byte* raw) noexcept {
  auto* v = new (raw) VARIANT;
  VariantInit(v);
  return v;
}

// The IDispatch of an object for a call; raises 91 for Nothing, 438 when
// the object cannot be called late-bound.
com::ComPtr<IDispatch> dispatchFor(void* handle) {
  if (handle == nullptr) raise(errc::ObjectNotSet);
  auto dispatch = com::ComPtr<IUnknown>::share(static_cast<IUnknown*>(handle))
                      .query<IDispatch>(__uuidof(IDispatch));
  if (!dispatch) raise(errc::NoSuchMember);
  return dispatch;
}

DISPID memberId(IDispatch* dispatch, std::u16string_view member) {
  if (member.empty()) return DISPID_VALUE;
  std::u16string name(member);
  LPOLESTR names[] = {const_cast<LPOLESTR>(com::wide(name.c_str()))};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, com::currentLcid(), &id))) {
    raise(errc::NoSuchMember);
  }
  return id;
}

// A by-reference argument points at the caller's own variable: VT_BYREF
// with the value's type into its VARIANT, or VT_BYREF|VT_VARIANT at the whole
// VARIANT for types without a typed reference (Empty, Null, the types a host
// may hand back). What the callee writes replaces the caller's value in
// place, and a reference that the callee drops or overwrites goes at that
// moment: no copy holds a second one during the call.
void bindReference(Value& value, VARIANTARG& arg) noexcept {
  VARIANT& v = *variantOf(value);
  VariantInit(&arg);
  switch (v.vt) {
    case VT_I2:
      arg.piVal = &v.iVal;
      break;
    case VT_I4:
      arg.plVal = &v.lVal;
      break;
    case VT_R8:
      arg.pdblVal = &v.dblVal;
      break;
    case VT_DATE:
      arg.pdate = &v.date;
      break;
    case VT_BSTR:
      arg.pbstrVal = &v.bstrVal;
      break;
    case VT_BOOL:
      arg.pboolVal = &v.boolVal;
      break;
    case VT_DISPATCH:
      arg.ppdispVal = &v.pdispVal;
      break;
    case VT_UNKNOWN:
      arg.ppunkVal = &v.punkVal;
      break;
    default:
      arg.vt = VT_BYREF | VT_VARIANT;
      arg.pvarVal = &v;
      return;
  }
  arg.vt = static_cast<VARTYPE>(VT_BYREF | v.vt);
}

// A callee that left a reference of its own in the caller's VARIANT: the
// variable gets a copy of what it points to (Empty if even that fails; a
// reference owns nothing to free).
void settleReference(Value& value) noexcept {
  VARIANT& v = *variantOf(value);
  if ((v.vt & VT_BYREF) == 0) return;
  com::Variant own;
  if (FAILED(VariantCopyInd(own.put(), &v))) own.put();
  own.detach(&v);
}

Value invokeMember(void* handle, std::u16string_view member, WORD flags, std::span<const Arg> args,
                   const Value* putValue) {
  const com::ComPtr<IDispatch> dispatch = dispatchFor(handle);
  const DISPID id = memberId(dispatch.get(), member);

  // Named arguments first (the put value), then the positional ones in
  // reverse order, as IDispatch::Invoke takes them.
  const std::size_t named = putValue != nullptr ? 1 : 0;
  std::vector<VARIANTARG> argv(args.size() + named);
  if (putValue != nullptr) std::memcpy(&argv[0], variantOf(*putValue), sizeof(VARIANT));
  for (std::size_t i = 0; i < args.size(); ++i) {
    VARIANTARG& slot = argv[named + args.size() - 1 - i];
    if (args[i].isByRef()) {
      bindReference(*args[i].ref(), slot);
    } else {
      // A shallow view: the callee does not own or change by-value arguments.
      std::memcpy(&slot, variantOf(args[i].value()), sizeof(VARIANT));
    }
  }
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{argv.empty() ? nullptr : argv.data(), putValue != nullptr ? &putId : nullptr,
                    static_cast<UINT>(argv.size()), static_cast<UINT>(named)};

  com::Variant result;
  EXCEPINFO info{};
  UINT argError = 0;
  const HRESULT hr =
      dispatch->Invoke(id, IID_NULL, com::currentLcid(), flags, &params,
                       putValue != nullptr ? nullptr : result.get(), &info, &argError);

  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].isByRef()) settleReference(*args[i].ref());
  }
  if (FAILED(hr)) {
    if (hr == DISP_E_EXCEPTION) raise(com::takeExcepInfo(info));
    com::clearExcepInfo(&info);
    com::raiseStatus(hr);
  }
  return com::takeVariant(result);
}

}  // namespace

// --- Value -----------------------------------------------------------------

Value::Value() noexcept { init(raw_); }

Value::Value(const Value& other) {
  init(raw_);
  const HRESULT hr = VariantCopyInd(variantOf(*this), const_cast<VARIANT*>(variantOf(other)));
  if (FAILED(hr)) com::raiseStatus(hr);
}

Value::Value(Value&& other) noexcept {
  std::memcpy(raw_, other.raw_, sizeof(VARIANT));
  VariantInit(variantOf(other));
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    VariantClear(variantOf(*this));
    std::memcpy(raw_, other.raw_, sizeof(VARIANT));
    VariantInit(variantOf(other));
  }
  return *this;
}

Value::~Value() { VariantClear(variantOf(*this)); }

Value Value::null() {
  Value v;
  variantOf(v)->vt = VT_NULL;
  return v;
}

Value Value::i2(std::int16_t x) {
  Value v;
  variantOf(v)->vt = VT_I2;
  variantOf(v)->iVal = x;
  return v;
}

Value Value::i4(std::int32_t x) {
  Value v;
  variantOf(v)->vt = VT_I4;
  variantOf(v)->lVal = x;
  return v;
}

Value Value::r8(double x) {
  Value v;
  variantOf(v)->vt = VT_R8;
  variantOf(v)->dblVal = x;
  return v;
}

Value Value::date(double x) {
  Value v;
  variantOf(v)->vt = VT_DATE;
  variantOf(v)->date = x;
  return v;
}

Value Value::text(std::u16string_view x) {
  Value v;
  BSTR b = com::toBstr(x);
  variantOf(v)->vt = VT_BSTR;
  variantOf(v)->bstrVal = b;
  return v;
}

Value Value::boolean(bool x) {
  Value v;
  variantOf(v)->vt = VT_BOOL;
  variantOf(v)->boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Value Value::object(const Object& x) {
  Value v;
  VARIANT* var = variantOf(v);
  auto* unknown = static_cast<IUnknown*>(x.handle());
  if (unknown == nullptr) {
    var->vt = VT_DISPATCH;
    var->pdispVal = nullptr;
    return v;
  }
  IDispatch* dispatch = nullptr;
  if (SUCCEEDED(
          unknown->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&dispatch))) &&
      dispatch != nullptr) {
    var->vt = VT_DISPATCH;
    var->pdispVal = dispatch;
  } else {
    unknown->AddRef();
    var->vt = VT_UNKNOWN;
    var->punkVal = unknown;
  }
  return v;
}

VarType Value::type() const noexcept {
  switch (variantOf(*this)->vt) {
    case VT_EMPTY:
      return VarType::Empty;
    case VT_NULL:
      return VarType::Null;
    case VT_I2:
      return VarType::I2;
    case VT_I4:
      return VarType::I4;
    case VT_R8:
      return VarType::R8;
    case VT_DATE:
      return VarType::Date;
    case VT_BSTR:
      return VarType::Text;
    case VT_BOOL:
      return VarType::Bool;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return VarType::Object;
    default:
      return VarType::Other;
  }
}

std::int16_t Value::asI2() const {
  if (variantOf(*this)->vt != VT_I2) raise(errc::TypeMismatch);
  return variantOf(*this)->iVal;
}

std::int32_t Value::asI4() const {
  if (variantOf(*this)->vt != VT_I4) raise(errc::TypeMismatch);
  return variantOf(*this)->lVal;
}

double Value::asR8() const {
  if (variantOf(*this)->vt != VT_R8) raise(errc::TypeMismatch);
  return variantOf(*this)->dblVal;
}

double Value::asDate() const {
  if (variantOf(*this)->vt != VT_DATE) raise(errc::TypeMismatch);
  return variantOf(*this)->date;
}

bool Value::asBool() const {
  if (variantOf(*this)->vt != VT_BOOL) raise(errc::TypeMismatch);
  return variantOf(*this)->boolVal != VARIANT_FALSE;
}

std::u16string Value::asText() const { return std::u16string(textView()); }

std::u16string_view Value::textView() const {
  const VARIANT* var = variantOf(*this);
  if (var->vt != VT_BSTR) raise(errc::TypeMismatch);
  if (!var->bstrVal) return {};
  return {com::narrow16(var->bstrVal), SysStringLen(var->bstrVal)};
}

Object Value::asObject() const {
  const VARIANT* var = variantOf(*this);
  if (var->vt == VT_DISPATCH) return Object::share(var->pdispVal);
  if (var->vt == VT_UNKNOWN) return Object::share(var->punkVal);
  raise(errc::TypeMismatch);
}

// --- Object ----------------------------------------------------------------

Object::Object(const Object& other) noexcept : handle_(other.handle_) {
  if (handle_ != nullptr) static_cast<IUnknown*>(handle_)->AddRef();
}

Object::Object(Object&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Object& Object::operator=(const Object& other) noexcept {
  if (this != &other) {
    Object copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    reset();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Object::~Object() { reset(); }

void Object::reset() noexcept {
  // Cleared first: the object's end may run code that looks at this handle.
  com::ComPtr<IUnknown>::attach(static_cast<IUnknown*>(std::exchange(handle_, nullptr))).reset();
}

Value Object::get(std::u16string_view member, std::initializer_list<Arg> args) const {
  return invokeMember(handle_, member, DISPATCH_PROPERTYGET,
                      std::span<const Arg>(args.begin(), args.size()), nullptr);
}

void Object::put(std::u16string_view member, const Value& value) const {
  invokeMember(handle_, member, DISPATCH_PROPERTYPUT, {}, &value);
}

Value Object::call(std::u16string_view member, std::initializer_list<Arg> args) const {
  return call(member, std::span<const Arg>(args.begin(), args.size()));
}

Value Object::call(std::u16string_view member, std::span<const Arg> args) const {
  return invokeMember(handle_, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr);
}

Object Object::attach(void* handle) noexcept {
  Object o;
  o.handle_ = handle;
  return o;
}

Object Object::share(void* handle) noexcept {
  Object o;
  o.handle_ = handle;
  if (handle != nullptr) static_cast<IUnknown*>(handle)->AddRef();
  return o;
}

// --- Creation --------------------------------------------------------------

Object create(std::u16string_view progId) {
  const std::u16string name(progId);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(com::wide(name.c_str()), &clsid))) raise(errc::CannotCreateObject);
  com::ComPtr<IUnknown> unknown;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      __uuidof(IUnknown), unknown.putVoid());
  if (hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_KEYMISSING || hr == CO_E_NOTINITIALIZED) {
    // COM finds a class object registered for this process only from the
    // apartment that registered it; this module's own classes are found
    // from every thread.
    if (Object local = com::createRegistered(progId)) return local;
  }
  if (FAILED(hr) || !unknown) raise(errc::CannotCreateObject);
  // Keep the IDispatch when there is one: every later call needs it.
  if (auto dispatch = unknown.query<IDispatch>(__uuidof(IDispatch))) {
    return Object::attach(dispatch.detach());
  }
  return Object::attach(unknown.detach());
}

}  // namespace ostrel::automation
