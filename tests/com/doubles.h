// Test doubles for the COM backend: a ServerObject built from lambdas that
// counts its live instances, and a hand-written IDispatch that records what
// arrives on the wire and answers with a chosen status.
#pragma once

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/com/interop.h"
#include "tests/support/lambda_object.h"

namespace ostrel::comtest {

using namespace ostrel::automation;

// A served object whose members are lambdas (tests/support/lambda_object.h).
using ostrel::testing::LambdaObject;

// Serve a LambdaObject and keep a pointer to it for inspection.
inline Object serveLambda(std::unique_ptr<LambdaObject> object, LambdaObject** out = nullptr) {
  if (out != nullptr) *out = object.get();
  return serve(std::move(object));
}

// One Invoke as the hand-written IDispatch saw it.
struct WireCall {
  DISPID id = 0;
  WORD flags = 0;
  std::vector<VARTYPE> types;  // rgvarg order (last argument first)
  std::vector<DISPID> named;
  bool wantsResult = false;
};

// IDispatch with one member "M" (DISPID 7). Invoke records the call, then
// runs `answer` (which may write through by-reference arguments) and
// returns its status.
class WireDispatch final : public IDispatch {
 public:
  std::function<HRESULT(DISPPARAMS*, VARIANT*, EXCEPINFO*)> answer =
      [](DISPPARAMS*, VARIANT*, EXCEPINFO*) { return S_OK; };
  std::vector<WireCall> calls;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
  // Owned by the test (on its stack): the count only shows what is held.
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                          DISPID* ids) override {
    if (lstrcmpiW(names[0], L"M") == 0) {
      ids[0] = 7;
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    WireCall call;
    call.id = id;
    call.flags = flags;
    call.wantsResult = result != nullptr;
    for (UINT i = 0; i < params->cArgs; ++i) call.types.push_back(params->rgvarg[i].vt);
    for (UINT i = 0; i < params->cNamedArgs; ++i)
      call.named.push_back(params->rgdispidNamedArgs[i]);
    calls.push_back(call);
    return answer(params, result, info);
  }
};

}  // namespace ostrel::comtest
