// Helpers of the COM backend's typed interfaces (foundation classes and
// recordsets): calling a vtable slot and turning its failure into an
// automation error, and serving a C++ implementation as a COM object whose
// typed slots call it and whose IDispatch part answers by name.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <memory>
#include <new>

#include "automation/com/interop.h"
#include "automation/com/object.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"

namespace ostrel::automation::com {

// The error of a failing slot of `iid` on `object`: the object's error
// information when it says (ISupportErrorInfo) that the interface reports
// it, otherwise the status as a failing late-bound call reports it
// (raiseStatus: its number, the current source, its description).
[[noreturn]] void raiseSlotStatus(HRESULT hr, IUnknown* object, REFIID iid);

inline void checkSlot(HRESULT hr, IUnknown* object, REFIID iid) {
  if (FAILED(hr)) raiseSlotStatus(hr, object, iid);
}

// Run the body of a slot: an automation error becomes the thread's error
// information and the status for its number; nothing else escapes either.
template <typename Body>
HRESULT guardedSlot(REFIID iid, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return statusFromCaught(iid);
  }
}

// Lend the caller's [in, out] VARIANT to a Value& for the length of a call:
// the contents move into the Value and back (also when the call fails), so
// that what the callee writes reaches the caller. A by-reference VARIANT is
// read through a copy and left as it is.
class LentVariant {
 public:
  explicit LentVariant(VARIANT* variant);
  ~LentVariant();
  LentVariant(const LentVariant&) = delete;
  LentVariant& operator=(const LentVariant&) = delete;
  Value& value() noexcept { return value_; }

 private:
  VARIANT* variant_;
  bool moved_ = false;
  Value value_;
};

// The common part of a served typed object: reference count, IUnknown,
// ISupportErrorInfo for the typed interface, and IDispatch forwarded to a
// late-bound face (a served ServerObject). `Interface` is the typed
// interface (derived from IDispatch), `Impl` the implementation it owns;
// `Older` are further layouts of the same interface under older IIDs, each
// with a vtable of its own. Each answers for the IID that __uuidof gives it.
template <typename Interface, typename Impl, typename... Older>
class TypedObject : public ComObject<TypedObject<Interface, Impl, Older...>, Interface, Older...,
                                     ISupportErrorInfo> {
 public:
  explicit TypedObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

  // The late-bound face; set once right after construction.
  void setDispatch(Object dispatch) noexcept { dispatch_ = std::move(dispatch); }
  // The object as an automation Object (takes over the creation reference).
  Object attachAsObject() noexcept {
    return Object::attach(static_cast<IDispatch*>(static_cast<Interface*>(this)));
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return inner() ? inner()->GetTypeInfoCount(count) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return inner() ? inner()->GetTypeInfo(index, lcid, info) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return inner() ? inner()->GetIDsOfNames(riid, names, count, lcid, ids) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argError) override {
    return inner() ? inner()->Invoke(id, riid, lcid, flags, params, result, exception, argError)
                   : E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    const bool typed =
        IsEqualIID(riid, __uuidof(Interface)) || (IsEqualIID(riid, __uuidof(Older)) || ...);
    return typed ? S_OK : S_FALSE;
  }

 protected:
  Impl& impl() noexcept { return *impl_; }
  // The IID that errors of the typed slots name.
  static const IID& iid() noexcept { return __uuidof(Interface); }

 private:
  IDispatch* inner() const noexcept { return static_cast<IDispatch*>(dispatch_.handle()); }

  std::unique_ptr<Impl> impl_;  // declared first: the late-bound face goes first
  Object dispatch_;
};

// Make a served typed object with its late-bound face; the result holds
// the one reference.
template <typename Typed, typename Dispatch, typename Impl>
Object serveTyped(std::unique_ptr<Impl> impl) {
  Impl& ref = *impl;
  auto* typed = new Typed(std::move(impl));
  Object object = typed->attachAsObject();
  typed->setDispatch(serve(std::make_unique<Dispatch>(ref)));
  return object;
}

// The typed interface `iid` of an object: a reference owned by the result,
// whose handle is that interface pointer. Raises 13 when it is not offered.
Object queryTyped(const Object& object, REFIID iid);

}  // namespace ostrel::automation::com
