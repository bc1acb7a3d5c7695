// A host that uses clsATP now and then and frees unused libraries between
// uses, for a long time: the process must not run out of anything. Its own
// process, so that the DLL is first loaded here.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Ostrel_h.h"

namespace ostrel {
namespace {

std::wstring dllPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"Ostrel.dll";
}

HRESULT callExport(HMODULE module, const char* name) {
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry ? entry() : E_NOTIMPL;
}

// Thread-local storage indexes in use: the lowest free one.
DWORD lowestFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  TlsFree(index);
  return index;
}

TEST(UnloadCycles, UsingAndFreeingUnusedLibrariesTwoThousandTimes) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    HMODULE module = LoadLibraryW(dllPath().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(callExport(module, "DllRegisterServer"), S_OK);
    FreeLibrary(module);
  }
  const DWORD before = lowestFreeTlsIndex();
  for (int i = 0; i < 2000; ++i) {
    _clsATP* atp = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_clsATP, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP,
                               reinterpret_cast<void**>(&atp)),
              S_OK)
        << "round " << i;
    BSTR cnn = nullptr;
    // No environment is registered: the call fails, as it may in a host.
    EXPECT_EQ(atp->GetLocalCnn(&cnn), static_cast<HRESULT>(0x800A01AD));
    atp->Release();
    CoFreeUnusedLibraries();
  }
  // A few indexes may be taken once; none per round.
  EXPECT_LT(lowestFreeTlsIndex(), before + 16);

  HMODULE module = GetModuleHandleW(dllPath().c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(callExport(module, "DllCanUnloadNow"), S_OK);
  EXPECT_EQ(callExport(module, "DllUnregisterServer"), S_OK);
  CoUninitialize();
}

// Fiber-local storage indexes in use: the lowest free one.
DWORD lowestFreeFlsIndex() {
  const DWORD index = FlsAlloc(nullptr);
  FlsFree(index);
  return index;
}

// Threads that each make the DLL raise and catch errors (its runtime then
// keeps per-thread exception state) and end: what each thread kept is
// released as it ends, and the DLL's keys are not taken again per thread.
TEST(UnloadCycles, ThreadsThatRaiseErrorsInsideTheDllEndCleanly) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    HMODULE module = LoadLibraryW(dllPath().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(callExport(module, "DllRegisterServer"), S_OK);
    FreeLibrary(module);
  }
  DWORD before = 0;
  for (int i = 0; i < 200; ++i) {
    HRESULT created = E_FAIL, called = S_OK;
    std::thread thread([&] {
      if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
      _clsATP* atp = nullptr;
      created = CoCreateInstance(CLSID_clsATP, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP,
                                 reinterpret_cast<void**>(&atp));
      if (SUCCEEDED(created)) {
        BSTR cnn = nullptr;
        called = atp->GetLocalCnn(&cnn);  // no environment: error 429, raised inside
        atp->Release();
      }
      CoUninitialize();
    });
    thread.join();
    ASSERT_EQ(created, S_OK) << "round " << i;
    EXPECT_EQ(called, static_cast<HRESULT>(0x800A01AD)) << "round " << i;
    // The first round takes what the DLL keeps for good.
    if (i == 0) before = lowestFreeFlsIndex();
  }
  EXPECT_LT(lowestFreeFlsIndex(), before + 4);

  HMODULE module = GetModuleHandleW(dllPath().c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(callExport(module, "DllUnregisterServer"), S_OK);
  CoUninitialize();
}

}  // namespace
}  // namespace ostrel
