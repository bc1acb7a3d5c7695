// Automation values and object references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ostrel::automation {

// The types an automation value can hold. `Other` is anything else a host
// may hand back (an array, a currency, ...); the platform's conversions still
// apply to it.
enum class VarType : std::uint8_t { Empty, Null, I2, I4, R8, Date, Text, Bool, Object, Other };

class Object;

// An owning automation value. A copy holds the same value: objects get their
// own reference, text is copied (the portable backend shares the characters
// of a text among its copies, which never change).
class Value {
 public:
  Value() noexcept;  // Empty
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value null();
  static Value i2(std::int16_t v);
  static Value i4(std::int32_t v);
  static Value r8(double v);
  static Value date(double v);  // days since 1899-12-30
  static Value text(std::u16string_view v);
  static Value boolean(bool v);          // 16-bit Boolean: True -1, False 0
  static Value object(const Object& v);  // Nothing allowed

  VarType type() const noexcept;
  bool isEmpty() const noexcept { return type() == VarType::Empty; }
  bool isNull() const noexcept { return type() == VarType::Null; }
  bool isObject() const noexcept { return type() == VarType::Object; }

  // Exact-type accessors: raise 13 (type mismatch) when the type differs.
  std::int16_t asI2() const;
  std::int32_t asI4() const;
  double asR8() const;
  double asDate() const;
  bool asBool() const;
  std::u16string asText() const;
  // The characters of a Text value without copying them: valid while this
  // value lives and is not assigned to. Raises 13 for any other type.
  std::u16string_view textView() const;
  Object asObject() const;

  // Backend storage: a VARIANT on the COM backend, the portable backend's
  // own representation otherwise.
  void* storage() noexcept { return raw_; }
  const void* storage() const noexcept { return raw_; }

 private:
  alignas(8) std::byte raw_[24];
};

// One argument of a late-bound call: by value, or by reference to a caller's
// variable that the callee may write back to.
class Arg {
 public:
  static Arg byVal(const Value& v) noexcept { return Arg(&v, nullptr); }
  static Arg byRef(Value& v) noexcept { return Arg(&v, &v); }
  const Value& value() const noexcept { return *in_; }
  Value* ref() const noexcept { return ref_; }
  bool isByRef() const noexcept { return ref_ != nullptr; }

 private:
  Arg(const Value* in, Value* ref) noexcept : in_(in), ref_(ref) {}
  const Value* in_;
  Value* ref_;
};

// A counted reference to an automation object, or Nothing.
class Object {
 public:
  Object() noexcept = default;  // Nothing
  Object(const Object& other) noexcept;
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other) noexcept;
  Object& operator=(Object&& other) noexcept;
  ~Object();

  explicit operator bool() const noexcept { return handle_ != nullptr; }
  // Drop this reference now; the object becomes Nothing.
  void reset() noexcept;
  // Give this reference to the caller, who releases it; the object becomes
  // Nothing.
  void* detach() noexcept {
    void* handle = handle_;
    handle_ = nullptr;
    return handle;
  }

  // Late-bound access by member name. Errors: 438 when the object lacks the
  // member, 91 when this is Nothing; what the object itself raises passes
  // through unchanged.
  Value get(std::u16string_view member, std::initializer_list<Arg> args = {}) const;
  void put(std::u16string_view member, const Value& value) const;  // plain put
  Value call(std::u16string_view member, std::initializer_list<Arg> args = {}) const;
  Value call(std::u16string_view member, std::span<const Arg> args) const;

  // Backend handle: an IDispatch*/IUnknown* on the COM backend.
  void* handle() const noexcept { return handle_; }
  // Take over one reference that the caller owns.
  static Object attach(void* handle) noexcept;
  // Add a reference of our own.
  static Object share(void* handle) noexcept;

 private:
  void* handle_ = nullptr;
};

// Create an instance by ProgID on the local machine. Raises 429 with the
// current source when the class cannot be created.
Object create(std::u16string_view progId);

}  // namespace ostrel::automation
