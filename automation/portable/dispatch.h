// Internals of the portable backend: the dispatch interface behind every
// Object handle and the layout of a Value's storage. Only the backend's own
// sources include this header.
#pragma once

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

// A Value's storage: a tag and one payload. Text lives on the heap and is
// owned by the value; an object payload holds one reference (null: Nothing).
struct Rep {
  VarType type;
  union {
    std::int16_t i2;
    std::int32_t i4;
    double r8;  // also the date
    bool boolean;
    std::u16string* text;
    Dispatch* object;
  };
};

}  // namespace ostrel::automation::portable
