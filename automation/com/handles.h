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

  // Take over a reference that the caller owns.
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
  // Give the reference to the caller.
  T* detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For an [out] parameter: drops what is held and gives the slot to fill.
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

 private:
  T* p_ = nullptr;
};

// An owned BSTR (null is the empty text).
class Bstr {
 public:
  Bstr() noexcept = default;
  // A copy of the text (embedded NULs kept); raises 7 when out of memory.
  explicit Bstr(std::u16string_view text) {
    b_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
    if (!b_) raise(errc::OutOfMemory);
  }
  Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(b_, other.b_);
    return *this;
  }
  ~Bstr() { SysFreeString(b_); }

  static Bstr attach(BSTR b) noexcept {
    Bstr out;
    out.b_ = b;
    return out;
  }
  BSTR detach() noexcept { return std::exchange(b_, nullptr); }
  BSTR* put() noexcept {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  BSTR get() const noexcept { return b_; }
  std::u16string text() const {
    return b_ ? std::u16string(reinterpret_cast<const char16_t*>(b_), SysStringLen(b_))
              : std::u16string();
  }

 private:
  BSTR b_ = nullptr;
};

// An owned VARIANT, cleared when it goes.
class Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }

  VARIANT* get() noexcept { return &v_; }
  const VARIANT* get() const noexcept { return &v_; }
  VARIANT* put() noexcept {
    VariantClear(&v_);
    return &v_;
  }
  // Move the contents into an [out] VARIANT that holds nothing.
  void detach(VARIANT* out) noexcept {
    *out = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

// An open registry key, closed when it goes.
class RegKey {
 public:
  RegKey() noexcept = default;
  RegKey(RegKey&& other) noexcept : k_(std::exchange(other.k_, nullptr)) {}
  RegKey& operator=(RegKey&& other) noexcept {
    std::swap(k_, other.k_);
    return *this;
  }
  ~RegKey() { reset(); }

  void reset() noexcept {
    if (HKEY k = std::exchange(k_, nullptr)) RegCloseKey(k);
  }
  HKEY* put() noexcept {
    reset();
    return &k_;
  }
  HKEY get() const noexcept { return k_; }
  explicit operator bool() const noexcept { return k_ != nullptr; }

 private:
  HKEY k_ = nullptr;
};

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
