// VARIANT builders for the Windows clients of the tests.
#pragma once

#include <oleauto.h>
#include <windows.h>

namespace ostrel::testing {

inline VARIANT variantI2(SHORT v) {
  VARIANT out;
  V_VT(&out) = VT_I2;
  V_I2(&out) = v;
  return out;
}
inline VARIANT variantI4(LONG v) {
  VARIANT out;
  V_VT(&out) = VT_I4;
  V_I4(&out) = v;
  return out;
}
inline VARIANT variantR8(double v) {
  VARIANT out;
  V_VT(&out) = VT_R8;
  V_R8(&out) = v;
  return out;
}
inline VARIANT variantDate(DATE v) {
  VARIANT out;
  V_VT(&out) = VT_DATE;
  V_DATE(&out) = v;
  return out;
}
inline VARIANT variantEmpty() {
  VARIANT out;
  VariantInit(&out);
  return out;
}
inline VARIANT variantNull() {
  VARIANT out;
  V_VT(&out) = VT_NULL;
  return out;
}
inline VARIANT variantError(SCODE code) {
  VARIANT out;
  V_VT(&out) = VT_ERROR;
  V_ERROR(&out) = code;
  return out;
}
// An omitted optional argument, as late-bound clients pass it.
inline VARIANT variantMissing() { return variantError(DISP_E_PARAMNOTFOUND); }
// A text the caller owns (VariantClear frees it).
inline VARIANT variantText(const wchar_t* v) {
  VARIANT out;
  V_VT(&out) = VT_BSTR;
  V_BSTR(&out) = SysAllocString(v);
  return out;
}

}  // namespace ostrel::testing
