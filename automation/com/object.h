// COM objects of the backend and of the Windows boundaries: reference
// counting and QueryInterface written once (ComObject), and the one class
// object (ClassFactory) that makes instances through a function.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
// clang-format on

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

#include "automation/com/boundary.h"
#include "automation/com/handles.h"
#include "automation/server.h"
#include "automation/value.h"

namespace ostrel::automation::com {

// The base of a COM object that implements `Interfaces` (each with its IID
// declared for __uuidof). It answers IUnknown with the first interface,
// IDispatch with the first one derived from it, and each interface by its
// IID; a derived class that answers for more IIDs hides interfaceFor and
// falls back to ownInterface. An object starts with one reference, which its
// creator owns.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() noexcept = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = static_cast<Derived*>(this)->interfaceFor(riid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  void* interfaceFor(REFIID riid) noexcept { return ownInterface(riid); }

 protected:
  virtual ~ComObject() = default;

  void* ownInterface(REFIID riid) noexcept {
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    if (IsEqualIID(riid, __uuidof(IUnknown))) return static_cast<First*>(this);
    void* found = nullptr;
    ((found = found                                    ? found
              : IsEqualIID(riid, __uuidof(Interfaces)) ? static_cast<Interfaces*>(this)
                                                       : nullptr),
     ...);
    if (!found && IsEqualIID(riid, __uuidof(IDispatch))) {
      (
          [&] {
            if constexpr (std::is_base_of_v<IDispatch, Interfaces>) {
              if (!found) found = static_cast<IDispatch*>(static_cast<Interfaces*>(this));
            }
          }(),
          ...);
    }
    return found;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// A new COM object of type T; the result owns its one reference.
template <class T, class... Args>
ComPtr<T> makeObject(Args&&... args) {
  return ComPtr<T>::attach(new T(std::forward<Args>(args)...));
}

// The class object of one class: CreateInstance makes an instance with
// `make` (a function returning an automation::Object or a ComPtr) and hands
// out the asked interface; an error it raises becomes the status with the
// thread's error information. LockServer counts in `locks` when given.
template <class Make>
class ClassFactory final : public ComObject<ClassFactory<Make>, IClassFactory> {
 public:
  explicit ClassFactory(Make make, LockCount* locks = nullptr)
      : make_(std::move(make)), locks_(locks) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      return offer(make_(), riid, out);
    } catch (...) {
      return statusFromCaught();
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (locks_) locks_->lock(lock != FALSE);
    return S_OK;
  }

 private:
  static HRESULT offer(const Object& made, REFIID riid, void** out) noexcept {
    auto* unknown = static_cast<IUnknown*>(made.handle());
    return unknown ? unknown->QueryInterface(riid, out) : E_NOINTERFACE;
  }
  template <class T>
  static HRESULT offer(const ComPtr<T>& made, REFIID riid, void** out) noexcept {
    return made.copyTo(riid, out);
  }

  Make make_;
  LockCount* locks_;
};

template <class Make>
ComPtr<IClassFactory> makeClassFactory(Make make, LockCount* locks = nullptr) {
  return ComPtr<IClassFactory>::attach(new ClassFactory<Make>(std::move(make), locks));
}

}  // namespace ostrel::automation::com
