// Recordsets on the COM backend, client side: the client classes call ADO's
// _Recordset, Fields and Field interfaces through their vtable slots (as
// mingw-w64's adoint.h declares them). Served recordsets are in
// recordset_server.cpp, a file of its own so that a binary that serves none
// (Ostrel.dll) does not link them.
#include "automation/recordset.h"

#include "automation/com/foundation_interop.h"
#include "automation/com/recordset_stubs.h"

// ADO's interface identifiers (adoint.h declares them; no import library
// defines them). The older identifiers of the same interfaces, whose slots
// on 64-bit Windows are laid out otherwise, are those of recordset_stubs.h;
// ADO answers both, and so do the served recordsets, each with the vtable
// of the identifier asked for.
EXTERN_C const IID DECLSPEC_SELECTANY IID__Recordset = {
    0x00001556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_Fields = {
    0x00001564, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_Field = {
    0x00001569, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

namespace ostrel::automation {

namespace {

namespace older = com::ado_backcompat;

// The client asks for the current interface first, then for the older one:
// the slots it calls (EOF, BOF, MoveNext, Fields, Count, Item, Name, Value)
// are the same in both layouts.
const IID& kRecordsetBackCompat = __uuidof(older::RecordsetStubs);

Object queryEither(const Object& object, REFIID current, REFIID previous) {
  auto* unknown = static_cast<IUnknown*>(object.handle());
  if (!unknown) raise(errc::ObjectNotSet);
  void* typed = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(current, &typed)) && typed) return Object::attach(typed);
  typed = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(previous, &typed)) && typed) return Object::attach(typed);
  raise(errc::TypeMismatch);
}

// The cast checks nothing, so `typed` must have been obtained as exactly this interface. Null
// means a client that was never filled or was released, and the raise then comes before any slot
// is called.
template <typename Interface>
Interface& require(void* typed) {
  if (!typed) raise(errc::ObjectNotSet);
  return *static_cast<Interface*>(typed);
}

// Borrowed pointer without a reference of its own, good for as long as `object` holds it.
IUnknown* unknownOf(const Object& object) noexcept {
  return static_cast<IUnknown*>(object.handle());
}

}  // namespace

// ------------------------------------------------------------------ clients

std::u16string Field::name() const {
  com::Bstr text;
  com::checkSlot(require<ADOField>(interface_).get_Name(text.put()), unknownOf(object_), IID_Field);
  return text.text();
}

Value Field::value() const {
  com::Variant result;
  com::checkSlot(require<ADOField>(interface_).get_Value(result.put()), unknownOf(object_),
                 IID_Field);
  return com::takeVariant(result);
}

void Field::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

std::int32_t Fields::count() const {
  long n = 0;
  com::checkSlot(require<ADOFields>(interface_).get_Count(&n), unknownOf(object_), IID_Fields);
  // long has 32 bits on Windows in 64-bit programs too, so the cast loses nothing.
  return static_cast<std::int32_t>(n);
}

// The type of the VARIANT decides the lookup: text asks by name, a 32-bit integer by position.
// ADO's own collection counts from 0, so its last field is at count() - 1.
Field Fields::item(std::u16string_view name) const { return itemOf(Value::text(name)); }
Field Fields::item(std::int32_t position) const { return itemOf(Value::i4(position)); }

Field Fields::itemOf(const Value& index) const {
  ADOField* found = nullptr;
  com::checkSlot(require<ADOFields>(interface_).get_Item(*com::variantOf(index), &found),
                 unknownOf(object_), IID_Fields);
  Field field;
  if (!found) raise(errc::ObjectNotSet);
  field.object_ = Object::attach(static_cast<IDispatch*>(found));
  field.interface_ = found;
  return field;
}

void Fields::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

// A value that is no object raises TypeMismatch. An empty object reference is accepted and gives
// an unset Recordset, whose calls raise ObjectNotSet when they are made.
Recordset Recordset::from(const Value& value) {
  if (!value.isObject()) raise(errc::TypeMismatch);
  const Object object = value.asObject();
  Recordset recordset;
  if (!object) return recordset;
  recordset.object_ = queryEither(object, IID__Recordset, kRecordsetBackCompat);
  // The handle is the pointer that queryEither obtained for the recordset interface, not the one
  // inside `value`, which is why require may cast it to _ADORecordset.
  recordset.interface_ = recordset.object_.handle();
  return recordset;
}

bool Recordset::eof() const {
  VARIANT_BOOL flag = 0;
  com::checkSlot(require<_ADORecordset>(interface_).get_EOF(&flag), unknownOf(object_),
                 IID__Recordset);
  // VARIANT_TRUE is -1, so the flag is compared with 0 and never with 1.
  return flag != 0;
}

// ADO reports both bof and eof as true for a recordset without rows.
bool Recordset::bof() const {
  VARIANT_BOOL flag = 0;
  com::checkSlot(require<_ADORecordset>(interface_).get_BOF(&flag), unknownOf(object_),
                 IID__Recordset);
  return flag != 0;
}

// const because only the COM object's cursor moves, not this client. Other clients of the same
// object see the new position too.
void Recordset::moveNext() const {
  com::checkSlot(require<_ADORecordset>(interface_).MoveNext(), unknownOf(object_), IID__Recordset);
}

Fields Recordset::fields() const {
  ADOFields* found = nullptr;
  com::checkSlot(require<_ADORecordset>(interface_).get_Fields(&found), unknownOf(object_),
                 IID__Recordset);
  Fields fields;
  if (!found) raise(errc::ObjectNotSet);
  fields.object_ = Object::attach(static_cast<IDispatch*>(found));
  fields.interface_ = found;
  return fields;
}

void Recordset::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

}  // namespace ostrel::automation
