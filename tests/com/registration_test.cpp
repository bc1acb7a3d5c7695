// Process-local classes: registerClass makes a ProgID that CLSIDFromProgID
// and CoCreateInstance find (so create() does too, as would code in another
// module of the process), a later registration hides an earlier one until it
// ends, and reset() leaves the current user's classes as they were.
#include <gtest/gtest.h>

#include <thread>

#include "doubles.h"

namespace ostrel::comtest {
namespace {

constexpr const char16_t* kProgId = u"OstrelTest.Registered";

// Makes a factory that builds a new object on each call. It captures the text as a bare pointer,
// so callers must pass a string that outlives the registration, as literals do. The optional
// counter is raised once per creation.
Factory answering(const char16_t* text, int* made = nullptr) {
  return [text, made] {
    if (made != nullptr) ++*made;
    auto object = std::make_unique<LambdaObject>();
    object->on(u"Name", [text](unsigned, std::span<Param>) { return Value::text(text); });
    return serve(std::move(object));
  };
}

// Asks the platform, not this library, so it shows what other code in the process would find.
bool progIdKnown(const wchar_t* progId) {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(progId, &clsid));
}

// Returns 0 when creation succeeds. It also expects the source "Ostrel", so a test has to make
// that the current ErrorSource before calling it.
std::int32_t createError(std::u16string_view progId) {
  try {
    create(progId);
  } catch (const Error& e) {
    EXPECT_EQ(e.state().source, u"Ostrel");
    EXPECT_EQ(e.state().description, u"ActiveX component can't create object");
    return e.number();
  }
  return 0;
}

TEST(ComRegistration, CreateFindsTheClassThroughItsProgId) {
  int made = 0;
  ClassRegistration registration = registerClass(kProgId, answering(u"first", &made));
  ASSERT_TRUE(progIdKnown(L"OstrelTest.Registered"));
  ASSERT_TRUE(progIdKnown(L"ostreltest.registered"));

  // The platform's own route, as another module of the process takes it.
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"OstrelTest.Registered", &clsid), S_OK);
  IDispatch* raw = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&raw)),
            S_OK);
  Object viaCom = Object::attach(raw);
  EXPECT_EQ(toText(viaCom.get(u"Name")), u"first");

  Object viaCreate = create(kProgId);
  EXPECT_NE(served(viaCreate), nullptr);
  EXPECT_EQ(toText(viaCreate.get(u"Name")), u"first");
  EXPECT_EQ(made, 2);
}

TEST(ComRegistration, LaterRegistrationHidesEarlierUntilItEnds) {
  ClassRegistration first = registerClass(kProgId, answering(u"first"));
  {
    ClassRegistration second = registerClass(kProgId, answering(u"second"));
    EXPECT_EQ(toText(create(kProgId).get(u"Name")), u"second");
  }
  EXPECT_EQ(toText(create(kProgId).get(u"Name")), u"first");
  // The move hands the registration over, so the class must still be found. Resetting moved then
  // ends it, although first is still in scope.
  ClassRegistration moved = std::move(first);
  EXPECT_EQ(toText(create(kProgId).get(u"Name")), u"first");
  moved.reset();
  ErrorSource source(u"Ostrel");
  EXPECT_EQ(createError(kProgId), 429);
}

TEST(ComRegistration, ResetRemovesTheKeysAndRestoresWhatWasThere) {
  const wchar_t* key = L"Software\\Classes\\OstrelTest.Existing\\CLSID";
  const wchar_t* before = L"{00000000-0000-0000-C000-000000000046}";
  HKEY k = nullptr;
  // Plants a per-user class of the same name, as if it had been installed earlier, so there is
  // something to restore.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  // The size is in bytes and includes the terminating null: 38 characters plus one, times two, is
  // 78.
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(before),
                 static_cast<DWORD>((lstrlenW(before) + 1) * sizeof(wchar_t)));
  RegCloseKey(k);

  {
    ClassRegistration registration = registerClass(u"OstrelTest.Existing", answering(u"x"));
    EXPECT_EQ(toText(create(u"OstrelTest.Existing").get(u"Name")), u"x");
  }
  wchar_t value[64] = {};
  DWORD size = sizeof value;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(value, before);
  // Removes the planted key, which would otherwise remain in the user's registry after the test.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\OstrelTest.Existing");

  { ClassRegistration registration = registerClass(kProgId, answering(u"x")); }
  EXPECT_FALSE(progIdKnown(L"OstrelTest.Registered"));
  HKEY gone = nullptr;
  // With nothing there before, the ProgID key itself must go, not just the CLSID below it.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\OstrelTest.Registered", 0,
                          KEY_READ, &gone),
            ERROR_SUCCESS);
}

TEST(ComRegistration, UnknownProgIdAndRefusedCreationAre429) {
  ErrorSource source(u"Ostrel");
  EXPECT_EQ(createError(u"OstrelTest.NotRegistered"), 429);
  // The factory raises its own source and text, but createError expects "Ostrel" and the standard
  // description, so the factory's details must not come through.
  ClassRegistration refusing = registerClass(kProgId, []() -> Object {
    ErrorState refused{429, u"Fake", u"refused", u"", 0};
    raise(refused);
  });
  EXPECT_EQ(createError(kProgId), 429);
}

TEST(ComRegistration, OtherApartmentsOfThisModuleFindTheClassToo) {
  ClassRegistration registration = registerClass(kProgId, answering(u"shared"));
  // A thread's apartment model is fixed once chosen, so each model gets a new thread.
  for (const DWORD model : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
    std::u16string name;
    std::thread t([&] {
      ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, model)));
      // An exception that left the thread function would end the process, so it is turned into a
      // test failure here.
      try {
        name = toText(create(kProgId).get(u"Name"));
      } catch (const Error& e) {
        ADD_FAILURE() << e.what();
      }
      CoUninitialize();
    });
    // Joining first makes it valid to read name. If the thread gave up early, name is still empty
    // and the check fails.
    t.join();
    EXPECT_EQ(name, u"shared") << model;
  }
}

}  // namespace
}  // namespace ostrel::comtest
