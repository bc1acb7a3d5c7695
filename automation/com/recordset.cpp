// Recordsets on the COM backend: the client classes call ADO's _Recordset,
// Fields and Field interfaces through their vtable slots (as mingw-w64's
// adoint.h declares them); served implementations are COM objects with
// those interfaces whose other members answer E_NOTIMPL.
#include "automation/recordset.h"

#include "automation/com/foundation_interop.h"
#include "automation/com/recordset_stubs.h"
#include "automation/foundation_dispatch.h"

// ADO's interface identifiers (adoint.h declares them; no import library
// defines them), and the older identifiers of the same 32-bit interfaces
// that adoint_backcompat.h declares for targets before Windows 8. ADO
// answers both; so do the served objects here, and the client asks for the
// current one first.
EXTERN_C const IID DECLSPEC_SELECTANY IID__Recordset = {
    0x00001556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_Fields = {
    0x00001564, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_Field = {
    0x00001569, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

namespace {
// Each older IID differs from the current one in its first field alone, 0x00000556 against
// 0x00001556 here. The served classes below pass on the addresses of these constants, so they must
// keep static storage.
constexpr IID kRecordsetBackCompat = {
    0x00000556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
constexpr IID kFieldsBackCompat = {
    0x00000564, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
constexpr IID kFieldBackCompat = {
    0x00000569, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
}  // namespace

namespace ostrel::automation {

// Defaulted out of line, so just one source file linked into a program may define these three
// destructors.
FieldServer::~FieldServer() = default;
FieldsServer::~FieldsServer() = default;
RecordsetServer::~RecordsetServer() = default;

namespace {

using com::guardedSlot;

// The interface under its current IID, else under the older one (the same
// vtable); 13 when neither is offered.
Object queryEither(const Object& object, REFIID current, REFIID older) {
  // The handle is borrowed: `object` keeps its own reference, and the result carries the separate
  // one that QueryInterface added.
  auto* unknown = static_cast<IUnknown*>(object.handle());
  if (!unknown) raise(errc::ObjectNotSet);
  void* typed = nullptr;
  // A success status with a null pointer counts as not offered. adopt takes over the reference
  // from QueryInterface, so no AddRef belongs here.
  if (SUCCEEDED(unknown->QueryInterface(current, &typed)) && typed) return Object::adopt(typed);
  typed = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(older, &typed)) && typed) return Object::adopt(typed);
  raise(errc::TypeMismatch);
}

// Vtable face of a RecordsetServer: four slots forward to impl(), and the rest keep the answer of
// RecordsetStubs. To offer another member, override its slot here with the same signature.
class ComRecordset final : public com::TypedObject<com::RecordsetStubs, RecordsetServer> {
 public:
  explicit ComRecordset(std::unique_ptr<RecordsetServer> recordset)
      : TypedObject(std::move(recordset), {&IID__Recordset, &kRecordsetBackCompat}) {}

  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* value) override {
    // A null out pointer is refused before the implementation is asked, so such a call has no
    // effect on it.
    if (!value) return E_POINTER;
    return guardedSlot(iid(), [&] { *value = impl().eof(); });
  }
  HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    return guardedSlot(iid(), [&] { *value = impl().bof(); });
  }
  HRESULT STDMETHODCALLTYPE MoveNext() override {
    return guardedSlot(iid(), [&] { impl().moveNext(); });
  }
  // The implementation's fields() may hand back any interface pointer of its object, and a void*
  // cast to ADOFields* is valid only for the pointer that QueryInterface gave for that IID. Hence
  // the query, even for an object made by serveFields. detach then passes the reference to the
  // caller. An empty result raises ObjectNotSet, and an object with neither IID raises
  // TypeMismatch; *fields is already null by then.
  HRESULT STDMETHODCALLTYPE get_Fields(ADOFields** fields) override {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    return guardedSlot(iid(), [&] {
      *fields = static_cast<ADOFields*>(
          queryEither(impl().fields(), IID_Fields, kFieldsBackCompat).detach());
    });
  }
};

class ComFields final : public com::TypedObject<com::FieldsStubs, FieldsServer> {
 public:
  explicit ComFields(std::unique_ptr<FieldsServer> fields)
      : TypedObject(std::move(fields), {&IID_Fields, &kFieldsBackCompat}) {}

  HRESULT STDMETHODCALLTYPE get_Count(long* count) override {
    if (!count) return E_POINTER;
    return guardedSlot(iid(), [&] { *count = impl().count(); });
  }
  // `index` is passed by value, but under COM's rules its contents still belong to the caller. The
  // implementation is therefore given a copyVariant result and not the caller's VARIANT itself.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ADOField** field) override {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guardedSlot(iid(), [&] {
      *field = static_cast<ADOField*>(
          queryEither(impl().item(com::copyVariant(index)), IID_Field, kFieldBackCompat).detach());
    });
  }
};

class ComField final : public com::TypedObject<com::FieldStubs, FieldServer> {
 public:
  explicit ComField(std::unique_ptr<FieldServer> field)
      : TypedObject(std::move(field), {&IID_Field, &kFieldBackCompat}) {}

  // The name goes out as a BSTR that the caller frees with SysFreeString. It stays null when
  // name() raises.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    return guardedSlot(iid(), [&] { *name = com::toBstr(impl().name()); });
  }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) override {
    if (!value) return E_POINTER;
    // VariantInit and not VariantClear: an out VARIANT may hold garbage on entry, and clearing it
    // could free a random pointer. It also leaves VT_EMPTY behind when value() raises.
    VariantInit(value);
    return guardedSlot(iid(), [&] { com::moveOut(impl().value(), value); });
  }
};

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

