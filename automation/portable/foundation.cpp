// The foundation classes on the portable backend: served implementations
// that are at the same time their typed interface, found by the client
// classes through served() + dynamic_cast, and the in-process registry of
// classes by class ID.
#include <map>
#include <mutex>
#include <string>

#include "automation/foundation_dispatch.h"
#include "automation/portable/foundation_iface.h"

namespace ostrel::automation {

// Serves map and list implementations as objects, and lets clients create them by class ID and
// call them through a typed pointer. A registration puts factories into a process-wide table;
// creating an instance looks up the newest factory for the class ID, runs it, and finds the typed
// interface in the object it made. The client handle keeps that raw interface pointer beside a
// counted object reference, and each typed call goes through the pointer to the served wrapper and
// on to the implementation. Table access is serialised by one mutex, which is not held while a
// factory runs.
ValueMapServer::~ValueMapServer() = default;
ValueListServer::~ValueListServer() = default;

namespace {

// The served object: answers late-bound by name and, through the typed
// interface it also derives from, forwards to the implementation.
class ServedValueMap final : public detail::ValueMapDispatch, public portable::IValueMap {
 public:
  // The base is initialised before map_, so `*map` is read while the parameter still owns the
  // implementation, which must not be null. Moving the pointer afterwards does not move the
  // implementation itself.
  explicit ServedValueMap(std::unique_ptr<ValueMapServer> map)
      : ValueMapDispatch(*map), map_(std::move(map)) {}
  void storeValue(std::u16string key, Value& value) override {
    map_->storeValue(std::move(key), value);
  }
  void storeObject(std::u16string key, Value& value) override {
    map_->storeObject(std::move(key), value);
  }
  Value item(std::u16string_view key) override { return map_->item(key); }
  std::int32_t count() override { return map_->count(); }
  std::u16string key(std::int32_t position) override { return map_->key(position); }

 private:
  std::unique_ptr<ValueMapServer> map_;
};

class ServedValueList final : public detail::ValueListDispatch, public portable::IValueList {
 public:
  explicit ServedValueList(std::unique_ptr<ValueListServer> list)
      : ValueListDispatch(*list), list_(std::move(list)) {}
  void add(const Value& item, std::int32_t& index) override { list_->add(item, index); }
  Value item(std::int32_t position) override { return list_->item(position); }
  std::int32_t count() override { return list_->count(); }

 private:
  std::unique_ptr<ValueListServer> list_;
};

// The class-ID registry: the latest registration of a class ID wins, and
// the one before it comes back when it ends.
struct Registry {
  // Guards both `classes` and `nextId`.
  std::mutex mutex;
  // A multimap, so an older registration of a class ID stays in place beneath a newer one; the int
  // is the registration's id.
  std::multimap<std::u16string, std::pair<int, Factory>> classes;
  int nextId = 1;
};

Registry& registry() {
  // Never deleted, so a registration handle destroyed during process exit can still lock and edit
  // it.
  static Registry* instance = new Registry;  // lives as long as the process
  return *instance;
}

// Picks the highest id among the entries for the class: with ids 1 and 3 registered, 3 is chosen,
// and once 3 is erased the next lookup finds 1.
Factory findFactory(std::u16string_view clsid) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const Factory* found = nullptr;
  int newest = 0;
  auto [first, last] = r.classes.equal_range(std::u16string(clsid));
  for (auto it = first; it != last; ++it) {
    if (it->second.first > newest) {
      newest = it->second.first;
      found = &it->second.second;
    }
  }
  // The copy is made before the lock is released, so it stays usable even if the registration ends
  // meanwhile.
  return found ? *found : Factory{};
}

// Create through the registry: 429 when the class is not registered; what
// the factory raises passes through.
Object createByClassId(std::u16string_view clsid) {
  // The factory runs without the registry lock, so it may itself create or register classes
  // without deadlocking.
  Factory factory = findFactory(clsid);
  if (!factory) raise(errc::CannotCreateObject);
  Object made = factory();
  // A factory that returns Nothing counts as a failed creation too.
  if (!made) raise(errc::CannotCreateObject);
  return made;
}

template <typename Interface>
Interface* interfaceOf(const Object& object) {
  // A cross-cast from the served C++ object to its sibling interface base; a null from served()
  // stays null and so also raises 13.
  Interface* found = dynamic_cast<Interface*>(served(object));
  if (!found) raise(errc::TypeMismatch);
  return found;
}

}  // namespace

