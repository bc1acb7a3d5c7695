// Ostrel.dll under Wine with the stand-in host of OstrelHost.dll, from many
// threads at once: sixteen single-threaded apartments, each round creating
// clsATP, calling it, freeing unused libraries and ending its apartment; and
// clients whose threads are in the multithreaded apartment, which reach the
// Apartment-model class through COM's proxies. Every call's result is
// checked, and afterwards neither DLL holds anything alive. Each test its own
// process, next to the DLLs.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Ostrel_h.h"
#include "automation/com/handles.h"
#include "tests/support/barrier.h"

namespace ostrel {
namespace {

using automation::com::Bstr;
using automation::com::ComPtr;

constexpr wchar_t kCnn[] = L" Provider=SQLite;Data Source=apartments.db ";
constexpr wchar_t kReportError[] = L"The report failed in this apartment";

std::wstring besideMe(const wchar_t* file) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L'\\') + 1) + file;
}

HRESULT callExport(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(besideMe(dll).c_str());
  if (!module) return E_UNEXPECTED;
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry ? entry() : E_NOTIMPL;
}

int rounds() {
  const char* v = std::getenv("OSTREL_APARTMENT_ROUNDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

// Both DLLs registered for the test (the stand-ins by their class IDs, so
// that every apartment finds them), the runner failing with a text; removed
// again at the end.
class Registered : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _wputenv_s(L"OSTREL_LOCAL_CNN", kCnn);
    _wputenv_s(L"OSTREL_RUNNER_FAIL", kReportError);
    for (const wchar_t* dll : {L"Ostrel.dll", L"OstrelHost.dll"}) {
      HMODULE module = LoadLibraryW(besideMe(dll).c_str());
      ASSERT_NE(module, nullptr);
      ASSERT_EQ(callExport(dll, "DllRegisterServer"), S_OK);
    }
  }
  static void TearDownTestSuite() {
    for (const wchar_t* dll : {L"Ostrel.dll", L"OstrelHost.dll"}) {
      EXPECT_EQ(callExport(dll, "DllUnregisterServer"), S_OK);
    }
  }
};

// One use of clsATP on the calling thread: GetLocalCnn gives the host's
// connection string, Show the runner's error text as error -1 (the text in
// the thread's error information, which Wine does not carry back through a
// proxy: `direct` says whether the object is in this apartment). What broke,
// or nothing.
std::string useOnce(const ComPtr<_clsATP>& atp, bool direct) {
  Bstr cnn;
  HRESULT hr = atp->GetLocalCnn(cnn.put());
  if (hr != S_OK) return "GetLocalCnn failed " + std::to_string(hr);
  if (cnn.text() != reinterpret_cast<const char16_t*>(kCnn)) return "GetLocalCnn gave another text";
  VARIANT_BOOL shown = VARIANT_TRUE;
  hr = atp->Show(42, 0.0, 0, &shown);
  if (hr != static_cast<HRESULT>(0xFFFFFFFF)) return "Show gave " + std::to_string(hr);
  if (!direct) return {};
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return "Show left no error information";
  Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  if (description.text() != reinterpret_cast<const char16_t*>(kReportError) ||
      source.text() != u"-1") {
    return "Show's error information is wrong";
  }
  return {};
}

ComPtr<_clsATP> createAtp(HRESULT& hr) {
  CLSID clsid{};
  ComPtr<_clsATP> atp;
  hr = CLSIDFromProgID(L"Ostrel.clsATP", &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP, atp.putVoid());
  }
  return atp;
}

// Thread-local storage indexes in use: the lowest free one.
DWORD lowestFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  TlsFree(index);
  return index;
}

