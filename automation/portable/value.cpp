// Values and object references of the portable backend.
#include "automation/value.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "automation/portable/dispatch.h"

namespace ostrel::automation {

using portable::Dispatch;
using portable::Rep;

static_assert(sizeof(Rep) <= 24 && alignof(Rep) <= 8, "Rep must fit a Value's storage");
static_assert(std::is_trivially_copyable_v<Rep> && std::is_trivially_destructible_v<Rep>);

namespace {

Rep& rep(Value& v) noexcept { return *std::launder(reinterpret_cast<Rep*>(v.storage())); }
const Rep& rep(const Value& v) noexcept {
  return *std::launder(reinterpret_cast<const Rep*>(v.storage()));
}

// Free what a representation owns; it is Empty afterwards.
void clear(Rep& r) noexcept {
  if (r.type == VarType::Text) {
    r.text->release();
  } else if (r.type == VarType::Object && r.object) {
    r.object->release();
  }
  r.type = VarType::Empty;
}

Dispatch* dispatchOf(void* handle) noexcept { return static_cast<Dispatch*>(handle); }

}  // namespace

namespace portable {

static_assert(alignof(SharedText) >= alignof(char16_t));

SharedText* SharedText::make(std::u16string_view text) {
  void* memory = ::operator new(sizeof(SharedText) + text.size() * sizeof(char16_t));
  auto* shared = new (memory) SharedText(text.size());
  if (!text.empty()) std::memcpy(shared->chars(), text.data(), text.size() * sizeof(char16_t));
  return shared;
}

void SharedText::release() noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~SharedText();
    ::operator delete(this);
  }
}

}  // namespace portable

Value::Value() noexcept {
  Rep* r = new (raw_) Rep;
  r->type = VarType::Empty;
  r->r8 = 0;
}

Value::Value(const Value& other) : Value() {
  const Rep& src = rep(other);
  Rep& dst = rep(*this);
  dst = src;
  if (src.type == VarType::Text) {
    src.text->addRef();
  } else if (src.type == VarType::Object && src.object) {
    src.object->addRef();
  }
}

Value::Value(Value&& other) noexcept : Value() {
  rep(*this) = rep(other);
  rep(other).type = VarType::Empty;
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
    // Take the old payload out first: releasing an object may run code that
    // reads this value.
    Rep old = rep(*this);
    rep(*this) = rep(other);
    rep(other).type = VarType::Empty;
    clear(old);
  }
  return *this;
}

Value::~Value() { clear(rep(*this)); }

Value Value::null() {
  Value v;
  rep(v).type = VarType::Null;
  return v;
}

Value Value::i2(std::int16_t x) {
  Value v;
  rep(v).i2 = x;
  rep(v).type = VarType::I2;
  return v;
}

Value Value::i4(std::int32_t x) {
  Value v;
  rep(v).i4 = x;
  rep(v).type = VarType::I4;
  return v;
}

Value Value::r8(double x) {
  Value v;
  rep(v).r8 = x;
  rep(v).type = VarType::R8;
  return v;
}

Value Value::date(double x) {
  Value v;
  rep(v).r8 = x;
  rep(v).type = VarType::Date;
  return v;
}

Value Value::text(std::u16string_view x) {
  Value v;
  rep(v).text = portable::SharedText::make(x);
  rep(v).type = VarType::Text;
  return v;
}

Value Value::boolean(bool x) {
  Value v;
  rep(v).boolean = x;
  rep(v).type = VarType::Bool;
  return v;
}

Value Value::object(const Object& x) {
  Value v;
  Dispatch* d = dispatchOf(x.handle());
  if (d) d->addRef();
  rep(v).object = d;
  rep(v).type = VarType::Object;
  return v;
}

VarType Value::type() const noexcept { return rep(*this).type; }

std::int16_t Value::asI2() const {
  if (type() != VarType::I2) raise(errc::TypeMismatch);
  return rep(*this).i2;
}

std::int32_t Value::asI4() const {
  if (type() != VarType::I4) raise(errc::TypeMismatch);
  return rep(*this).i4;
}

double Value::asR8() const {
  if (type() != VarType::R8) raise(errc::TypeMismatch);
  return rep(*this).r8;
}

double Value::asDate() const {
  if (type() != VarType::Date) raise(errc::TypeMismatch);
  return rep(*this).r8;
}

