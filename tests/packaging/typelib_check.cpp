// Loads the type library Ostrel 1.0 through the registry, as a program of
// this width does (LoadRegTypeLib), and prints "loaded" with the number of
// types it holds, or the failing status. Exit status 1 when it cannot load.
//
// Usage: typelib_check.exe
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>

#include "Ostrel_h.h"

int main() {
  ITypeLib* lib = nullptr;
  const HRESULT hr = LoadRegTypeLib(LIBID_Ostrel, 1, 0, LOCALE_NEUTRAL, &lib);
  if (FAILED(hr) || !lib) {
    std::printf("failed 0x%08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  std::printf("loaded, %u types\n", lib->GetTypeInfoCount());
  lib->Release();
  return 0;
}
