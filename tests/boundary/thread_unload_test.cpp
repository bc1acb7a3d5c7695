// Threads and unloading with the real Ostrel.dll under Wine: two
// apartment-threaded threads each create clsATP and call it, so that the
// DLL keeps the thread's text catalog (a host object) in the thread's slot;
// both hold theirs at the same time. What a thread holds is released when
// its apartment ends (its last CoUninitialize); a thread that ends without
// one has its objects abandoned, not called. Afterwards CoFreeUnusedLibraries
// runs, the process ends, and nothing crashes.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Ostrel_h.h"
#include "automation/automation.h"
#include "host/foundation.h"
#include "tests/support/barrier.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Param;
using automation::Value;
using testing::sameName;

constexpr int kThreads = 3;
// Live text catalogs, per thread; and whether each thread's catalog was
// ever asked for a phrase.
std::atomic<int> liveCatalogs[kThreads];
std::atomic<int> lookups[kThreads];

// A text catalog that counts itself and answers every phrase with itself.
class Catalog final : public automation::ServerObject {
 public:
  explicit Catalog(int thread) : thread_(thread) { ++liveCatalogs[thread_]; }
  ~Catalog() override { --liveCatalogs[thread_]; }
  bool hasMember(std::u16string_view name) const override {
    return sameName(name, u"ResFileBaseName") || sameName(name, u"LanguageID") ||
           sameName(name, u"LoadString");
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (sameName(name, u"LoadString")) {
      ++lookups[thread_];
      return args.empty() ? Value() : args[0].value;
    }
    Value& property = sameName(name, u"LanguageID") ? language_ : baseName_;
    if (kind & automation::Put) {
      property = args.back().value;
      return {};
    }
    return property;
  }

 private:
  int thread_;
  Value language_;
  Value baseName_;
};

// A member that answers one value.
class Answer final : public automation::ServerObject {
 public:
  Answer(std::u16string member, Value value) : member_(std::move(member)), value_(value) {}
  bool hasMember(std::u16string_view name) const override { return sameName(name, member_); }
  Value invoke(std::u16string_view, unsigned, std::span<Param>) override { return value_; }

 private:
  std::u16string member_;
  Value value_;
};

std::wstring dllPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"Ostrel.dll";
}

using Entry = HRESULT(STDAPICALLTYPE*)();
HRESULT callExport(HMODULE module, const char* name) {
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry ? entry() : E_NOTIMPL;
}

// The stand-ins a thread's Show needs to get as far as the catalog, for this
// thread's apartment. One thread at a time registers, calls and lets go of
// them (the registrations are per ProgID in the process); the catalog that
// the DLL keeps stays.
std::mutex registrationTurn;

struct Outcome {
  bool created = false;
  HRESULT showStatus = S_OK;
  int heldAfterCall = -1;
  int heldAfterUninitialize = -1;
};

void useTheComponent(int k, Outcome& out) {
  const std::lock_guard turn(registrationTurn);
  std::vector<automation::ClassRegistration> registrations;
  registrations.push_back(automation::registerClass(
      u"VornText.Catalog", [k] { return automation::serve(std::make_unique<Catalog>(k)); }));
  registrations.push_back(automation::registerClass(u"VornLocale.LanguageSource", [] {
    return automation::serve(std::make_unique<Answer>(u"CurrentLanguage", Value::text(u"en")));
  }));
  registrations.push_back(automation::registerClass(u"VornLocale.DateFormatter", [] {
    return automation::serve(
        std::make_unique<Answer>(u"VornDateFormat", Value::text(u"2026-12-31")));
  }));
  auto foundation = host::registerFoundation();

  CLSID clsid{};
  _clsATP* atp = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(L"Ostrel.clsATP", &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP,
                                 reinterpret_cast<void**>(&atp)))) {
    out.created = true;
    VARIANT_BOOL result = VARIANT_FALSE;
    // The report cannot run here (there is no data gateway); the caption
    // lookup before that keeps the thread's catalog.
    out.showStatus = atp->Show(42, 0.0, 0, &result);
    atp->Release();
  }
  out.heldAfterCall = liveCatalogs[k].load();
  foundation.reset();
  registrations.clear();
}

TEST(ThreadsAndUnloading, EachApartmentReleasesWhatItHoldsWhenItEnds) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    HMODULE module = LoadLibraryW(dllPath().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(callExport(module, "DllRegisterServer"), S_OK);
    FreeLibrary(module);
  }

  Outcome outcome[kThreads];
  ostrel::testing::Barrier allHold(2);
  auto apartment = [&](int k, bool uninitialize) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    useTheComponent(k, outcome[k]);
    if (uninitialize) {
      // Both threads hold their catalogs at the same time before either
      // apartment ends.
      allHold.arriveAndWait();
      CoUninitialize();
      outcome[k].heldAfterUninitialize = liveCatalogs[k].load();
    }
  };
  std::thread first(apartment, 0, true);
  std::thread second(apartment, 1, true);
  first.join();
  second.join();

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(outcome[k].created);
    EXPECT_EQ(outcome[k].showStatus, static_cast<HRESULT>(0x800A01AD));  // no gateway: 429
    EXPECT_GT(lookups[k].load(), 0);
    EXPECT_EQ(outcome[k].heldAfterCall, 1);
    EXPECT_EQ(outcome[k].heldAfterUninitialize, 0);
  }

  // A thread that ends without ending its apartment: what it holds is
  // abandoned at its exit, not called (its catalog is never released).
  std::thread third(apartment, 2, false);
  third.join();
  EXPECT_TRUE(outcome[2].created);
  EXPECT_EQ(outcome[2].heldAfterCall, 1);
  EXPECT_EQ(liveCatalogs[2].load(), 1);

  // No instance is alive: the DLL may be unloaded as far as it is
  // concerned, and freeing unused libraries does not crash anything.
  HMODULE loaded = GetModuleHandleW(dllPath().c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(callExport(loaded, "DllCanUnloadNow"), S_OK);
  CoFreeUnusedLibraries();
  CoFreeUnusedLibraries();

  // An instance made afterwards, on this thread, works as before.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Ostrel.clsATP", &clsid), S_OK);
  _clsATP* atp = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP,
                             reinterpret_cast<void**>(&atp)),
            S_OK);
  loaded = GetModuleHandleW(dllPath().c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(callExport(loaded, "DllCanUnloadNow"), S_FALSE);
  BSTR cnn = nullptr;
  EXPECT_EQ(atp->GetLocalCnn(&cnn), static_cast<HRESULT>(0x800A01AD));  // no environment
  atp->Release();
  EXPECT_EQ(callExport(loaded, "DllCanUnloadNow"), S_OK);

  EXPECT_EQ(callExport(loaded, "DllUnregisterServer"), S_OK);
  CoFreeUnusedLibraries();
  CoUninitialize();
}

}  // namespace
}  // namespace ostrel
