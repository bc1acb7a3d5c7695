// The behaviour suites' entry point on Windows: the main thread runs in a
// single-threaded apartment, as a COM client's user interface thread does.
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return 2;
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
