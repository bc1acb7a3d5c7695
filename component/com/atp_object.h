// The COM face of clsATP: the dual interface _clsATP (its own slots and
// IDispatch over the embedded type library) and ISupportErrorInfo.
#pragma once

#include <atomic>

#include "Ostrel_h.h"
#include "component/com/win.h"

namespace ostrel::com {

class ATPObject final : public _clsATP, public ISupportErrorInfo {
 public:
  ATPObject() noexcept;
  ATPObject(const ATPObject&) = delete;
  ATPObject& operator=(const ATPObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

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
  ~ATPObject();
  // The type information of _clsATP, loaded on first use and kept while
  // this instance lives.
  HRESULT typeInfo() noexcept;
  HRESULT invokeSlot(DISPID member, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                     UINT* argErr) noexcept;

  std::atomic<ULONG> refs_{1};
  ITypeInfo* dispatchInfo_ = nullptr;
  ITypeInfo* interfaceInfo_ = nullptr;
};

}  // namespace ostrel::com
