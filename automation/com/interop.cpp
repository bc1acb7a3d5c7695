// Conversions between the automation layer's types and their COM forms.
#include "automation/com/interop.h"

#include <cstring>

namespace ostrel::automation::com {

BSTR toBstr(std::u16string_view text) {
  BSTR out = SysAllocStringLen(wide(text.data()), static_cast<UINT>(text.size()));
  if (out == nullptr && !text.empty()) raise(errc::OutOfMemory);
  if (out == nullptr) {
    out = SysAllocStringLen(L"", 0);
    if (out == nullptr) raise(errc::OutOfMemory);
  }
  return out;
}

std::u16string fromBstr(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string(narrow16(text), SysStringLen(text));
}

Value takeVariant(VARIANT& source) {
  Value out;
  if ((source.vt & VT_BYREF) != 0) {
    const HRESULT hr = VariantCopyInd(variantOf(out), &source);
    VariantClear(&source);
    if (FAILED(hr)) raiseStatus(hr);
    return out;
  }
  std::memcpy(variantOf(out), &source, sizeof(VARIANT));
  VariantInit(&source);
  return out;
}

Value copyVariant(const VARIANT& source) {
  Value out;
  const HRESULT hr = VariantCopyInd(variantOf(out), const_cast<VARIANT*>(&source));
  if (FAILED(hr)) raiseStatus(hr);
  return out;
}

std::int32_t numberFromHresult(HRESULT hr) noexcept {
  // The standard statuses as the platform's automation runtime reports them.
  switch (hr) {
    case E_INVALIDARG:
      return errc::InvalidProcedureCall;
    case DISP_E_DIVBYZERO:
      return errc::DivisionByZero;
    case DISP_E_TYPEMISMATCH:
      return errc::TypeMismatch;
    case DISP_E_OVERFLOW:
      return errc::Overflow;
    case DISP_E_BADPARAMCOUNT:
      return errc::WrongArgumentCount;
    case DISP_E_PARAMNOTOPTIONAL:
      return errc::ArgumentNotOptional;
    case E_OUTOFMEMORY:
      return errc::OutOfMemory;
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME:
      return errc::NoSuchMember;
    default:
      return numberFromStatus(static_cast<std::int32_t>(hr));
  }
}

std::u16string statusDescription(HRESULT hr) {
  const std::u16string standard = standardDescription(numberFromHresult(hr));
  if (!standard.empty()) return standard;
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length != 0 && text != nullptr) message.assign(narrow16(text), length);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
    message.pop_back();
  }
  // What the platform's runtime says of a status it has no text for.
  return message.empty() ? std::u16string(u"Automation error") : message;
}

void raiseStatus(HRESULT hr) {
  ErrorState state;
  state.number = numberFromHresult(hr);
  state.source = std::u16string(ErrorSource::current());
  state.description = statusDescription(hr);
  raise(std::move(state));
}

ErrorState takeExcepInfo(EXCEPINFO& info) {
  if (info.pfnDeferredFillIn != nullptr) {
    info.pfnDeferredFillIn(&info);
    info.pfnDeferredFillIn = nullptr;
  }
  ErrorState state;
  if (info.wCode != 0) {
    state.number = info.wCode;
  } else if (info.scode != 0) {
    state.number = numberFromStatus(static_cast<std::int32_t>(info.scode));
  } else {
    state.number = numberFromStatus(static_cast<std::int32_t>(DISP_E_EXCEPTION));
  }
  state.source = fromBstr(info.bstrSource);
  state.description = fromBstr(info.bstrDescription);
  state.helpFile = fromBstr(info.bstrHelpFile);
  state.helpContext = static_cast<std::int32_t>(info.dwHelpContext);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
  return state;
}

}  // namespace ostrel::automation::com
