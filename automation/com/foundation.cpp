// The foundation classes on the COM backend: the client classes call the
// dual interfaces IValueMap/IValueList of the foundation library through
// their vtable slots; served implementations are COM objects with those
// interfaces; registered factories are class objects of this process.
#include "automation/foundation.h"

#include "automation/com/foundation_idl.h"
#include "automation/com/foundation_interop.h"
#include "automation/foundation_dispatch.h"

namespace ostrel::automation {

ValueMapServer::~ValueMapServer() = default;
ValueListServer::~ValueListServer() = default;

namespace com {

[[noreturn]] void raiseSlotStatus(HRESULT hr, IUnknown* object, REFIID iid) {
  const std::int32_t number = numberFromHresult(hr);
  const auto support =
      ComPtr<IUnknown>::share(object).query<ISupportErrorInfo>(__uuidof(ISupportErrorInfo));
  ComPtr<IErrorInfo> info;
  if (support && support->InterfaceSupportsErrorInfo(iid) == S_OK &&
      GetErrorInfo(0, info.put()) == S_OK && info) {
    raise(errorStateFrom(info.get(), number));
  }
  // No error information: the status alone, described as a late-bound
  // call's failing status is (raiseStatus), never with an empty text.
  raiseStatus(hr);
}

// Takes over the content of the caller's VARIANT for the length of a slot call, without
// duplicating its string or reference. A by-reference variant is copied instead and moved_ is not
// set, so the destructor writes nothing back to it.
LentVariant::LentVariant(VARIANT* variant) : variant_(variant) {
  if (!variant_) raise(errc::InvalidProcedureCall);
  if (variant_->vt & VT_BYREF) {
    value_ = copyVariant(*variant_);
  } else {
    *variantOf(value_) = *variant_;
    // Only the type tag is reset. VariantClear would free the string or release the object that
    // value_ now holds.
    variant_->vt = VT_EMPTY;
    moved_ = true;
  }
}

// Hands back whatever the callee left in value_, also while an exception unwinds the slot. The
// caller's variant is overwritten without being cleared, which relies on it still being the empty
// one the constructor left behind.
LentVariant::~LentVariant() {
  if (!moved_) return;
  *variant_ = *variantOf(value_);
  // The content belongs to the caller again, so value_ must not keep a second claim on it.
  variantOf(value_)->vt = VT_EMPTY;
}

Object queryTyped(const Object& object, REFIID iid) {
  auto* unknown = static_cast<IUnknown*>(object.handle());
  if (!unknown) raise(errc::ObjectNotSet);
  void* typed = nullptr;
  if (FAILED(unknown->QueryInterface(iid, &typed)) || !typed) raise(errc::TypeMismatch);
  return Object::attach(typed);
}

}  // namespace com

namespace {

using com::guardedSlot;

class ComValueMap final : public com::TypedObject<IValueMap, ValueMapServer> {
 public:
  explicit ComValueMap(std::unique_ptr<ValueMapServer> map) : TypedObject(std::move(map)) {}

  HRESULT STDMETHODCALLTYPE StoreValue(BSTR key, VARIANT* value) override {
    return guardedSlot(iid(), [&] {
      // Declared inside the guarded body so that the value is back in the caller's variant before
      // the slot returns, even if storeValue raises. A null value is refused here by the
      // LentVariant constructor, not by an E_POINTER check as in the getters.
      com::LentVariant lent(value);
      impl().storeValue(com::fromBstr(key), lent.value());
    });
  }
  HRESULT STDMETHODCALLTYPE StoreObject(BSTR key, VARIANT* value) override {
    return guardedSlot(iid(), [&] {
      com::LentVariant lent(value);
      impl().storeObject(com::fromBstr(key), lent.value());
    });
  }
  HRESULT STDMETHODCALLTYPE get_Item(BSTR key, VARIANT* value) override {
    if (!value) return E_POINTER;
    // An [out] variant may arrive uninitialised, so it is initialised and not cleared. A failing
    // call then leaves it Empty.
    VariantInit(value);
    return guardedSlot(iid(), [&] { com::moveOut(impl().item(com::fromBstr(key)), value); });
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    return guardedSlot(iid(), [&] { *count = impl().count(); });
  }
  HRESULT STDMETHODCALLTYPE get_Key(LONG position, BSTR* key) override {
    if (!key) return E_POINTER;
    *key = nullptr;
    return guardedSlot(iid(), [&] { *key = com::toBstr(impl().key(position)); });
  }
};

class ComValueList final : public com::TypedObject<IValueList, ValueListServer> {
 public:
  explicit ComValueList(std::unique_ptr<ValueListServer> list) : TypedObject(std::move(list)) {}

