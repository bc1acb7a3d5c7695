#include "component/com/atp_object.h"

#include "component/clsATP.h"
#include "component/com/dispatch_args.h"
#include "component/com/errors.h"
#include "component/com/module.h"
#include "component/contract.h"

namespace ostrel::com {

namespace {
constexpr DISPID kShow = contract::kShow.dispid;
constexpr DISPID kGetLocalCnn = contract::kGetLocalCnn.dispid;
constexpr UINT kShowArgCount = static_cast<UINT>(contract::kShow.parameters.size());

// The VARIANT of Show's parameter `p` in a DISPPARAMS of all of them
// (rgvarg is in reverse order).
VARIANT& showArg(VARIANT (&args)[kShowArgCount], std::size_t p) noexcept {
  return args[kShowArgCount - 1 - p];
}
}  // namespace

ATPObject::ATPObject() noexcept { instanceCreated(); }

ATPObject::~ATPObject() { instanceDestroyed(); }

HRESULT ATPObject::typeInfo() noexcept {
  if (dispatchInfo_) return S_OK;
  return loadTypeInfo(dispatchInfo_, interfaceInfo_);
}

HRESULT ATPObject::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT ATPObject::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (iTInfo != 0) return DISP_E_BADINDEX;
  const HRESULT hr = typeInfo();
  if (FAILED(hr)) return hr;
  return dispatchInfo_.copyTo(ppTInfo);
}

HRESULT ATPObject::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                 DISPID* rgDispId) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const HRESULT hr = typeInfo();
  if (FAILED(hr)) return hr;
  return DispGetIDsOfNames(dispatchInfo_.get(), rgszNames, cNames, rgDispId);
}

HRESULT ATPObject::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                          DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                          UINT* puArgErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (dispIdMember != kShow && dispIdMember != kGetLocalCnn) return DISP_E_MEMBERNOTFOUND;
  // Both members are methods; callers may ask for them as a property read.
  if (!(wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = typeInfo();
  if (FAILED(hr)) return hr;

  // Hand ITypeInfo::Invoke the arguments complete, positional and of the
  // declared types: it does not supply the zero date for an omitted aDate.
  VARIANT args[kShowArgCount];
  DISPPARAMS call{nullptr, nullptr, 0, 0};
  if (dispIdMember == kShow) {
    ShowArgs show;
    hr = showArgsFrom(pDispParams, lcid, &show, puArgErr);
    if (FAILED(hr)) return hr;
    VARIANT& item = showArg(args, contract::kItemID);
    V_VT(&item) = VT_I4;
    V_I4(&item) = show.aItemID;
    VARIANT& date = showArg(args, contract::kDate);
    V_VT(&date) = VT_DATE;
    V_DATE(&date) = show.aDate;
    VARIANT& bom = showArg(args, contract::kBomInterID);
    V_VT(&bom) = VT_I4;
    V_I4(&bom) = show.lBomInterID;
    call.rgvarg = args;
    call.cArgs = kShowArgCount;
  } else if (pDispParams && pDispParams->cArgs != 0) {
    return DISP_E_BADPARAMCOUNT;
  }
  return invokeSlot(dispIdMember, &call, pVarResult, pExcepInfo, puArgErr);
}

HRESULT ATPObject::invokeSlot(DISPID member, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excepInfo, UINT* argErr) noexcept {
  automation::com::Variant ignored;
  EXCEPINFO platform{};
  InvokeFrame frame;
  enterInvokeFrame(&frame);
  HRESULT hr = interfaceInfo_->Invoke(static_cast<_clsATP*>(this), member, DISPATCH_METHOD, params,
                                      result ? result : ignored.get(), &platform, argErr);
  leaveInvokeFrame(&frame);
  clearExcepInfo(&platform);

  // No result leaves a failed call.
  if (FAILED(hr) && result) automation::com::Variant::attach(*result).reset();
  if (frame.failed) {
    // The slot failed: report exactly what it raised.
    if (frame.error.number != 0) {
      return reportInvokeError(excepInfo, frame.error, IID__clsATP);
    }
    // An error without a number to report: its status alone.
    if (excepInfo) {
      clearExcepInfo(excepInfo);
      excepInfo->scode = FAILED(hr) && hr != DISP_E_EXCEPTION ? hr : E_FAIL;
    }
    SetErrorInfo(0, nullptr);
    return DISP_E_EXCEPTION;
  }
  return hr;
}

HRESULT ATPObject::Show(LONG aItemID, DATE aDate, LONG lBomInterID, VARIANT_BOOL* pResult) {
  if (!pResult) return E_POINTER;
  *pResult = VARIANT_FALSE;
  return boundaryCall(IID__clsATP, [&] {
    *pResult = clsATP::Show(aItemID, aDate, lBomInterID) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT ATPObject::GetLocalCnn(BSTR* pResult) {
  if (!pResult) return E_POINTER;
  *pResult = nullptr;
  return boundaryCall(IID__clsATP,
                      [&] { *pResult = automation::com::Bstr(clsATP::GetLocalCnn()).detach(); });
}

HRESULT ATPObject::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID__clsATP) ? S_OK : S_FALSE;
}

}  // namespace ostrel::com