TEST_F(Registered, SixteenApartmentsCreateCallUninitializeAndFreeUnusedLibraries) {
  constexpr int kApartments = 16;
  const int n = rounds();
  std::vector<std::string> problems(kApartments);
  std::vector<int> done(kApartments, 0);
  ostrel::testing::Barrier start(kApartments);
  const DWORD tlsBefore = lowestFreeTlsIndex();
  auto apartment = [&](int k) {
    start.arriveAndWait();
    for (int r = 0; r < n && problems[k].empty(); ++r) {
      const std::string where = "apartment " + std::to_string(k) + " round " + std::to_string(r);
      if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        problems[k] = where + ": CoInitializeEx";
        break;
      }
      {
        HRESULT hr = S_OK;
        const ComPtr<_clsATP> atp = createAtp(hr);
        if (!atp) {
          problems[k] = where + ": creation failed " + std::to_string(hr);
        } else if (std::string broke = useOnce(atp, true); !broke.empty()) {
          problems[k] = where + ": " + broke;
        }
      }
      CoFreeUnusedLibraries();
      CoUninitialize();
      done[k] = r + 1;
    }
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < kApartments; ++k) threads.emplace_back(apartment, k);
  for (auto& t : threads) t.join();

  for (int k = 0; k < kApartments; ++k) {
    EXPECT_EQ(problems[k], "");
    EXPECT_EQ(done[k], n) << "apartment " << k;
  }
  // Each apartment's catalog went with it: neither DLL has anything alive.
  EXPECT_EQ(callExport(L"Ostrel.dll", "DllCanUnloadNow"), S_OK);
  EXPECT_EQ(callExport(L"OstrelHost.dll", "DllCanUnloadNow"), S_OK);
  // A few indexes may be taken once; none per round.
  EXPECT_LT(lowestFreeTlsIndex(), tlsBefore + 16);
}

TEST_F(Registered, ClientsInTheMultithreadedApartmentCallThroughProxies) {
  constexpr int kClients = 8;
  const int n = rounds() * 4;
  std::vector<std::string> problems(kClients);
  ostrel::testing::Barrier start(kClients);
  auto client = [&](int k) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      problems[k] = "CoInitializeEx";
      return;
    }
    {
      HRESULT hr = S_OK;
      const ComPtr<_clsATP> atp = createAtp(hr);
      start.arriveAndWait();
      if (!atp) problems[k] = "creation failed " + std::to_string(hr);
      for (int r = 0; r < n && problems[k].empty(); ++r) {
        if (std::string broke = useOnce(atp, false); !broke.empty()) {
          problems[k] =
              "client " + std::to_string(k) + " round " + std::to_string(r) + ": " + broke;
        }
      }
      // The same object late-bound, from this thread.
      const ComPtr<IDispatch> dispatch = atp.query<IDispatch>(IID_IDispatch);
      DISPID id = 0;
      LPOLESTR name = const_cast<LPOLESTR>(L"GetLocalCnn");
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      if (problems[k].empty() &&
          (!dispatch ||
           dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) != S_OK ||
           dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                            nullptr, nullptr) != S_OK ||
           result.vt != VT_BSTR || std::wstring(result.bstrVal) != kCnn)) {
        problems[k] = "client " + std::to_string(k) + ": late-bound GetLocalCnn";
      }
      VariantClear(&result);
      // Late-bound Show: the error comes back in EXCEPINFO, through the proxy.
      LPOLESTR show = const_cast<LPOLESTR>(L"Show");
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_I4;
      item.lVal = 42;
      DISPPARAMS one{&item, nullptr, 1, 0};
      EXCEPINFO error{};
      if (problems[k].empty() &&
          (dispatch->GetIDsOfNames(IID_NULL, &show, 1, LOCALE_USER_DEFAULT, &id) != S_OK ||
           dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result,
                            &error, nullptr) != DISP_E_EXCEPTION ||
           error.scode != static_cast<SCODE>(0xFFFFFFFF) || !error.bstrDescription ||
           std::wstring(error.bstrDescription) != kReportError)) {
        problems[k] = "client " + std::to_string(k) + ": late-bound Show's EXCEPINFO";
      }
      SysFreeString(error.bstrSource);
      SysFreeString(error.bstrDescription);
      SysFreeString(error.bstrHelpFile);
      VariantClear(&result);
    }
    CoUninitialize();
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < kClients; ++k) threads.emplace_back(client, k);
  for (auto& t : threads) t.join();

  for (int k = 0; k < kClients; ++k) EXPECT_EQ(problems[k], "");
  EXPECT_EQ(callExport(L"Ostrel.dll", "DllCanUnloadNow"), S_OK);
}

}  // namespace
}  // namespace ostrel