Object serveValueMap(std::unique_ptr<ValueMapServer> implementation) {
  return serve(std::make_unique<ServedValueMap>(std::move(implementation)));
}

Object serveValueList(std::unique_ptr<ValueListServer> implementation) {
  return serve(std::make_unique<ServedValueList>(std::move(implementation)));
}

// Both classes are added under one lock, so no lookup sees only half of a registration. An empty
// factory uses up no id: the first call with only a valueList gets id 1.
FoundationRegistration registerFoundationClasses(FoundationFactories factories) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  FoundationRegistration handle;
  auto add = [&](const char16_t* clsid, Factory factory) {
    if (!factory) return;
    const int id = r.nextId++;
    r.classes.emplace(clsid, std::make_pair(id, std::move(factory)));
    handle.entries_.push_back(static_cast<unsigned long>(id));
  };
  add(kValueMapClsid, std::move(factories.valueMap));
  add(kValueListClsid, std::move(factories.valueList));
  return handle;
}

// Erases just the entries whose ids this handle holds, leaving other registrations of the same
// classes alone. An empty or moved-from handle returns before locking, and a second call does
// nothing.
void FoundationRegistration::reset() noexcept {
  if (entries_.empty()) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.classes.begin(); it != r.classes.end();) {
    bool mine = false;
    for (auto id : entries_) mine = mine || static_cast<unsigned long>(it->second.first) == id;
    // erase() already returns the following entry, so the iterator is advanced only when the entry
    // is kept.
    it = mine ? r.classes.erase(it) : std::next(it);
  }
  entries_.clear();
}

// ------------------------------------------------------------------ clients

ValueMap ValueMap::createNew() { return from(createByClassId(kValueMapClsid)); }

// Nothing gives an empty handle, whose later calls raise 91, whereas an object without the
// interface raises 13 here.
ValueMap ValueMap::from(const Object& object) {
  ValueMap map;
  if (!object) return map;
  map.interface_ = interfaceOf<portable::IValueMap>(object);
  map.object_ = object;
  return map;
}

namespace {
// The void pointer must have been stored from the same Interface type, as from() does; a pointer
// to another base of the object could have a different address.
template <typename Interface>
Interface& require(void* typed) {
  if (!typed) raise(errc::ObjectNotSet);
  return *static_cast<Interface*>(typed);
}
}  // namespace

void ValueMap::storeValue(std::u16string key, Value& value) const {
  require<portable::IValueMap>(interface_).storeValue(std::move(key), value);
}
void ValueMap::storeObject(std::u16string key, Value& value) const {
  require<portable::IValueMap>(interface_).storeObject(std::move(key), value);
}
Value ValueMap::item(std::u16string_view key) const {
  return require<portable::IValueMap>(interface_).item(key);
}
std::int32_t ValueMap::count() const { return require<portable::IValueMap>(interface_).count(); }
std::u16string ValueMap::key(std::int32_t position) const {
  return require<portable::IValueMap>(interface_).key(position);
}
void ValueMap::reset() noexcept {
  // The pointer is cleared first because dropping the reference may destroy the object it points
  // into.
  interface_ = nullptr;
  object_.reset();
}

ValueList ValueList::createNew() { return from(createByClassId(kValueListClsid)); }

ValueList ValueList::from(const Object& object) {
  ValueList list;
  if (!object) return list;
  list.interface_ = interfaceOf<portable::IValueList>(object);
  list.object_ = object;
  return list;
}

// `index` is passed by reference all the way down, so a position set by the implementation reaches
// the caller's variable.
void ValueList::add(const Value& item, std::int32_t& index) const {
  require<portable::IValueList>(interface_).add(item, index);
}
Value ValueList::item(std::int32_t position) const {
  return require<portable::IValueList>(interface_).item(position);
}
std::int32_t ValueList::count() const { return require<portable::IValueList>(interface_).count(); }
void ValueList::reset() noexcept {
  interface_ = nullptr;
  object_.reset();
}

}  // namespace ostrel::automation
