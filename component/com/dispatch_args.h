// The arguments of Show as late-bound callers send them: in any mix of
// positional and named arguments, by value or by reference, with the optional
// ones omitted, missing or of another type.
#pragma once

#include "component/com/win.h"
#include "component/contract.h"

namespace ostrel::com {

// The VARIANT type of a type of the contract (VT_VARIANT for one that has
// none of its own).
constexpr VARTYPE variantType(contract::VarType type) noexcept {
  switch (type) {
    case contract::VarType::I4:
      return VT_I4;
    case contract::VarType::Date:
      return VT_DATE;
    case contract::VarType::Bool:
      return VT_BOOL;
    case contract::VarType::Text:
      return VT_BSTR;
    default:
      return VT_VARIANT;
  }
}

// Show's arguments; an omitted one holds what the contract gives it.
struct ShowArgs {
  LONG aItemID = static_cast<LONG>(contract::kShow.parameters[contract::kItemID].omitted);
  DATE aDate = contract::kShow.parameters[contract::kDate].omitted;
  LONG lBomInterID = static_cast<LONG>(contract::kShow.parameters[contract::kBomInterID].omitted);
};

// Read Show's arguments from an Invoke call (the parameters of
// component/contract.h). Parameter positions for named arguments are those
// of the contract and the type library (0 aItemID, 1 aDate, 2 lBomInterID).
// Values are converted under `lcid` as the automation
// conversion does. Fails with the status that IDispatch::Invoke returns for
// such a call (DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL,
// DISP_E_PARAMNOTFOUND, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW), and then sets
// `argErr` (when given) to the index in rgvarg of the offending argument.
HRESULT showArgsFrom(const DISPPARAMS* params, LCID lcid, ShowArgs* out, UINT* argErr) noexcept;

}  // namespace ostrel::com
