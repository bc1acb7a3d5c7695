// Served recordsets on the COM backend: COM objects with ADO's _Recordset,
// Fields and Field interfaces, in the layouts of both their current and
// their older IIDs (recordset_stubs.h), whose other members answer
// E_NOTIMPL; their IDispatch part answers by name.
#include "automation/com/foundation_interop.h"
#include "automation/com/recordset_stubs.h"
#include "automation/foundation_dispatch.h"
#include "automation/recordset.h"

namespace ostrel::automation {

FieldServer::~FieldServer() = default;
FieldsServer::~FieldsServer() = default;
RecordsetServer::~RecordsetServer() = default;

namespace {

using com::guardedSlot;
namespace older = com::ado_backcompat;

// A served object's interface `Typed`, in the layout of the vtable that asks
// (13 when the object does not offer it): the caller owns the reference.
template <typename Typed>
Typed* handOut(const Object& object) {
  return static_cast<Typed*>(com::queryTyped(object, __uuidof(Typed)).detach());
}

// Each served object has the stubs of both layouts as its bases; a member
// whose signature is the same in both overrides both at once, one that
// names the layout's types is written for each.
class ComRecordset final
    : public com::TypedObject<com::RecordsetStubs, RecordsetServer, older::RecordsetStubs> {
 public:
  explicit ComRecordset(std::unique_ptr<RecordsetServer> recordset)
      : TypedObject(std::move(recordset)) {}

  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* value) override {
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
  HRESULT STDMETHODCALLTYPE get_Fields(ADOFields** fields) override {
    return fieldsOf<com::FieldsStubs>(fields);
  }
  HRESULT STDMETHODCALLTYPE get_Fields(older::ADOFields** fields) override {
    return fieldsOf<older::FieldsStubs>(fields);
  }

 private:
  template <typename Stubs, typename Interface>
  HRESULT fieldsOf(Interface** fields) {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    return guardedSlot(iid(), [&] { *fields = handOut<Stubs>(impl().fields()); });
  }
};

class ComFields final
    : public com::TypedObject<com::FieldsStubs, FieldsServer, older::FieldsStubs> {
 public:
  explicit ComFields(std::unique_ptr<FieldsServer> fields) : TypedObject(std::move(fields)) {}

  HRESULT STDMETHODCALLTYPE get_Count(long* count) override {
    if (!count) return E_POINTER;
    return guardedSlot(iid(), [&] { *count = impl().count(); });
  }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ADOField** field) override {
    return fieldOf<com::FieldStubs>(index, field);
  }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, older::ADOField** field) override {
    return fieldOf<older::FieldStubs>(index, field);
  }

 private:
  template <typename Stubs, typename Interface>
  HRESULT fieldOf(const VARIANT& index, Interface** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guardedSlot(iid(),
                       [&] { *field = handOut<Stubs>(impl().item(com::copyVariant(index))); });
  }
};

class ComField final : public com::TypedObject<com::FieldStubs, FieldServer, older::FieldStubs> {
 public:
  explicit ComField(std::unique_ptr<FieldServer> field) : TypedObject(std::move(field)) {}

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    return guardedSlot(iid(), [&] { *name = com::toBstr(impl().name()); });
  }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    return guardedSlot(iid(), [&] { com::moveOut(impl().value(), value); });
  }
};

}  // namespace

Object serveRecordset(std::unique_ptr<RecordsetServer> implementation) {
  return com::serveTyped<ComRecordset, detail::RecordsetDispatch>(std::move(implementation));
}
Object serveFields(std::unique_ptr<FieldsServer> implementation) {
  return com::serveTyped<ComFields, detail::FieldsDispatch>(std::move(implementation));
}
Object serveField(std::unique_ptr<FieldServer> implementation) {
  return com::serveTyped<ComField, detail::FieldDispatch>(std::move(implementation));
}

}  // namespace ostrel::automation
