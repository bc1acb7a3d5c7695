/*
 * Turns the DISPPARAMS of a late-bound call into Show's typed arguments. A first pass assigns each
 * positional and named argument to its parameter and remembers its rgvarg index; a second takes
 * the parameters in contract order and unwraps, defaults or converts each. A bad name is therefore
 * reported before any conversion error, and a failure in the second pass can leave `out` partly
 * filled.
 */
#include "component/com/dispatch_args.h"

#include "automation/com/handles.h"

namespace ostrel::com {

namespace {

using contract::kShow;
constexpr UINT kParamCount = static_cast<UINT>(kShow.parameters.size());

// The argument itself, through any by-reference variants.
const VARIANT* unwrap(const VARIANT* v) noexcept {
  while (v && V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  return v;
}

// Omitted: not sent at all, or sent as the "missing" marker.
bool omitted(const VARIANT* v) noexcept {
  return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND) ||
         (V_VT(v) == (VT_BYREF | VT_ERROR) && V_ERRORREF(v) &&
          *V_ERRORREF(v) == DISP_E_PARAMNOTFOUND);
}

HRESULT convert(const VARIANT* v, VARTYPE type, LCID lcid, automation::com::Variant& out) noexcept {
  const HRESULT hr = VariantChangeTypeEx(out.put(), const_cast<VARIANT*>(v), lcid, 0, type);
  if (SUCCEEDED(hr)) return S_OK;
  // Any failure but overflow, even one unrelated to the types, is reported as a type mismatch.
  return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
}

}  // namespace

HRESULT showArgsFrom(const DISPPARAMS* params, LCID lcid, ShowArgs* out, UINT* argErr) noexcept {
  *out = ShowArgs{};
  const UINT count = params ? params->cArgs : 0;
  const UINT named = params ? params->cNamedArgs : 0;
  if (named > count || (count > 0 && !params->rgvarg) ||
      (named > 0 && !params->rgdispidNamedArgs)) {
    return E_INVALIDARG;
  }
  const UINT positional = count - named;
  if (positional > kParamCount) return DISP_E_BADPARAMCOUNT;

  // Each parameter's argument and its index in rgvarg (which is in reverse
  // order: the last positional argument first, after the named ones).
  const VARIANT* arg[kParamCount] = {};
  UINT index[kParamCount] = {};
  for (UINT i = 0; i < positional; ++i) {
    // With three positional arguments and none named, parameter 0 reads rgvarg[2]; with one
    // positional and one named it reads rgvarg[1], as the named one holds index 0.
    index[i] = count - 1 - i;
    arg[i] = &params->rgvarg[index[i]];
  }
  for (UINT j = 0; j < named; ++j) {
    const DISPID id = params->rgdispidNamedArgs[j];
    // A parameter that already has an argument was given twice, by position or by an earlier name;
    // that gets the same status as an unknown ID.
    if (id < 0 || static_cast<UINT>(id) >= kParamCount || arg[id]) {
      if (argErr) *argErr = j;
      return DISP_E_PARAMNOTFOUND;
    }
    index[id] = j;
    arg[id] = &params->rgvarg[j];
  }

  automation::com::Variant converted;
  for (UINT p = 0; p < kParamCount; ++p) {
    const contract::Parameter& param = kShow.parameters[p];
    const VARIANT* v = unwrap(arg[p]);
    if (omitted(v)) {
      if (!param.optional) {
        // An argument never sent has no index, so 0 is reported; a "missing" marker reports its
        // own.
        if (argErr) *argErr = arg[p] ? index[p] : 0;
        return DISP_E_PARAMNOTOPTIONAL;
      }
      continue;  // keeps its default
    }
    const HRESULT hr = convert(v, variantType(param.type), lcid, converted);
    if (FAILED(hr)) {
      if (argErr) *argErr = index[p];
      return hr;
    }
    const VARIANT* c = converted.get();
    if (p == contract::kItemID && V_VT(c) == VT_I4) out->aItemID = V_I4(c);
    if (p == contract::kDate && V_VT(c) == VT_DATE) out->aDate = V_DATE(c);
    if (p == contract::kBomInterID && V_VT(c) == VT_I4) out->lBomInterID = V_I4(c);
  }
  return S_OK;
}

}  // namespace ostrel::com
