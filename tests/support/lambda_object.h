// A served object for the suites: its members are lambdas, found by name
// whatever the case; its last call is noted (name, kind, which arguments came
// by reference), and a counter it is given counts its live instances.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"

namespace ostrel::testing {

class LambdaObject : public automation::ServerObject {
 public:
  using Member = std::function<automation::Value(unsigned kind, std::span<automation::Param> args)>;

  explicit LambdaObject(std::atomic<int>* live = nullptr) : live_(live) {
    if (live_ != nullptr) ++*live_;
  }
  ~LambdaObject() override {
    if (live_ != nullptr) --*live_;
  }
  LambdaObject(const LambdaObject&) = delete;
  LambdaObject& operator=(const LambdaObject&) = delete;

  LambdaObject& on(std::u16string name, Member member) {
    members_[fold(name)] = std::move(member);
    return *this;
  }

  bool hasMember(std::u16string_view name) const override {
    return members_.count(fold(name)) != 0;
  }

  automation::Value invoke(std::u16string_view name, unsigned kind,
                           std::span<automation::Param> args) override {
    lastName = name;
    lastKind = kind;
    lastByRef.clear();
    for (const automation::Param& p : args) lastByRef.push_back(p.byRef);
    return members_.at(fold(name))(kind, args);
  }

  std::u16string lastName;
  unsigned lastKind = 0;
  std::vector<bool> lastByRef;

 private:
  static std::u16string fold(std::u16string_view s) { return automation::nameKey(s); }

  std::atomic<int>* live_;
  std::map<std::u16string, Member> members_;
};

}  // namespace ostrel::testing
