// A client of Ostrel.dll without registration: it builds an activation
// context from the side-by-side manifest beside it, creates "Ostrel.clsATP"
// in it, and calls GetLocalCnn and Show through the interface's own slots and
// through IDispatch. It prints what it sees, one line per step, for the test
// script to compare; before and after the context, the class must not be
// found.
//
// With "-" in place of MANIFEST it builds no context: the class must then
// come from the program's own application manifest.
//
// Usage: regfree_client.exe MANIFEST|- [ITEM]
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Ostrel_h.h"

namespace {

std::wstring wide(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  return out;
}

// The thread's error information, as "source: description".
void printErrorInfo(const char* label, HRESULT hr) {
  std::printf("%s failed 0x%08lX", label, static_cast<unsigned long>(hr));
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    std::printf(" %ls: %ls", source ? source : L"", description ? description : L"");
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
  }
  std::printf("\n");
}

// Whether the class can be found outside any activation context.
void printLookup(const char* when) {
  CLSID clsid{};
  const HRESULT byName = CLSIDFromProgID(L"Ostrel.clsATP", &clsid);
  IUnknown* object = nullptr;
  const HRESULT byId = CoCreateInstance(CLSID_clsATP, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&object));
  if (object) object->Release();
  std::printf("%s: ProgID 0x%08lX, create 0x%08lX\n", when, static_cast<unsigned long>(byName),
              static_cast<unsigned long>(byId));
}

void callThroughSlots(_clsATP* atp, long item) {
  BSTR cnn = nullptr;
  HRESULT hr = atp->GetLocalCnn(&cnn);
  if (SUCCEEDED(hr)) {
    std::printf("slot GetLocalCnn: [%ls]\n", cnn ? cnn : L"");
  } else {
    printErrorInfo("slot GetLocalCnn", hr);
  }
  SysFreeString(cnn);
  VARIANT_BOOL shown = VARIANT_TRUE;
  hr = atp->Show(item, 0.0, 0, &shown);
  if (SUCCEEDED(hr)) {
    std::printf("slot Show: %d\n", shown);
  } else {
    printErrorInfo("slot Show", hr);
  }
}

// One late-bound call by name; args in Invoke's order (last first).
void invoke(IDispatch* dispatch, const wchar_t* name, VARIANT* args, UINT count) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    std::printf("dispatch %ls: GetIDsOfNames failed 0x%08lX\n", name,
                static_cast<unsigned long>(hr));
    return;
  }
  DISPPARAMS params{args, nullptr, count, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO error{};
  hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                        &error, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    std::printf("dispatch %ls (0x%08lX): exception 0x%08lX %ls: %ls\n", name,
                static_cast<unsigned long>(id), static_cast<unsigned long>(error.scode),
                error.bstrSource ? error.bstrSource : L"",
                error.bstrDescription ? error.bstrDescription : L"");
  } else if (FAILED(hr)) {
    std::printf("dispatch %ls: Invoke failed 0x%08lX\n", name, static_cast<unsigned long>(hr));
  } else if (V_VT(&result) == VT_BSTR) {
    std::printf("dispatch %ls (0x%08lX): [%ls]\n", name, static_cast<unsigned long>(id),
                V_BSTR(&result) ? V_BSTR(&result) : L"");
  } else if (V_VT(&result) == VT_BOOL) {
    std::printf("dispatch %ls (0x%08lX): %d\n", name, static_cast<unsigned long>(id),
                V_BOOL(&result));
  } else {
    std::printf("dispatch %ls: result of type %u\n", name, V_VT(&result));
  }
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  VariantClear(&result);
}

// Finds the class by its ProgID and by its class ID where the client stands
// (`where`: in a context it made, or in the process's own), creates it and
// calls it through the slots and through IDispatch.
void useClass(const char* where, long item) {
  // Wine hands out an alias of the class ID for a ProgID found in an
  // activation context, so what counts is that both create the class.
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(L"Ostrel.clsATP", &clsid);
  std::printf("%s: ProgID 0x%08lX\n", where, static_cast<unsigned long>(hr));
  IUnknown* byId = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_clsATP, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IUnknown, reinterpret_cast<void**>(&byId));
  if (byId) byId->Release();
  std::printf("create by class ID 0x%08lX\n", static_cast<unsigned long>(created));
  _clsATP* atp = nullptr;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP,
                          reinterpret_cast<void**>(&atp));
  }
  std::printf("create by ProgID 0x%08lX\n", static_cast<unsigned long>(hr));
  if (atp) {
    callThroughSlots(atp, item);
    invoke(atp, L"GetLocalCnn", nullptr, 0);
    VARIANT args[1];
    VariantInit(&args[0]);
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = item;
    invoke(atp, L"Show", args, 1);
    atp->Release();
  }
}

int run(const std::wstring& manifest, long item) {
  printLookup("before the context");

  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.lpSource = manifest.c_str();
  const std::wstring folder = manifest.substr(0, manifest.find_last_of(L"\\/") + 1);
  context.lpAssemblyDirectory = folder.c_str();
  context.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
  HANDLE handle = CreateActCtxW(&context);
  if (handle == INVALID_HANDLE_VALUE) {
    std::printf("CreateActCtx failed %lu\n", GetLastError());
    return 1;
  }
  ULONG_PTR cookie = 0;
  if (!ActivateActCtx(handle, &cookie)) {
    std::printf("ActivateActCtx failed %lu\n", GetLastError());
    ReleaseActCtx(handle);
    return 1;
  }
  useClass("in the context", item);
  DeactivateActCtx(0, cookie);
  ReleaseActCtx(handle);
  printLookup("after the context");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: regfree_client MANIFEST|- [ITEM]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const long item = argc > 2 ? std::atol(argv[2]) : 42;
  int rc = 0;
  if (std::string(argv[1]) == "-") {
    // No context of its own: the class must come from the program's
    // application manifest (the process's default context).
    useClass("in the process", item);
  } else {
    rc = run(wide(argv[1]), item);
  }
  CoUninitialize();
  return rc;
}