// Ownership of the implementation moves into the served object.
Object serveRecordset(std::unique_ptr<RecordsetServer> implementation) {
  return com::serveTyped<ComRecordset, detail::RecordsetDispatch>(std::move(implementation));
}
Object serveFields(std::unique_ptr<FieldsServer> implementation) {
  return com::serveTyped<ComFields, detail::FieldsDispatch>(std::move(implementation));
}
Object serveField(std::unique_ptr<FieldServer> implementation) {
  return com::serveTyped<ComField, detail::FieldDispatch>(std::move(implementation));
}

// ------------------------------------------------------------------ clients

std::u16string Field::name() const {
  com::Bstr text;
  com::checkSlot(require<ADOField>(interface_).get_Name(text.put()), unknownOf(object_), IID_Field);
  return text.text();
}

Value Field::value() const {
  VARIANT result;
  // The slot may leave the VARIANT untouched, so it needs a defined state before the call.
  VariantInit(&result);
  com::checkSlot(require<ADOField>(interface_).get_Value(&result), unknownOf(object_), IID_Field);
  return com::takeVariant(result);
}

// interface_ has no reference of its own; it lives by the one in object_ and is nulled first so
// that it never dangles. Later calls raise ObjectNotSet through require.
void Field::release() noexcept {
  interface_ = nullptr;
  object_.release();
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
  // The VARIANT is passed as a bitwise copy, and `index` still owns any text in it. `index` has to
  // outlive the call, as the temporaries made in item() do.
  com::checkSlot(require<ADOFields>(interface_).get_Item(*com::variantOf(index), &found),
                 unknownOf(object_), IID_Fields);
  Field field;
  // A slot can report success and still leave the pointer null; that is raised here and not kept
  // for a later call.
  if (!found) raise(errc::ObjectNotSet);
  // get_Item returned one reference, and object_ takes it over; interface_ is the same pointer,
  // typed and borrowed.
  field.object_ = Object::adopt(static_cast<IDispatch*>(found));
  field.interface_ = found;
  return field;
}

void Fields::release() noexcept {
  interface_ = nullptr;
  object_.release();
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
  // Same ownership as in Fields::itemOf: the returned reference goes to object_, and interface_
  // borrows it.
  fields.object_ = Object::adopt(static_cast<IDispatch*>(found));
  fields.interface_ = found;
  return fields;
}

void Recordset::release() noexcept {
  interface_ = nullptr;
  object_.release();
}

}  // namespace ostrel::automation
