// On the COM backend a Value is a VARIANT: each type as itself.
#include <ole2.h>

#include "tests/differential/typed_value.h"

namespace ostrel::testing {

// Writes tag and payload straight into the Value's own VARIANT. A new Value is Empty, so there is
// nothing to free first. The range 0 to 100 fits even the signed 8-bit type, so no cast loses
// anything.
automation::Value typedNumber(NumberType type, int number) {
  automation::Value v;
  auto* variant = static_cast<VARIANT*>(v.storage());
  switch (type) {
    case NumberType::I1:
      V_VT(variant) = VT_I1;
      V_I1(variant) = static_cast<CHAR>(number);
      break;
    case NumberType::UI1:
      V_VT(variant) = VT_UI1;
      V_UI1(variant) = static_cast<BYTE>(number);
      break;
    case NumberType::I2:
      V_VT(variant) = VT_I2;
      V_I2(variant) = static_cast<SHORT>(number);
      break;
    case NumberType::UI2:
      V_VT(variant) = VT_UI2;
      V_UI2(variant) = static_cast<USHORT>(number);
      break;
    case NumberType::I4:
      V_VT(variant) = VT_I4;
      V_I4(variant) = number;
      break;
    case NumberType::UI4:
      V_VT(variant) = VT_UI4;
      V_UI4(variant) = static_cast<ULONG>(number);
      break;
    case NumberType::I8:
      V_VT(variant) = VT_I8;
      V_I8(variant) = number;
      break;
    case NumberType::R4:
      V_VT(variant) = VT_R4;
      V_R4(variant) = static_cast<FLOAT>(number);
      break;
    case NumberType::R8:
      V_VT(variant) = VT_R8;
      V_R8(variant) = number;
      break;
    case NumberType::CY:
      V_VT(variant) = VT_CY;
      // A currency counts units of 1/10000, so 7 is stored as 70000. Widening first keeps the
      // product in 64 bits.
      V_CY(variant).int64 = static_cast<LONGLONG>(number) * 10000;
      break;
    case NumberType::DECIMAL:
      // V_DECIMAL covers the whole VARIANT, its first two bytes included.
      VarDecFromI4(number, &V_DECIMAL(variant));
      V_VT(variant) = VT_DECIMAL;  // after: the DECIMAL overlays the tag
      break;
  }
  return v;
}

// DISP_E_PARAMNOTFOUND under VT_ERROR is how Automation passes an omitted optional argument, so
// this is an error value that real calls carry.
automation::Value errorValue() {
  automation::Value v;
  auto* variant = static_cast<VARIANT*>(v.storage());
  V_VT(variant) = VT_ERROR;
  V_ERROR(variant) = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace ostrel::testing
