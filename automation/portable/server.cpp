// The server side of the portable backend: served C++ objects and the
// process's registry of classes by ProgID.
#include "automation/server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "automation/portable/dispatch.h"
#include "automation/text.h"

namespace ostrel::automation {

namespace {

// A served object: one count for all references; the C++ object goes with
// the last one.
class ServedObject final : public portable::Dispatch {
 public:
  explicit ServedObject(std::unique_ptr<ServerObject> object) : object_(std::move(object)) {}

  void addRef() noexcept override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  bool hasMember(std::u16string_view name) const override { return object_->hasMember(name); }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    return object_->invoke(name, kind, args);
  }
  ServerObject* serverObject() noexcept override { return object_.get(); }

 private:
  ~ServedObject() = default;
  std::atomic<std::uint32_t> refs_{1};
  std::unique_ptr<ServerObject> object_;
};

// ProgIDs compare without regard to ASCII letter case.
std::u16string registryKey(std::u16string_view progId) { return nameKey(progId); }

}  // namespace

struct ClassRegistration::Impl {
  std::u16string key;
  std::shared_ptr<const Factory> factory;
};

namespace {

// The one registry of the process. Each ProgID keeps its registrations in
// order; the latest one answers. Never destroyed, so that registrations that
// end during static destruction still find it.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::vector<ClassRegistration::Impl*>> classes;
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

Object serve(std::unique_ptr<ServerObject> object) {
  if (!object) return Object();
  return Object::attach(static_cast<portable::Dispatch*>(new ServedObject(std::move(object))));
}

ServerObject* served(const Object& object) noexcept {
  auto* d = static_cast<portable::Dispatch*>(object.handle());
  return d ? d->serverObject() : nullptr;
}

ClassRegistration registerClass(std::u16string_view progId, Factory factory) {
  auto impl = std::make_unique<ClassRegistration::Impl>();
  impl->key = registryKey(progId);
  impl->factory = std::make_shared<const Factory>(std::move(factory));
  Registry& r = registry();
  {
    const std::lock_guard lock(r.mutex);
    r.classes[impl->key].push_back(impl.get());
  }
  return ClassRegistration(impl.release());
}

ClassRegistration::ClassRegistration(ClassRegistration&& other) noexcept
    : impl_(std::exchange(other.impl_, nullptr)) {}

ClassRegistration& ClassRegistration::operator=(ClassRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    impl_ = std::exchange(other.impl_, nullptr);
  }
  return *this;
}

ClassRegistration::~ClassRegistration() { reset(); }

void ClassRegistration::reset() noexcept {
  Impl* impl = std::exchange(impl_, nullptr);
  if (!impl) return;
  Registry& r = registry();
  {
    const std::lock_guard lock(r.mutex);
    auto found = r.classes.find(impl->key);
    if (found != r.classes.end()) {
      auto& list = found->second;
      std::erase(list, impl);
      if (list.empty()) r.classes.erase(found);
    }
  }
  // The factory may own objects whose destruction runs arbitrary code: never
  // under the lock.
  delete impl;
}

Object create(std::u16string_view progId) {
  std::shared_ptr<const Factory> factory;
  {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    auto found = r.classes.find(registryKey(progId));
    if (found != r.classes.end() && !found->second.empty()) factory = found->second.back()->factory;
  }
  Object made;
  if (factory && *factory) {
    try {
      made = (*factory)();
    } catch (...) {
      made.reset();
    }
  }
  if (!made) raise(errc::CannotCreateObject);
  return made;
}

}  // namespace ostrel::automation