  HRESULT STDMETHODCALLTYPE Add(VARIANT item, LONG* index) override {
    if (!index) return E_POINTER;
    return guardedSlot(iid(), [&] {
      // The caller keeps ownership of a by-value VARIANT argument, so the implementation gets a
      // copy of its own.
      const Value copy = com::copyVariant(item);
      // The index goes in and out: the implementation sees the caller's number and may change it.
      // It works on a local, so if add sets 4 and then raises, the caller's index keeps its old
      // number.
      std::int32_t position = *index;
      impl().add(copy, position);
      *index = position;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT* item) override {
    if (!item) return E_POINTER;
    VariantInit(item);
    return guardedSlot(iid(), [&] { com::moveOut(impl().item(position), item); });
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    return guardedSlot(iid(), [&] { *count = impl().count(); });
  }
};

// Creation by class ID: a class that cannot be found or made gives 429;
// an error that the class object reports with error information passes
// through unchanged.
Object createByClassId(REFCLSID clsid, REFIID iid) {
  SetErrorInfo(0, nullptr);  // nothing stale is taken for the factory's report
  void* made = nullptr;
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, &made);
  if (SUCCEEDED(hr) && made) return Object::attach(made);
  if (hr != REGDB_E_CLASSNOTREG && hr != CLASS_E_CLASSNOTAVAILABLE && hr != E_NOINTERFACE &&
      FAILED(hr)) {
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
      raise(com::errorStateFrom(info.get(), com::numberFromHresult(hr)));
    }
  }
  raise(errc::CannotCreateObject);
}

// The cast from void* adjusts nothing, so the pointer must have been stored as exactly this
// interface. Null, as after release() or from() on an empty object, raises ObjectNotSet.
template <typename Interface>
Interface& require(void* typed) {
  if (!typed) raise(errc::ObjectNotSet);
  return *static_cast<Interface*>(typed);
}

}  // namespace

Object serveValueMap(std::unique_ptr<ValueMapServer> implementation) {
  return com::serveTyped<ComValueMap, detail::ValueMapDispatch>(std::move(implementation));
}

Object serveValueList(std::unique_ptr<ValueListServer> implementation) {
  return com::serveTyped<ComValueList, detail::ValueListDispatch>(std::move(implementation));
}

FoundationRegistration registerFoundationClasses(FoundationFactories factories) {
  FoundationRegistration handle;
  auto add = [&](REFCLSID clsid, Factory factory) {
    // An empty factory is skipped, which leaves its class unregistered without an error.
    if (!factory) return;
    const auto classObject = com::makeClassFactory(std::move(factory));
    DWORD cookie = 0;
    // COM holds its own reference to the class object until the cookie is revoked, so the local
    // one may go at the end of this call.
    const HRESULT hr = CoRegisterClassObject(clsid, classObject.get(), CLSCTX_INPROC_SERVER,
                                             REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) com::raiseStatus(hr);
    handle.entries_.push_back(cookie);
  };
  add(CLSID_ValueMap, std::move(factories.valueMap));
  add(CLSID_ValueList, std::move(factories.valueList));
  return handle;
}

void FoundationRegistration::reset() noexcept {
  for (auto cookie : entries_) CoRevokeClassObject(static_cast<DWORD>(cookie));
  // Forgetting the cookies makes a second reset do nothing instead of revoking them again.
  entries_.clear();
}

// ------------------------------------------------------------------ clients

namespace {
IUnknown* unknownOf(const Object& object) noexcept {
  return static_cast<IUnknown*>(object.handle());
}
}  // namespace

ValueMap ValueMap::createNew() {
  ValueMap map;
  map.object_ = createByClassId(CLSID_ValueMap, IID_IValueMap);
  // A borrowed pointer without a reference of its own: it is valid only as long as object_ holds
  // the object.
  map.interface_ = map.object_.handle();
  return map;
}

ValueMap ValueMap::from(const Object& object) {
  ValueMap map;
  // An empty object gives an empty map and no error; the error comes with the first call that
  // needs the interface.
  if (!object) return map;
  map.object_ = com::queryTyped(object, IID_IValueMap);
  map.interface_ = map.object_.handle();
  return map;
}

void ValueMap::storeValue(std::u16string key, Value& value) const {
  auto& map = require<IValueMap>(interface_);
  const com::Bstr text(key);
  // The slot gets the address of the caller's own variant, not a copy. A map served by ComValueMap
  // borrows the content through LentVariant, so afterwards value holds what the implementation
  // left in it.
  const HRESULT hr = map.StoreValue(text.get(), com::variantOf(value));
  com::checkSlot(hr, unknownOf(object_), IID_IValueMap);
}

void ValueMap::storeObject(std::u16string key, Value& value) const {
  auto& map = require<IValueMap>(interface_);
  const com::Bstr text(key);
  const HRESULT hr = map.StoreObject(text.get(), com::variantOf(value));
  com::checkSlot(hr, unknownOf(object_), IID_IValueMap);
}

Value ValueMap::item(std::u16string_view key) const {
  auto& map = require<IValueMap>(interface_);
  const com::Bstr text(key);
  com::Variant result;
  const HRESULT hr = map.get_Item(text.get(), result.put());
  com::checkSlot(hr, unknownOf(object_), IID_IValueMap);
  return com::takeVariant(result);
}

std::int32_t ValueMap::count() const {
  LONG n = 0;
  com::checkSlot(require<IValueMap>(interface_).get_Count(&n), unknownOf(object_), IID_IValueMap);
  return n;
}

std::u16string ValueMap::key(std::int32_t position) const {
  com::Bstr text;
  com::checkSlot(require<IValueMap>(interface_).get_Key(position, text.put()), unknownOf(object_),
                 IID_IValueMap);
  return text.text();
}

void ValueMap::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

ValueList ValueList::createNew() {
  ValueList list;
  list.object_ = createByClassId(CLSID_ValueList, IID_IValueList);
  list.interface_ = list.object_.handle();
  return list;
}

ValueList ValueList::from(const Object& object) {
  ValueList list;
  if (!object) return list;
  list.object_ = com::queryTyped(object, IID_IValueList);
  list.interface_ = list.object_.handle();
  return list;
}

void ValueList::add(const Value& item, std::int32_t& index) const {
  LONG position = index;
  // The VARIANT is passed by value as a plain bit copy, so item still owns its content and the
  // callee has to copy what it wants to keep.
  com::checkSlot(require<IValueList>(interface_).Add(*com::variantOf(item), &position),
                 unknownOf(object_), IID_IValueList);
  // Reached only when the check passes; after a failed call the caller's index is unchanged.
  index = position;
}

Value ValueList::item(std::int32_t position) const {
  com::Variant result;
  com::checkSlot(require<IValueList>(interface_).get_Item(position, result.put()),
                 unknownOf(object_), IID_IValueList);
  return com::takeVariant(result);
}

std::int32_t ValueList::count() const {
  LONG n = 0;
  com::checkSlot(require<IValueList>(interface_).get_Count(&n), unknownOf(object_), IID_IValueList);
  return n;
}

void ValueList::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

}  // namespace ostrel::automation
