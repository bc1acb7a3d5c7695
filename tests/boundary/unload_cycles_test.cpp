// A host that uses clsATP now and then and frees unused libraries between
// uses, for a long time: the process must not run out of anything. Its own
// process, so that the DLL is first loaded here.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ostrel
