// Every COM edge of the backend reports an error with the one status rule:
// an error number that would read as success (0, or above 65535) fails as
// E_FAIL, through a served IDispatch (with and without an EXCEPINFO), a
// served typed slot and a class object's CreateInstance (which then hands
// out no object). And each kind of exception, at each kind of edge, gives
// the same status and error information.
#include <gtest/gtest.h>

#include <functional>

#include "automation/com/foundation_idl.h"
#include "automation/com/handles.h"
#include "automation/com/object.h"
#include "automation/foundation.h"
#include "doubles.h"
#include "tests/support/thrown_kinds.h"

namespace ostrel::comtest {
namespace {

using com::ComPtr;

// Pairs a raised error number with the HRESULT that a caller must see for it at each of the three
// edges tested here.
struct StatusCase {
  std::int32_t number;
  HRESULT status;
};

// 65535 is 0xFFFF, so it still fits the low word and gives 0x800AFFFF. 65536 is 0x10000: as an
// HRESULT its sign bit is clear, so it would pass for success and becomes E_FAIL. -1 already has
// the sign bit set and goes out unchanged as 0xFFFFFFFF.
const StatusCase kCases[] = {
    {0, E_FAIL},
    {65536, E_FAIL},
    {70000, E_FAIL},
    {65535, static_cast<HRESULT>(0x800AFFFFu)},
    {-1, static_cast<HRESULT>(0xFFFFFFFFu)},
};

ErrorState raisedWith(std::int32_t number) {
  return {number, u"Test.Edge", u"edge failed", u"", 0};
}

// A map whose Count raises the given error.
class FailingMap final : public ValueMapServer {
 public:
  explicit FailingMap(std::int32_t number) : number_(number) {}
  void storeValue(std::u16string, Value&) override {}
  void storeObject(std::u16string, Value&) override {}
  Value item(std::u16string_view) override { return Value(); }
  // There is no return value because raise leaves by an exception.
  std::int32_t count() override { raise(raisedWith(number_)); }
  std::u16string key(std::int32_t) override { return {}; }

 private:
  std::int32_t number_;
};

// A served object whose method Fail runs `fail`, and the DISPID of Fail.
Object serveFailing(std::function<void()> fail, DISPID& id) {
  auto object = std::make_unique<LambdaObject>();
  object->on(u"Fail", [fail](unsigned, std::span<Param>) -> Value {
    fail();
    return Value();
  });
  Object served = serve(std::move(object));
  LPOLESTR name = const_cast<LPOLESTR>(L"Fail");
  EXPECT_EQ(static_cast<IDispatch*>(served.handle())->GetIDsOfNames(IID_NULL, &name, 1, 0, &id),
            S_OK);
  return served;
}

TEST(ComBoundary, ServedInvokeFailsWithTheStatusOfTheNumber) {
  for (const auto& c : kCases) {
    DISPID id = 0;
    const Object o = serveFailing([&] { raise(raisedWith(c.number)); }, id);
    auto* dispatch = static_cast<IDispatch*>(o.handle());
    DISPPARAMS none{nullptr, nullptr, 0, 0};

    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              c.status)
        << c.number;
    EXCEPINFO info{};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
              DISP_E_EXCEPTION)
        << c.number;
    EXPECT_EQ(info.scode, c.status) << c.number;
    EXPECT_STREQ(info.bstrDescription, L"edge failed");
    com::clearExcepInfo(&info);
  }
}

TEST(ComBoundary, ServedSlotFailsWithTheStatusAndItsErrorInfo) {
  for (const auto& c : kCases) {
    Object map = serveValueMap(std::make_unique<FailingMap>(c.number));
    // The typed interface is called through its vtable, so the failing status comes straight from
    // get_Count and the details can only travel in the thread's error object.
    const auto typed = ComPtr<IUnknown>::share(static_cast<IUnknown*>(map.handle()))
                           .query<IValueMap>(IID_IValueMap);
    ASSERT_TRUE(typed);
    LONG count = 7;
    EXPECT_EQ(typed->get_Count(&count), c.status) << c.number;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so S_OK in a later round proves that
    // this round's call set a new one.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK) << c.number;
    EXPECT_EQ(com::errorStateFrom(info.get(), c.number), raisedWith(c.number));
  }
}

