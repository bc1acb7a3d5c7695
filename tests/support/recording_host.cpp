// The recording test host: every fake object is a ServerObject that logs each
// invoke into the host's shared state before it answers, so the log shows
// exactly what reached the host, failing calls included.
#include "tests/support/recording_host.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace ostrel::testing {

namespace {

// Member names match without regard to ASCII letter case, as automation names do.
std::u16string foldName(std::u16string_view name) { return automation::nameKey(name); }

// A copy of a value that holds no object reference: logs and snapshots must
// not keep anything alive.
Value withoutObject(const Value& v) {
  if (v.isObject()) return Value::object(Object());
  return v;
}

// One entry serves every way of declaring a member: on, property and onPut each fill their own
// fields under the same folded name, and invoke decides from the flags and handlers what a given
// access may do.
struct Member {
  Handler handler;        // gets and calls
  PutHandler putHandler;  // plain puts
  bool isProperty = false;
  bool isPut = false;
  Value initial;  // a property's starting value
};

// Rules are tried in the order they were added and the first match wins. With nth = 2, the first
// call passes, the second fails and the third passes again.
struct FailRule {
  std::u16string member;  // folded
  ErrorState error;
  int nth = 0;  // 0: every call
};

using PropertyMap = std::map<std::u16string, Value>;

}  // namespace

// Held jointly by the host, its classes and, through them, the fake objects, so a fake that
// outlives the RecordingHost can still log its destruction. The mutex also guards each class's
// state and the property maps.
struct RecordingHost::State {
  mutable std::mutex mutex;
  std::vector<CallRecord> records;
  std::map<std::u16string, int> created;
  int live = 0;
};

struct FakeClass::State {
  std::u16string name;
  std::shared_ptr<RecordingHost::State> host;
  std::map<std::u16string, Member> members;  // folded name
  std::vector<FailRule> fails;
  std::map<std::u16string, int> callCounts;  // folded name, across instances
  bool refuse = false;
  // Never decremented: it numbers the instances from 1, and a value above zero tells propertyValue
  // that an instance has existed.
  int instances = 0;
  // Properties of the most recent instance while it lives; once it is gone,
  // the values it had last (objects as Nothing).
  std::weak_ptr<PropertyMap> latest;
  PropertyMap finalValues;
};

namespace {

using ClassState = FakeClass::State;

class FakeObject final : public automation::ServerObject {
 public:
  explicit FakeObject(std::shared_ptr<ClassState> cls)
      : cls_(std::move(cls)), props_(std::make_shared<PropertyMap>()) {
    std::lock_guard lock(cls_->host->mutex);
    instance_ = ++cls_->instances;
    for (const auto& [key, member] : cls_->members) {
      // Each instance starts with its own map of starting values, so a put on one does not show in
      // another.
      if (member.isProperty) (*props_)[key] = member.initial;
    }
    cls_->latest = props_;
    ++cls_->host->created[cls_->name];
    ++cls_->host->live;
    cls_->host->records.push_back(CallRecord{cls_->name, instance_, {}, kCreate, {}});
  }

  ~FakeObject() override {
    // Declared before the locked block so that it is destroyed after the lock is gone. The mutex
    // is not recursive, and a nested fake's destructor takes the same one.
    PropertyMap released;
    {
      std::lock_guard lock(cls_->host->mutex);
      // Only the most recently created instance leaves its values behind; an older one that goes
      // later finds another map in latest and changes nothing.
      if (cls_->latest.lock() == props_) {
        cls_->finalValues.clear();
        for (const auto& [key, value] : *props_) cls_->finalValues[key] = withoutObject(value);
      }
      --cls_->host->live;
      cls_->host->records.push_back(CallRecord{cls_->name, instance_, {}, kDestroy, {}});
      // What the properties hold is released outside the lock: it may be
      // another fake, whose destructor logs too.
      released.swap(*props_);
    }
  }

  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  int instance() const noexcept { return instance_; }
  const std::u16string& className() const noexcept { return cls_->name; }

  bool hasMember(std::u16string_view name) const override {
    const auto key = foldName(name);
    std::lock_guard lock(cls_->host->mutex);
    if (cls_->members.contains(key)) return true;
    // A name known only from a failure rule counts as a member, so that the call gets as far as
    // invoke, where the rule is applied.
    for (const auto& rule : cls_->fails) {
      if (rule.member == key) return true;
    }
    return false;
  }

