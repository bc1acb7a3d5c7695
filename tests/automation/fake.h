// A small served object for the automation suite: members are lambdas, every
// call is noted, and live instances are counted.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <objbase.h>
#endif

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "tests/support/lambda_object.h"
#include "tests/support/test_helpers.h"

namespace ostrel::automation::test {

inline std::atomic<int> liveFakes{0};

// A lambda object counted in liveFakes.
class Fake : public ostrel::testing::LambdaObject {
 public:
  Fake() : LambdaObject(&liveFakes) {}
};

// Serve a fake and keep a pointer to it for inspection while it lives.
inline Object serveFake(std::unique_ptr<Fake> fake, Fake** seen = nullptr) {
  if (seen) *seen = fake.get();
  return serve(std::move(fake));
}

// An object whose default value member answers `value`.
inline Object withDefault(Value value) {
  auto fake = std::make_unique<Fake>();
  fake->on(u"", [value](unsigned, std::span<Param>) { return value; });
  return serveFake(std::move(fake));
}

using ostrel::testing::errorOf;

// Run `f` on a thread of its own, as a client's thread runs: on Windows in
// its own single-threaded apartment, which ends before the thread does.
template <class F>
void runOnThread(F f) {
  std::thread([&f] {
#ifdef _WIN32
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(hr));
    f();
    CoUninitialize();
#else
    f();
#endif
  }).join();
}

// Every test runs under en-US, whatever the machine's locale.
class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocaleForTesting("en-US");
    baseline_ = liveFakes.load();
  }
  void TearDown() override { EXPECT_EQ(liveFakes.load(), baseline_) << "a served object leaked"; }

 private:
  int baseline_ = 0;
};

inline std::string show(std::u16string_view s) { return toUtf8(s); }

}  // namespace ostrel::automation::test
