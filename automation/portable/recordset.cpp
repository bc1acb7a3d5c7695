// Recordsets on the portable backend: served implementations that are at
// the same time their typed interface, found by Recordset, Fields and Field
// through served() + dynamic_cast.
#include "automation/foundation_dispatch.h"
#include "automation/portable/recordset_iface.h"

namespace ostrel::automation {

// Carries recordsets, their field lists and single fields across the generic Object boundary and
// back to typed calls. On the serving side a wrapper owns an implementation and is both a dispatch
// object and the typed interface, so one object answers calls by name and direct virtual calls. On
// the client side an Object is cast once to its interface; the raw pointer is kept beside the
// Object that keeps it alive, and later calls go straight through that pointer. Recordset hands
// out Fields, and Fields hands out Field, by the same steps.
FieldServer::~FieldServer() = default;
FieldsServer::~FieldsServer() = default;
RecordsetServer::~RecordsetServer() = default;

namespace {

class ServedRecordset final : public detail::RecordsetDispatch, public portable::IRecordset {
 public:
  // The implementation must not be null, since the base is given *recordset. Bases are initialised
  // before members, so that happens before the move, and the move leaves the implementation at the
  // same address.
  explicit ServedRecordset(std::unique_ptr<RecordsetServer> recordset)
      : RecordsetDispatch(*recordset), recordset_(std::move(recordset)) {}
  std::int16_t eof() override { return recordset_->eof(); }
  std::int16_t bof() override { return recordset_->bof(); }
  void moveNext() override { recordset_->moveNext(); }
  Object fields() override { return recordset_->fields(); }

 private:
  std::unique_ptr<RecordsetServer> recordset_;
};

class ServedFields final : public detail::FieldsDispatch, public portable::IFields {
 public:
  explicit ServedFields(std::unique_ptr<FieldsServer> fields)
      : FieldsDispatch(*fields), fields_(std::move(fields)) {}
  std::int32_t count() override { return fields_->count(); }
  Object item(const Value& index) override { return fields_->item(index); }

 private:
  std::unique_ptr<FieldsServer> fields_;
};

class ServedField final : public detail::FieldDispatch, public portable::IField {
 public:
  explicit ServedField(std::unique_ptr<FieldServer> field)
      : FieldDispatch(*field), field_(std::move(field)) {}
  std::u16string name() override { return field_->name(); }
  Value value() override { return field_->value(); }

 private:
  std::unique_ptr<FieldServer> field_;
};

// The typed interface of an object that must offer it: 13 otherwise.
template <typename Interface>
Interface* interfaceOf(const Object& object) {
  // A cast across to a sibling base, which needs the object's run-time type. An empty object gives
  // null here and would also raise TypeMismatch, so callers test for it first.
  Interface* found = dynamic_cast<Interface*>(served(object));
  if (!found) raise(errc::TypeMismatch);
  return found;
}

// The void pointer must have been stored from an Interface* of this same type: static_cast checks
// nothing, and with several bases the interface's address can differ from the object's.
template <typename Interface>
Interface& require(void* typed) {
  if (!typed) raise(errc::ObjectNotSet);
  return *static_cast<Interface*>(typed);
}

}  // namespace

Object serveRecordset(std::unique_ptr<RecordsetServer> implementation) {
  return serve(std::make_unique<ServedRecordset>(std::move(implementation)));
}
Object serveFields(std::unique_ptr<FieldsServer> implementation) {
  return serve(std::make_unique<ServedFields>(std::move(implementation)));
}
Object serveField(std::unique_ptr<FieldServer> implementation) {
  return serve(std::make_unique<ServedField>(std::move(implementation)));
}

// ------------------------------------------------------------------ clients

std::u16string Field::name() const { return require<portable::IField>(interface_).name(); }
Value Field::value() const { return require<portable::IField>(interface_).value(); }
void Field::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

std::int32_t Fields::count() const { return require<portable::IFields>(interface_).count(); }
Field Fields::item(std::u16string_view name) const { return itemOf(Value::text(name)); }
Field Fields::item(std::int32_t position) const { return itemOf(Value::i4(position)); }
// The index goes to the implementation unchanged, so that decides how names match and where
// positions start.
Field Fields::itemOf(const Value& index) const {
  Object object = require<portable::IFields>(interface_).item(index);
  Field field;
  if (!object) raise(errc::ObjectNotSet);
  // Taken before the move below, which hands over the reference that object holds.
  field.interface_ = interfaceOf<portable::IField>(object);
  field.object_ = std::move(object);
  return field;
}
void Fields::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

Recordset Recordset::from(const Value& value) {
  if (!value.isObject()) raise(errc::TypeMismatch);
  Object object = value.asObject();
  Recordset recordset;
  // An empty object is accepted here; the first call on the result then raises ObjectNotSet.
  if (!object) return recordset;
  recordset.interface_ = interfaceOf<portable::IRecordset>(object);
  recordset.object_ = std::move(object);
  return recordset;
}

// Any non-zero answer counts as true, so both -1 and 1 do.
bool Recordset::eof() const { return require<portable::IRecordset>(interface_).eof() != 0; }
bool Recordset::bof() const { return require<portable::IRecordset>(interface_).bof() != 0; }
void Recordset::moveNext() const { require<portable::IRecordset>(interface_).moveNext(); }
Fields Recordset::fields() const {
  Object object = require<portable::IRecordset>(interface_).fields();
  Fields fields;
  if (!object) raise(errc::ObjectNotSet);
  fields.interface_ = interfaceOf<portable::IFields>(object);
  fields.object_ = std::move(object);
  return fields;
}
void Recordset::reset() noexcept {
  // Cleared first, so the pointer never outlives the reference that keeps its target alive.
  interface_ = nullptr;
  object_.reset();
}

}  // namespace ostrel::automation
