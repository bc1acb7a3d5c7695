// The recording test host: fake host components, stood up by ProgID, that
// log every call (member, kind, each argument's type and whether it came by
// reference), can be made to fail any call or their creation, and count
// their live objects, so that a test can assert that nothing is held after
// a call. It is written on the automation layer's server side and so runs
// the same on both backends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automation/automation.h"

namespace ostrel::testing {

using automation::ErrorState;
using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;

// One argument as the fake saw it.
struct ArgRecord {
  VarType type = VarType::Empty;
  bool byRef = false;
  Value value;  // the value as it arrived (before the fake wrote anything back)
  // An object argument is recorded as Nothing, so that the log holds no
  // reference; when it is a fake of this kit, these name its class and
  // instance.
  std::u16string objectClass;
  int objectInstance = 0;
};

// Kinds of record besides the automation::InvokeKind bits.
inline constexpr unsigned kCreate = 0x100;   // an instance was created
inline constexpr unsigned kDestroy = 0x200;  // an instance's last reference went

struct CallRecord {
  std::u16string progId;  // the class of the fake
  int instance = 0;       // 1, 2, ... in creation order within the class
  std::u16string member;  // as the caller spelled it; empty for kCreate/kDestroy
  unsigned kind = 0;      // automation::InvokeKind bits as received, or kCreate/kDestroy
  std::vector<ArgRecord> args;
};

// What a fake member does. It may read and write its params (by-reference
// ones are written back to the caller) and may throw automation::Error.
using Handler = std::function<Value(std::span<Param> args)>;
using PutHandler = std::function<void(const Value& value)>;

class RecordingHost;

// One fake class. Members not declared with on()/onPut()/property() are
// absent (438 for the caller).
class FakeClass {
 public:
  // Member answering gets and calls (any argument count).
  FakeClass& on(const std::u16string& member, Handler handler);
  // A property that can be read and put (plain put); starts as `initial`.
  FakeClass& property(const std::u16string& member, Value initial = {});
  // A put-only member; the handler sees the value.
  FakeClass& onPut(const std::u16string& member, PutHandler handler = {});
  // Make the member fail with `error`: on every call (nth = 0) or only on the
  // nth call (1-based) of that member across all instances of the class.
  FakeClass& fail(const std::u16string& member, ErrorState error, int nth = 0);
  // Creation fails as an unregistered class would (429 for the caller).
  FakeClass& refuseCreation(bool refuse = true);

  // The current value of a property() of the most recently created instance.
  Value propertyValue(const std::u16string& member) const;

  struct State;

 private:
  friend class RecordingHost;
  explicit FakeClass(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();  // unregisters every class
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // Register a fake class under a ProgID (registered while the host lives).
  FakeClass& add(const std::u16string& progId);
  // A fake object of a class that is not registered by ProgID (for values
  // that a fake hands back, such as a recordset). Its calls are recorded
  // under `className` like any other.
  FakeClass& addUnregistered(const std::u16string& className);
  Object make(const std::u16string& className);

  // Everything recorded, in order.
  std::vector<CallRecord> calls() const;
  // Only the records of one class.
  std::vector<CallRecord> callsTo(const std::u16string& progId) const;
  // "Class.Member" (or "Class:create"/"Class:destroy") of every record, in
  // order: a compact form for asserting call order.
  std::vector<std::string> trace() const;
  void clearCalls();

  // Fake objects alive now (created and not yet destroyed), in all classes.
  int live() const;
  // Instances created so far of one class.
  int created(const std::u16string& progId) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::vector<automation::ClassRegistration> registrations_;
  std::map<std::u16string, std::unique_ptr<FakeClass>> classes_;
};

// An ErrorState for tests.
ErrorState hostError(std::int32_t number, std::u16string source, std::u16string description);

}  // namespace ostrel::testing