  // Works in two stages: under the lock it logs the call, counts it and copies out what applies;
  // then it fails or answers without the lock, because a handler may read the log or create and
  // release fakes, which lock the same mutex.
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    const auto key = foldName(name);
    CallRecord record{cls_->name, instance_, std::u16string(name), kind, {}};
    for (const auto& param : args) {
      ArgRecord arg{param.value.type(), param.byRef, withoutObject(param.value), {}, 0};
      if (param.value.isObject()) {
        const Object object = param.value.asObject();
        // A fake passed as an argument is noted by class and instance number instead of by
        // reference. For any other object the cast gives null and the two fields stay empty and 0.
        if (auto* fake = dynamic_cast<FakeObject*>(automation::served(object))) {
          arg.objectClass = fake->className();
          arg.objectInstance = fake->instance();
        }
      }
      record.args.push_back(std::move(arg));
    }

    std::optional<ErrorState> failure;
    Member member;
    bool known = false;
    {
      std::lock_guard lock(cls_->host->mutex);
      cls_->host->records.push_back(std::move(record));
      // Gets, puts and calls of a name share one count, and failing calls are counted too.
      const int n = ++cls_->callCounts[key];
      for (const auto& rule : cls_->fails) {
        if (rule.member == key && (rule.nth == 0 || rule.nth == n)) {
          failure = rule.error;
          break;
        }
      }
      if (auto it = cls_->members.find(key); it != cls_->members.end()) {
        // Copied, so that the handler can run after the lock is released even if the member is
        // declared anew meanwhile.
        member = it->second;
        known = true;
      }
    }
    if (failure) throw automation::Error(std::move(*failure));
    // A member that exists only to fail answers Empty on its other calls.
    if (!known) return {};

    const bool isPut = (kind & (automation::Put | automation::PutRef)) != 0;
    if (isPut) {
      if (args.empty()) automation::raise(automation::errc::ArgumentNotOptional);
      // In a put the new value is the last argument; any before it are logged but otherwise
      // ignored.
      const Value& value = args.back().value;
      if (member.isProperty) {
        // Outlives the inner lock on purpose: dropping the old value may destroy another fake,
        // whose destructor needs the mutex.
        Value previous;
        {
          std::lock_guard lock(cls_->host->mutex);
          previous = std::exchange((*props_)[key], value);
        }
        if (member.putHandler) member.putHandler(value);
        return {};
      }
      if (member.isPut) {
        if (member.putHandler) member.putHandler(value);
        return {};
      }
      automation::raise(automation::errc::NoSuchMember);
    }
    // A handler takes precedence over the stored value, so a property that also has one is read
    // through it.
    if (member.handler) return member.handler(args);
    if (member.isProperty) {
      std::lock_guard lock(cls_->host->mutex);
      // A property declared after this instance was created has no entry yet; the lookup adds an
      // Empty one.
      return (*props_)[key];
    }
    automation::raise(automation::errc::NoSuchMember);
  }

 private:
  std::shared_ptr<ClassState> cls_;
  std::shared_ptr<PropertyMap> props_;
  int instance_ = 0;
};

Object makeInstance(const std::shared_ptr<ClassState>& cls) {
  return automation::serve(std::make_unique<FakeObject>(cls));
}

}  // namespace

FakeClass& FakeClass::on(const std::u16string& member, Handler handler) {
  std::lock_guard lock(state_->host->mutex);
  state_->members[foldName(member)].handler = std::move(handler);
  return *this;
}

// The starting value reaches only instances created afterwards; those already alive keep what they
// have.
FakeClass& FakeClass::property(const std::u16string& member, Value initial) {
  std::lock_guard lock(state_->host->mutex);
  auto& m = state_->members[foldName(member)];
  m.isProperty = true;
  m.initial = std::move(initial);
  return *this;
}

// On a member that is also a property, the value is stored first and the handler is called after
// that.
FakeClass& FakeClass::onPut(const std::u16string& member, PutHandler handler) {
  std::lock_guard lock(state_->host->mutex);
  auto& m = state_->members[foldName(member)];
  m.isPut = true;
  m.putHandler = std::move(handler);
  return *this;
}

// The count behind nth includes calls made before the rule was added, and clearCalls does not
// reset it.
FakeClass& FakeClass::fail(const std::u16string& member, ErrorState error, int nth) {
  std::lock_guard lock(state_->host->mutex);
  state_->fails.push_back(FailRule{foldName(member), std::move(error), nth});
  return *this;
}

