// Conversions, operators and text comparison over OLE Automation and the
// platform's national language support.
#include "automation/text.h"

#include <vector>

#include "automation/com/interop.h"
#include "automation/text_backend.h"

namespace ostrel::automation {

using com::variantOf;

namespace {

// A value as an operator sees it: an object stands for its default value,
// read as a property get of DISPID_VALUE; that read's own errors are the
// operation's (91 for Nothing, 438 without a default member, or what the
// object raises).
Value scalarOf(const Value& v) {
  Value current = v;
  for (int depth = 0; depth < 8; ++depth) {
    if (!current.isObject()) return current;
    current = current.asObject().get(u"");
  }
  raise(errc::TypeMismatch);
}

// A number that a text reads as under the locale, as an R8 value; Empty
// when it does not read as one.
Value numberOf(const Value& text) {
  Value out;
  double number = 0;
  if (SUCCEEDED(VarR8FromStr(variantOf(text)->bstrVal, com::currentLcid(), 0, &number))) {
    out = Value::r8(number);
  }
  return out;
}

bool isNumeric(VARTYPE type) noexcept {
  switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_DATE:
    case VT_BOOL:
      return true;
    default:
      return false;
  }
}

int length(std::u16string_view text) {
  if (text.size() > 0x7FFFFFFF) raise(errc::OutOfMemory);
  return static_cast<int>(text.size());
}

}  // namespace

