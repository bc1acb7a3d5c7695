// The COM face of clsATP: the dual interface _clsATP (its own slots and
// IDispatch over the embedded type library) and ISupportErrorInfo.
#pragma once

#include "Ostrel_h.h"
#include "automation/com/object.h"
#include "component/com/win.h"

namespace ostrel::com {

class ATPObject final : public automation::com::ComObject<ATPObject, _clsATP, ISupportErrorInfo> {
 public:
  ATPObject() noexcept;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // _clsATP
  HRESULT STDMETHODCALLTYPE Show(LONG aItemID, DATE aDate, LONG lBomInterID,
                                 VARIANT_BOOL* pResult) override;
  HRESULT STDMETHODCALLTYPE GetLocalCnn(BSTR* pResult) override;

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  ~ATPObject() override;
  // The type information of _clsATP, loaded on first use and kept while
  // this instance lives.
  HRESULT typeInfo() noexcept;
  HRESULT invokeSlot(DISPID member, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                     UINT* argErr) noexcept;

  automation::com::ComPtr<ITypeInfo> dispatchInfo_;
  automation::com::ComPtr<ITypeInfo> interfaceInfo_;
};

}  // namespace ostrel::com