// Consulted only by the registered factory; RecordingHost::make creates instances regardless.
FakeClass& FakeClass::refuseCreation(bool refuse) {
  std::lock_guard lock(state_->host->mutex);
  state_->refuse = refuse;
  return *this;
}

// Answers from the latest instance while it lives, then from the values it left behind, and before
// any instance exists from the declared starting value. An unknown name gives Empty.
Value FakeClass::propertyValue(const std::u16string& member) const {
  const auto key = foldName(member);
  std::shared_ptr<PropertyMap> latest;
  Value out;
  {
    std::lock_guard lock(state_->host->mutex);
    latest = state_->latest.lock();
    if (latest) {
      if (auto it = latest->find(key); it != latest->end()) out = it->second;
    } else if (state_->instances > 0) {
      if (auto it = state_->finalValues.find(key); it != state_->finalValues.end()) {
        out = it->second;
      }
    } else if (auto it = state_->members.find(key); it != state_->members.end()) {
      out = it->second.initial;
    }
  }
  return out;
}

RecordingHost::RecordingHost() : state_(std::make_shared<State>()) {}

RecordingHost::~RecordingHost() { registrations_.clear(); }

// Asking again for a known name returns the same class, so a test can add rules to a fake that was
// set up earlier.
FakeClass& RecordingHost::add(const std::u16string& progId) {
  if (auto it = classes_.find(progId); it != classes_.end()) return *it->second;
  FakeClass& fake = addUnregistered(progId);
  std::shared_ptr<FakeClass::State> cls = fake.state_;
  registrations_.push_back(automation::registerClass(progId, [cls]() -> Object {
    // The flag is read under the lock but acted on outside it, since the constructor of the new
    // fake locks the same mutex. A refused creation leaves no record and is not counted.
    bool refuse = false;
    {
      std::lock_guard lock(cls->host->mutex);
      refuse = cls->refuse;
    }
    if (refuse) automation::raise(automation::errc::CannotCreateObject);
    return makeInstance(cls);
  }));
  return fake;
}

FakeClass& RecordingHost::addUnregistered(const std::u16string& className) {
  if (auto it = classes_.find(className); it != classes_.end()) return *it->second;
  auto cls = std::make_shared<FakeClass::State>();
  cls->name = className;
  cls->host = state_;
  auto [it, inserted] = classes_.emplace(className, std::unique_ptr<FakeClass>(new FakeClass(cls)));
  return *it->second;
}

Object RecordingHost::make(const std::u16string& className) {
  auto it = classes_.find(className);
  if (it == classes_.end()) {
    // A missing class is a mistake in the test, so it is reported as a logic_error and not as an
    // automation error.
    throw std::logic_error("RecordingHost::make: no fake class " + automation::toUtf8(className));
  }
  return makeInstance(it->second->state_);
}

// Returns a copy, which the caller can walk while further calls are being logged.
std::vector<CallRecord> RecordingHost::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<CallRecord> RecordingHost::callsTo(const std::u16string& progId) const {
  std::vector<CallRecord> out;
  std::lock_guard lock(state_->mutex);
  for (const auto& record : state_->records) {
    if (record.progId == progId) out.push_back(record);
  }
  return out;
}

// Gives lines such as "VornQuery.Runner:create" and "VornQuery.Runner.Filter"; arguments and the
// kind of access are left out.
std::vector<std::string> RecordingHost::trace() const {
  std::vector<std::string> out;
  std::lock_guard lock(state_->mutex);
  for (const auto& record : state_->records) {
    std::string line = automation::toUtf8(record.progId);
    if (record.kind == kCreate) {
      line += ":create";
    } else if (record.kind == kDestroy) {
      line += ":destroy";
    } else {
      line += "." + automation::toUtf8(record.member);
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Empties the log only: live objects, creation counts, call counts and property values carry on.
void RecordingHost::clearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

int RecordingHost::live() const {
  std::lock_guard lock(state_->mutex);
  return state_->live;
}

int RecordingHost::created(const std::u16string& progId) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->created.find(progId);
  return it == state_->created.end() ? 0 : it->second;
}

ErrorState hostError(std::int32_t number, std::u16string source, std::u16string description) {
  ErrorState state;
  state.number = number;
  state.source = std::move(source);
  state.description = std::move(description);
  return state;
}

}  // namespace ostrel::testing