std::u16string toText(const Value& v) {
  const VARIANT* in = variantOf(v);
  switch (in->vt) {
    case VT_EMPTY:
      return {};
    case VT_NULL:
      raise(errc::InvalidUseOfNull);
    case VT_BSTR:
      return com::fromBstr(in->bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return toText(scalarOf(v));
    default:
      break;
  }
  // Booleans read "True" / "False": the same choice on every backend.
  com::Variant out;
  const HRESULT hr = VariantChangeTypeEx(out.put(), const_cast<VARIANT*>(in), com::currentLcid(),
                                         VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) com::raiseStatus(hr);  // a date out of range is 5, as dateToText's
  if (out.get()->vt != VT_BSTR) raise(errc::TypeMismatch);
  return com::fromBstr(out.get()->bstrVal);
}

std::u16string dateToText(double date) {
  com::Bstr out;
  const HRESULT hr = VarBstrFromDate(date, com::currentLcid(), 0, out.put());
  if (FAILED(hr)) com::raiseStatus(hr);
  return out.text();
}

Value notOf(const Value& v) {
  Value in = scalarOf(v);
  // VarNot reads a text without the thread's locale: read it here as a
  // number, or else as a Boolean, under that locale first.
  if (variantOf(in)->vt == VT_BSTR) {
    BSTR text = variantOf(in)->bstrVal;
    double number = 0;
    VARIANT_BOOL boolean = VARIANT_FALSE;
    HRESULT read = VarR8FromStr(text, com::currentLcid(), 0, &number);
    if (SUCCEEDED(read)) {
      in = Value::r8(number);
    } else if (read != DISP_E_OVERFLOW &&
               SUCCEEDED(read = VarBoolFromStr(text, com::currentLcid(), 0, &boolean))) {
      in = Value::boolean(boolean != VARIANT_FALSE);
    } else {
      com::raiseStatus(read);
    }
  }
  Value out;
  const HRESULT hr = VarNot(const_cast<VARIANT*>(variantOf(in)), variantOf(out));
  if (FAILED(hr)) com::raiseStatus(hr);
  return out;
}

std::optional<bool> equalsText(const Value& v, std::u16string_view text) {
  const Value in = scalarOf(v);
  if (in.isNull()) return std::nullopt;
  return toText(in) == text;
}

std::optional<bool> equals(const Value& a, const Value& b) {
  const Value x = scalarOf(a);
  const Value y = scalarOf(b);
  if (x.isNull() || y.isNull()) return std::nullopt;
  const VARTYPE tx = variantOf(x)->vt, ty = variantOf(y)->vt;
  // Text against text (or Empty, the empty text) is exact and ordinal.
  if ((tx == VT_BSTR || tx == VT_EMPTY) && (ty == VT_BSTR || ty == VT_EMPTY)) {
    return toText(x) == toText(y);
  }
  // Text against a number compares as numbers when the text reads as one
  // (as `v = 7` does); a text that does not is not equal.
  Value left = x, right = y;
  if (tx == VT_BSTR && isNumeric(ty)) left = numberOf(x);
  if (ty == VT_BSTR && isNumeric(tx)) right = numberOf(y);
  if (left.isEmpty() != x.isEmpty() || right.isEmpty() != y.isEmpty()) return false;
  const HRESULT hr = VarCmp(variantOf(left), variantOf(right), com::currentLcid(), 0);
  switch (hr) {
    case VARCMP_EQ:
      return true;
    case VARCMP_LT:
    case VARCMP_GT:
      return false;
    case VARCMP_NULL:
      return std::nullopt;
    default:
      if (FAILED(hr)) com::raiseStatus(hr);
      raise(errc::TypeMismatch);
  }
}

bool equalsNumber(const Value& v, std::int32_t number) {
  const VARIANT* in = variantOf(v);
  const auto n = static_cast<LONGLONG>(number);
  switch (in->vt) {
    case VT_BSTR:
      return equals(v, Value::i4(number)).value_or(false);
    case VT_I1:
      return in->cVal == n;
    case VT_UI1:
      return in->bVal == n;
    case VT_I2:
      return in->iVal == n;
    case VT_UI2:
      return in->uiVal == n;
    case VT_I4:
      return in->lVal == n;
    case VT_UI4:
      return in->ulVal == n;
    case VT_INT:
      return in->intVal == n;
    case VT_UINT:
      return in->uintVal == n;
    case VT_I8:
      return in->llVal == n;
    case VT_UI8:
      return n >= 0 && in->ullVal == static_cast<ULONGLONG>(n);
    case VT_R4:
      return static_cast<double>(in->fltVal) == static_cast<double>(number);
    case VT_R8:
      return in->dblVal == static_cast<double>(number);
    case VT_DATE:
      return in->date == static_cast<double>(number);
    case VT_BOOL:
      return (in->boolVal != VARIANT_FALSE ? -1 : 0) == n;
    case VT_CY:
      return in->cyVal.int64 == n * 10000;  // a currency counts ten-thousandths
    case VT_DECIMAL: {
      DECIMAL d;
      return SUCCEEDED(VarDecFromI4(number, &d)) &&
             VarDecCmp(const_cast<DECIMAL*>(&in->decVal), &d) == VARCMP_EQ;
    }
    default:
      return false;
  }
}

bool textEqual(std::u16string_view a, std::u16string_view b) {
  if (a.empty() && b.empty()) return true;
  const int r =
      CompareStringW(com::currentLcid(), NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE,
                     com::wide(a.data()), length(a), com::wide(b.data()), length(b));
  if (r == 0) return a == b;
  return r == CSTR_EQUAL;
}

namespace backend {

bool asciiFoldsPlainly() noexcept {
  LCID lcid = com::currentLcid();
  if (lcid == LOCALE_USER_DEFAULT) lcid = GetUserDefaultLCID();
  if (lcid == LOCALE_SYSTEM_DEFAULT) lcid = GetSystemDefaultLCID();
  // The default sort of languages whose sort leaves ASCII as the default
  // table has it (no alternative sort: not the German phone book, nor the
  // traditional Spanish one).
  if (SORTIDFROMLCID(lcid) != SORT_DEFAULT) return false;
  switch (PRIMARYLANGID(LANGIDFROMLCID(lcid))) {
    case LANG_INVARIANT:
    case LANG_ENGLISH:
    case LANG_GERMAN:
    case LANG_FRENCH:
    case LANG_ITALIAN:
    case LANG_PORTUGUESE:
    case LANG_DUTCH:
    case LANG_JAPANESE:
    case LANG_CHINESE:
    case LANG_KOREAN:
    case LANG_RUSSIAN:
      return true;
    default:
      return false;
  }
}

}  // namespace backend

std::u16string upperCase(std::u16string_view text) {
  if (text.empty()) return {};
  const DWORD flags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  const int n =
      LCMapStringW(com::currentLcid(), flags, com::wide(text.data()), length(text), nullptr, 0);
  if (n <= 0) raise(errc::InvalidProcedureCall);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  const int written = LCMapStringW(com::currentLcid(), flags, com::wide(text.data()), length(text),
                                   reinterpret_cast<wchar_t*>(out.data()), n);
  if (written <= 0) raise(errc::InvalidProcedureCall);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace ostrel::automation
