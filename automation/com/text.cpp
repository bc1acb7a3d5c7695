// Conversions, operators and text comparison over OLE Automation and the
// platform's national language support.
#include "automation/text.h"

#include <vector>

#include "automation/com/interop.h"

namespace ostrel::automation {

using com::variantOf;

namespace {

// A value as an operator sees it: an object stands for its default value
// (read with DISPID_VALUE). An error the object raises while answering
// passes through; an object without a default value has no scalar form (13).
Value scalarOf(const Value& v) {
  Value current = v;
  for (int depth = 0; depth < 8; ++depth) {
    VARIANT* var = variantOf(current);
    if (var->vt != VT_DISPATCH && var->vt != VT_UNKNOWN) return current;
    IUnknown* unknown = var->vt == VT_DISPATCH ? var->pdispVal : var->punkVal;
    if (unknown == nullptr) raise(errc::TypeMismatch);
    IDispatch* dispatch = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
        dispatch == nullptr) {
      raise(errc::TypeMismatch);
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, com::currentLcid(),
                                        DISPATCH_PROPERTYGET, &none, &result, &info, &argError);
    dispatch->Release();
    if (hr == DISP_E_EXCEPTION) raise(com::takeExcepInfo(info));
    if (FAILED(hr)) {
      VariantClear(&result);
      raise(errc::TypeMismatch);
    }
    current = com::takeVariant(result);
  }
  raise(errc::TypeMismatch);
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
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr = VariantChangeTypeEx(&out, const_cast<VARIANT*>(in), com::currentLcid(),
                                         VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr) || out.vt != VT_BSTR) {
    VariantClear(&out);
    raise(hr == E_OUTOFMEMORY ? errc::OutOfMemory : errc::TypeMismatch);
  }
  std::u16string text = com::fromBstr(out.bstrVal);
  VariantClear(&out);
  return text;
}

std::u16string dateToText(double date) {
  BSTR out = nullptr;
  const HRESULT hr = VarBstrFromDate(date, com::currentLcid(), 0, &out);
  if (FAILED(hr)) raise(com::numberFromHresult(hr));
  std::u16string text = com::fromBstr(out);
  SysFreeString(out);
  return text;
}

Value notOf(const Value& v) {
  const Value in = scalarOf(v);
  Value out;
  const HRESULT hr = VarNot(const_cast<VARIANT*>(variantOf(in)), variantOf(out));
  if (FAILED(hr)) raise(com::numberFromHresult(hr));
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
  const HRESULT hr = VarCmp(const_cast<VARIANT*>(variantOf(x)), const_cast<VARIANT*>(variantOf(y)),
                            com::currentLcid(), 0);
  switch (hr) {
    case VARCMP_EQ:
      return true;
    case VARCMP_LT:
    case VARCMP_GT:
      return false;
    case VARCMP_NULL:
      return std::nullopt;
    default:
      raise(FAILED(hr) ? com::numberFromHresult(hr) : errc::TypeMismatch);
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
