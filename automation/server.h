// The server side: automation objects written in C++, served late-bound to
// callers (as real IDispatch objects on the COM backend), and the process's
// registration of classes by ProgID.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "automation/value.h"

namespace ostrel::automation {

// How a member is invoked; a call may combine Method and Get, as late-bound
// clients do when they call a method for its result.
enum InvokeKind : unsigned { Method = 1, Get = 2, Put = 4, PutRef = 8 };

// One argument as the callee sees it. A by-reference argument written here
// is written back into the caller's variable.
struct Param {
  Value value;
  bool byRef = false;
};

// Base of an object served by automation. Member names are matched without
// regard to ASCII letter case; the empty name is the default value member.
class ServerObject {
 public:
  virtual ~ServerObject() = default;
  virtual bool hasMember(std::u16string_view name) const = 0;
  // Arguments arrive in call order (the first argument first). Errors leave
  // as thrown automation::Error and reach the caller unchanged.
  virtual Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) = 0;
};

// Serve a C++ object; it is destroyed when its last reference goes.
Object serve(std::unique_ptr<ServerObject> object);

// The ServerObject behind an Object made by serve() in this module, or null.
ServerObject* served(const Object& object) noexcept;

// A process-local class: create(progId) makes an instance through factory.
// On the COM backend this is a class object registered for this process
// (CoRegisterClassObject) with its ProgID written under the current user's
// classes; on the portable backend the in-process registry. The
// registration lasts as long as the returned handle.
using Factory = std::function<Object()>;
class ClassRegistration {
 public:
  ClassRegistration() noexcept = default;
  ClassRegistration(ClassRegistration&& other) noexcept;
  ClassRegistration& operator=(ClassRegistration&& other) noexcept;
  ~ClassRegistration();
  void reset() noexcept;
  struct Impl;

 private:
  friend ClassRegistration registerClass(std::u16string_view, Factory);
  explicit ClassRegistration(Impl* impl) noexcept : impl_(impl) {}
  Impl* impl_ = nullptr;
};
ClassRegistration registerClass(std::u16string_view progId, Factory factory);

// The locks that callers hold on a class object (LockServer). An unlock
// without a lock is ignored rather than counted below zero. Trivially
// destructible, so that nothing of it runs when a library unloads.
class LockCount {
 public:
  void lock(bool take) noexcept {
    if (take) {
      held_.fetch_add(1);
      return;
    }
    long held = held_.load();
    while (held > 0 && !held_.compare_exchange_weak(held, held - 1)) {
    }
  }
  long count() const noexcept { return held_.load(); }

 private:
  std::atomic<long> held_{0};
};

}  // namespace ostrel::automation
