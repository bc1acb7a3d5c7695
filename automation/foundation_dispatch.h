// The late-bound face of served foundation classes and recordsets: server
// objects that answer the members by name and call the typed implementation.
// Both backends' serveValueMap()/serveRecordset()/... use them (the portable
// backend as the served object itself, the COM backend behind the IDispatch
// part of its typed COM objects). Not for clients.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "automation/error.h"
#include "automation/foundation.h"
#include "automation/recordset.h"
#include "automation/server.h"
#include "automation/text.h"

namespace ostrel::automation::detail {

// Turns a member name, a call kind and a span of arguments into one call on a typed server
// interface. Each adapter's invoke refuses property assignment first, checks the argument count
// before it reads an argument, and raises NoSuchMember when no name matches. The helpers convert
// arguments strictly and raise rather than coerce. The adapters hold plain references, so whoever
// builds one must keep the implementation alive for as long as the adapter is used.
inline void requireArgs(std::span<Param> args, std::size_t count) {
  if (args.size() != count) raise(errc::WrongArgumentCount);
}

// The kind is tested as a set of bits, so a single Put or PutRef bit refuses the call whatever the
// member name is. An assignment to Item therefore raises NoSuchMember.
inline void requireNoPut(unsigned kind) {
  if (kind & (Put | PutRef)) raise(errc::NoSuchMember);
}

// A position or count argument: a 16- or 32-bit integer, or a double with
// no fraction within the 32-bit range.
inline std::int32_t int32Arg(const Value& v) {
  switch (v.type()) {
    case VarType::I2:
      return v.asI2();
    case VarType::I4:
      return v.asI4();
    case VarType::R8: {
      const double d = v.asR8();
      // The range test comes first because casting an out-of-range double to an integer is
      // undefined; NaN fails it too. So 3.0 gives 3, while 2.5 and 2147483648.0 both end in
      // Overflow.
      if (d >= -2147483648.0 && d <= 2147483647.0 && static_cast<std::int32_t>(d) == d)
        return static_cast<std::int32_t>(d);
      raise(errc::Overflow);
    }
    default:
      raise(errc::TypeMismatch);
  }
}

// Converts nothing: an I4 of 5 passed as a key raises TypeMismatch instead of becoming the text
// "5".
inline std::u16string textArg(const Value& v) {
  if (v.type() != VarType::Text) raise(errc::TypeMismatch);
  return v.asText();
}

// The empty name is the default member and acts as Item. hasMember and invoke keep separate lists
// of names, so a new member has to be added to both.
class ValueMapDispatch : public ServerObject {
 public:
  explicit ValueMapDispatch(ValueMapServer& map) noexcept : map_(map) {}
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"StoreValue", u"StoreObject", u"Item", u"", u"Count", u"Key"});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    requireNoPut(kind);
    if (sameName(name, u"StoreValue") || sameName(name, u"StoreObject")) {
      requireArgs(args, 2);
      // The key is converted before the call, so a key that is not text stores nothing. The value
      // is passed as a modifiable reference to the argument slot, so whatever the implementation
      // writes there ends up in args[1].
      if (sameName(name, u"StoreValue"))
        map_.storeValue(textArg(args[0].value), args[1].value);
      else
        map_.storeObject(textArg(args[0].value), args[1].value);
      return {};
    }
    if (sameName(name, u"Item") || name.empty()) {
      requireArgs(args, 1);
      return map_.item(textArg(args[0].value));
    }
    if (sameName(name, u"Count")) {
      requireArgs(args, 0);
      return Value::i4(map_.count());
    }
    if (sameName(name, u"Key")) {
      requireArgs(args, 1);
      return Value::text(map_.key(int32Arg(args[0].value)));
    }
    raise(errc::NoSuchMember);
  }

 private:
  ValueMapServer& map_;
};

class ValueListDispatch : public ServerObject {
 public:
  explicit ValueListDispatch(ValueListServer& list) noexcept : list_(list) {}
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"Add", u"Item", u"", u"Count"});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    requireNoPut(kind);
    if (sameName(name, u"Add")) {
      requireArgs(args, 2);
      // The list takes its index by reference, so it works on this local. Converting first means a
      // bad index raises before the list is touched.
      std::int32_t index = int32Arg(args[1].value);
      list_.add(args[0].value, index);
      // Only a by-reference argument gets the index back, and it comes back as an I4 even if it
      // went in as an I2 or R8. When add raises, this line is not reached and the argument keeps
      // its old value.
      if (args[1].byRef) args[1].value = Value::i4(index);
      return {};
    }
    if (sameName(name, u"Item") || name.empty()) {
      requireArgs(args, 1);
      return list_.item(int32Arg(args[0].value));
    }
    if (sameName(name, u"Count")) {
      requireArgs(args, 0);
      return Value::i4(list_.count());
    }
    raise(errc::NoSuchMember);
  }

 private:
  ValueListServer& list_;
};

// Has no default member, unlike the other adapters here: the empty name raises NoSuchMember.
class RecordsetDispatch : public ServerObject {
 public:
  explicit RecordsetDispatch(RecordsetServer& recordset) noexcept : recordset_(recordset) {}
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"EOF", u"BOF", u"MoveNext", u"Fields"});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    requireNoPut(kind);
    // No member takes arguments, so the count is checked ahead of the name. An unknown name with
    // one argument thus raises WrongArgumentCount, not NoSuchMember.
    requireArgs(args, 0);
    // The typed interface answers with a 16-bit integer; any nonzero value, -1 as well as 1,
    // counts as true.
    if (sameName(name, u"EOF")) return Value::boolean(recordset_.eof() != 0);
    if (sameName(name, u"BOF")) return Value::boolean(recordset_.bof() != 0);
    if (sameName(name, u"MoveNext")) {
      recordset_.moveNext();
      return {};
    }
    if (sameName(name, u"Fields")) return Value::object(recordset_.fields());
    raise(errc::NoSuchMember);
  }

 private:
  RecordsetServer& recordset_;
};

class FieldsDispatch : public ServerObject {
 public:
  explicit FieldsDispatch(FieldsServer& fields) noexcept : fields_(fields) {}
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"Count", u"Item", u""});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    requireNoPut(kind);
    if (sameName(name, u"Count")) {
      requireArgs(args, 0);
      return Value::i4(fields_.count());
    }
    if (sameName(name, u"Item") || name.empty()) {
      requireArgs(args, 1);
      // The index is passed on as it came, without int32Arg or textArg, because it may be a name
      // or a position. The implementation decides which types it accepts.
      return Value::object(fields_.item(args[0].value));
    }
    raise(errc::NoSuchMember);
  }

 private:
  FieldsServer& fields_;
};

class FieldDispatch : public ServerObject {
 public:
  explicit FieldDispatch(FieldServer& field) noexcept : field_(field) {}
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"Name", u"Value", u""});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    requireNoPut(kind);
    requireArgs(args, 0);
    if (sameName(name, u"Name")) return Value::text(field_.name());
    if (sameName(name, u"Value") || name.empty()) return field_.value();
    raise(errc::NoSuchMember);
  }

 private:
  FieldServer& field_;
};

}  // namespace ostrel::automation::detail
