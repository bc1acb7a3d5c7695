// Internals of the portable backend: the dispatch interface behind every
// Object handle and the layout of a Value's storage. Only the backend's own
// sources include this header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "automation/server.h"
#include "automation/value.h"

namespace ostrel::automation::portable {

// What an Object's handle points to: a counted, late-bound object.
class Dispatch {
 public:
  virtual void addRef() noexcept = 0;
  virtual void release() noexcept = 0;
  virtual bool hasMember(std::u16string_view name) const = 0;
  virtual Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) = 0;
  // The C++ object behind a served object (null for any other kind).
  virtual ServerObject* serverObject() noexcept = 0;

 protected:
  ~Dispatch() = default;
};

// A text payload: its characters on the heap, shared by the copies of a value
// (a text never changes once made, so a copy is a counted reference; the
// count is atomic, as values move between threads).
class SharedText {
 public:
  static SharedText* make(std::u16string_view text);
  void addRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept;
  std::u16string_view view() const noexcept { return {chars(), size_}; }

 private:
  explicit SharedText(std::size_t size) noexcept : size_(size) {}
  char16_t* chars() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* chars() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }

  std::atomic<std::size_t> refs_{1};
  std::size_t size_;
};

// A Value's storage: a tag and one payload. A text payload holds one
// reference to its shared characters; an object payload holds one reference
// (null: Nothing).
struct Rep {
  VarType type;
  union {
    std::int16_t i2;
    std::int32_t i4;
    double r8;  // also the date
    bool boolean;
    SharedText* text;
    Dispatch* object;
  };
};

}  // namespace ostrel::automation::portable