bool Value::asBool() const {
  if (type() != VarType::Bool) raise(errc::TypeMismatch);
  return rep(*this).boolean;
}

std::u16string Value::asText() const { return std::u16string(textView()); }

std::u16string_view Value::textView() const {
  if (type() != VarType::Text) raise(errc::TypeMismatch);
  return rep(*this).text->view();
}

Object Value::asObject() const {
  if (type() != VarType::Object) raise(errc::TypeMismatch);
  return Object::share(rep(*this).object);
}

// ---------------------------------------------------------------------------
// Object

Object::Object(const Object& other) noexcept : handle_(other.handle_) {
  if (handle_) dispatchOf(handle_)->addRef();
}

Object::Object(Object&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Object& Object::operator=(const Object& other) noexcept {
  if (this != &other) {
    Object copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    void* old = std::exchange(handle_, std::exchange(other.handle_, nullptr));
    if (old) dispatchOf(old)->release();
  }
  return *this;
}

Object::~Object() { reset(); }

void Object::reset() noexcept {
  if (void* old = std::exchange(handle_, nullptr)) dispatchOf(old)->release();
}

Object Object::attach(void* handle) noexcept {
  Object o;
  o.handle_ = handle;
  return o;
}

Object Object::share(void* handle) noexcept {
  if (handle) dispatchOf(handle)->addRef();
  return attach(handle);
}

namespace {

// One late-bound invocation. A by-value argument reaches the callee as a
// copy of its own. A by-reference argument is the caller's variable itself:
// its value moves into the callee's Param for the call and back afterwards,
// also when the callee fails, so that no second reference exists meanwhile
// and a reference that the callee drops or overwrites goes at that moment.
Value invokeMember(void* handle, std::u16string_view member, unsigned kind,
                   std::span<const Arg> args) {
  if (!handle) raise(errc::ObjectNotSet);
  // Our own reference for the duration of the call: the callee may drop the
  // last one that the caller's variables hold.
  const Object keep = Object::share(handle);
  Dispatch* d = dispatchOf(handle);
  if (!d->hasMember(member)) raise(errc::NoSuchMember);

  std::vector<Param> params;
  params.reserve(args.size());
  for (const Arg& a : args) params.push_back(Param{a.isByRef() ? Value() : a.value(), a.isByRef()});

  struct Binding {
    std::span<const Arg> args;
    std::vector<Param>& params;
    Binding(std::span<const Arg> a, std::vector<Param>& p) : args(a), params(p) {
      // A variable passed twice: the later argument sees a copy, made
      // before anything moves (a failed copy then leaves every variable as
      // it was).
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isByRef() && firstOf(i) != i) params[i].value = *args[i].ref();
      }
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isByRef() && firstOf(i) == i) params[i].value = std::move(*args[i].ref());
      }
    }
    ~Binding() {
      // Last to first, so that a variable passed twice keeps what its first
      // argument holds.
      for (std::size_t i = args.size(); i-- > 0;) {
        if (args[i].isByRef()) *args[i].ref() = std::move(params[i].value);
      }
    }
    std::size_t firstOf(std::size_t i) const noexcept {
      for (std::size_t j = 0; j < i; ++j) {
        if (args[j].ref() == args[i].ref()) return j;
      }
      return i;
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
  } binding{args, params};

  try {
    return d->invoke(member, kind, params);
  } catch (const std::bad_alloc&) {
    raise(errc::OutOfMemory);
  }
}

}  // namespace

Value Object::get(std::u16string_view member, std::initializer_list<Arg> args) const {
  return invokeMember(handle_, member, InvokeKind::Get,
                      std::span<const Arg>(args.begin(), args.size()));
}

void Object::put(std::u16string_view member, const Value& value) const {
  const Arg arg = Arg::byVal(value);
  invokeMember(handle_, member, InvokeKind::Put, std::span<const Arg>(&arg, 1));
}

Value Object::call(std::u16string_view member, std::initializer_list<Arg> args) const {
  return call(member, std::span<const Arg>(args.begin(), args.size()));
}

Value Object::call(std::u16string_view member, std::span<const Arg> args) const {
  return invokeMember(handle_, member, InvokeKind::Method | InvokeKind::Get, args);
}

}  // namespace ostrel::automation