TEST(ComBoundary, FactoryThatRaisesHandsOutNothingAndFails) {
  for (const auto& c : kCases) {
    ClassRegistration registration =
        registerClass(u"OstrelTest.Refusing", [&]() -> Object { raise(raisedWith(c.number)); });
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"OstrelTest.Refusing", &clsid), S_OK);
    // Starts non-null, so the null check below shows that the call cleared the pointer and did not
    // merely leave it alone.
    void* made = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &made),
              c.status)
        << c.number;
    EXPECT_EQ(made, nullptr) << c.number;
  }
}

// A map whose Count throws what it is given.
class ThrowingMap final : public ValueMapServer {
 public:
  explicit ThrowingMap(const testing::ThrownKind& kind) : kind_(kind) {}
  void storeValue(std::u16string, Value&) override {}
  void storeObject(std::u16string, Value&) override {}
  Value item(std::u16string_view) override { return Value(); }
  std::int32_t count() override {
    kind_.raise();
    return 0;
  }
  std::u16string key(std::int32_t) override { return {}; }

 private:
  const testing::ThrownKind& kind_;
};

// The thread's error information after a failed call, under `number`.
ErrorState threadErrorInfo(std::int32_t number) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return {};
  return com::errorStateFrom(info.get(), number);
}

// An exported function of a DLL: its body throws, its edge answers.
HRESULT exportedFunction(const testing::ThrownKind& kind) noexcept {
  try {
    kind.raise();
    return S_OK;
  } catch (...) {
    return com::statusFromCaught();
  }
}

TEST(ComBoundary, EachKindThrownAtEachEdgeGivesOneStatusAndErrorInfo) {
  const ErrorSource caller(testing::kEdgeCaller);
  for (const auto& kind : testing::thrownKinds()) {
    const ErrorState& expected = kind.expected;
    const auto status = static_cast<HRESULT>(statusFromNumber(expected.number));
    SetErrorInfo(0, nullptr);

    // An exported function (registration, DllGetClassObject, DllInstall).
    EXPECT_EQ(exportedFunction(kind), status) << kind.name;
    EXPECT_EQ(threadErrorInfo(expected.number), expected) << kind.name;

    // A served IDispatch, with an EXCEPINFO and without one.
    DISPID id = 0;
    const Object served = serveFailing(kind.raise, id);
    auto* dispatch = static_cast<IDispatch*>(served.handle());
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO info{};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
              DISP_E_EXCEPTION)
        << kind.name;
    EXPECT_EQ(info.scode, status) << kind.name;
    ErrorState reported = com::takeExcepInfo(info);
    reported.number = expected.number;  // read back from the status
    EXPECT_EQ(reported, expected) << kind.name;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              status)
        << kind.name;
    EXPECT_EQ(threadErrorInfo(expected.number), expected) << kind.name;

    // A typed slot of a served object.
    Object map = serveValueMap(std::make_unique<ThrowingMap>(kind));
    const auto typed = ComPtr<IUnknown>::share(static_cast<IUnknown*>(map.handle()))
                           .query<IValueMap>(IID_IValueMap);
    ASSERT_TRUE(typed);
    LONG count = 7;
    EXPECT_EQ(typed->get_Count(&count), status) << kind.name;
    EXPECT_EQ(threadErrorInfo(expected.number), expected) << kind.name;

    // A class object whose instance cannot be made.
    const auto factory = com::makeClassFactory([&]() -> Object {
      kind.raise();
      return Object();
    });
    void* made = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &made), status) << kind.name;
    EXPECT_EQ(made, nullptr) << kind.name;
    EXPECT_EQ(threadErrorInfo(expected.number), expected) << kind.name;
  }
}

}  // namespace
}  // namespace ostrel::comtest
