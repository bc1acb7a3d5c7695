// Scoped handles of the COM backend: a counted interface pointer, an owned
// BSTR, VARIANT and registry key, a held lock, and the error state that an
// IErrorInfo describes. Every host object the backend holds sits in one of these, so
// that every path out of a function releases what it took.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>
// clang-format on

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "automation/error.h"

namespace ostrel::automation::com {

// The owned handles: one vocabulary for all of them, and for
// automation::Object too.
//   attach(h)  take over what the caller owns (static: a new owner)
//   detach()   give it to the caller, who then owns it; this holds nothing
//   reset()    let it go now; this holds nothing
//   put()      for an [out] parameter: let go of what is held, give the slot
//   get()      use it without taking it; `if (handle)`: whether it holds one
// Moves hand over what is held; only ComPtr copies (adding a reference).

// One counted reference to an interface. Copies add a reference; the
// destructor releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  ComPtr(const ComPtr& other) noexcept : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  static ComPtr attach(T* p) noexcept {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // Add a reference of our own.
  static ComPtr share(T* p) noexcept {
    if (p) p->AddRef();
    return attach(p);
  }
  T* detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Another interface of the same object; empty when it is not offered.
  template <class U>
  ComPtr<U> query(REFIID iid) const noexcept {
    ComPtr<U> out;
    if (p_ && FAILED(p_->QueryInterface(iid, out.putVoid()))) out.reset();
    return out;
  }
  // Hand out a reference of its own through an [out] parameter.
  HRESULT copyTo(REFIID iid, void** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    return p_ ? p_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  // The same, of this interface.
  HRESULT copyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    if (p_) p_->AddRef();
    *out = p_;
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

// One owned handle that `Traits::close` lets go of; not copyable.
template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() noexcept = default;
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.detach()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  ~UniqueHandle() { reset(); }

  static UniqueHandle attach(Handle h) noexcept {
    UniqueHandle out;
    out.h_ = h;
    return out;
  }
  Handle detach() noexcept { return std::exchange(h_, nullptr); }
  void reset() noexcept {
    if (Handle h = std::exchange(h_, nullptr)) Traits::close(h);
  }
  Handle* put() noexcept {
    reset();
    return &h_;
  }
  Handle get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }

 private:
  Handle h_ = nullptr;
};

struct BstrTraits {
  using Handle = BSTR;
  static void close(BSTR b) noexcept { SysFreeString(b); }
};
struct RegKeyTraits {
  using Handle = HKEY;
  static void close(HKEY k) noexcept { RegCloseKey(k); }
};

// An owned BSTR (null is the empty text).
class Bstr : public UniqueHandle<BstrTraits> {
 public:
  Bstr() noexcept = default;
  Bstr(UniqueHandle<BstrTraits>&& owned) noexcept : UniqueHandle(std::move(owned)) {}
  // A copy of the text (embedded NULs kept), never null. Raises 7 when out
  // of memory.
  explicit Bstr(std::u16string_view text) : Bstr(tryCopy(text)) {
    if (!get()) raise(errc::OutOfMemory);
  }
  // The same, null when out of memory: the one place where the backend
  // makes a BSTR.
  static Bstr tryCopy(std::u16string_view text) noexcept {
    return attach(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                    static_cast<UINT>(text.size())));
  }
  static Bstr attach(BSTR b) noexcept { return Bstr(UniqueHandle::attach(b)); }

  std::u16string text() const {
    return get() ? std::u16string(reinterpret_cast<const char16_t*>(get()), SysStringLen(get()))
                 : std::u16string();
  }
};

// An open registry key, closed when it goes.
using RegKey = UniqueHandle<RegKeyTraits>;

// An owned VARIANT, cleared when it goes (Empty is "holds nothing").
class Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  Variant(Variant&& other) noexcept : Variant() { other.detach(&v_); }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      reset();
      other.detach(&v_);
    }
    return *this;
  }
  ~Variant() { reset(); }

  // Take over the contents of `v`, which is left Empty.
  static Variant attach(VARIANT& v) noexcept {
    Variant out;
    out.v_ = v;
    VariantInit(&v);
    return out;
  }
  // Move the contents into an [out] VARIANT that holds nothing.
  void detach(VARIANT* out) noexcept {
    *out = v_;
    VariantInit(&v_);
  }
  void reset() noexcept { VariantClear(&v_); }
  VARIANT* put() noexcept {
    reset();
    return &v_;
  }
  VARIANT* get() noexcept { return &v_; }
  const VARIANT* get() const noexcept { return &v_; }
  explicit operator bool() const noexcept { return v_.vt != VT_EMPTY; }

 private:
  VARIANT v_;
};

// Let go of the texts of an EXCEPINFO and zero it; null: nothing to do.
inline void clearExcepInfo(EXCEPINFO* info) noexcept {
  if (!info) return;
  Bstr::attach(info->bstrSource);
  Bstr::attach(info->bstrDescription);
  Bstr::attach(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

// The platform's slim lock, held exclusively for a scope (SrwLock::Held).
// It starts unlocked with no constructor code, so a lock of static storage
// is ready before anything runs.
class SrwLock {
 public:
  constexpr SrwLock() noexcept = default;
  SrwLock(const SrwLock&) = delete;
  SrwLock& operator=(const SrwLock&) = delete;

  class Held {
   public:
    explicit Held(SrwLock& lock) noexcept : lock_(lock) { AcquireSRWLockExclusive(&lock_.lock_); }
    ~Held() { ReleaseSRWLockExclusive(&lock_.lock_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    SrwLock& lock_;
  };

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// The error state that an IErrorInfo describes, under `number`.
ErrorState errorStateFrom(IErrorInfo* info, std::int32_t number);

}  // namespace ostrel::automation::com
