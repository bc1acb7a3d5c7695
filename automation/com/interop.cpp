// Conversions between the automation layer's types and their COM forms.
#include "automation/com/interop.h"

#include <cstring>

namespace ostrel::automation::com {

BSTR toBstr(std::u16string_view text) { return Bstr(text).detach(); }

std::u16string fromBstr(BSTR text) {
  if (text == nullptr) return {};
  // SysStringLen reads the length stored with the BSTR and looks for no terminator, so three
  // characters with a NUL in the middle come back as three.
  return std::u16string(narrow16(text), SysStringLen(text));
}

Value takeVariant(Variant& source) {
  Value out;
  if ((source.get()->vt & VT_BYREF) != 0) {
    const HRESULT hr = VariantCopyInd(variantOf(out), source.get());
    source.reset();
    if (FAILED(hr)) raiseStatus(hr);
    return out;
  }
  source.detach(variantOf(out));
  return out;
}

void moveOut(Value&& value, VARIANT* out) noexcept {
  *out = *variantOf(value);
  variantOf(value)->vt = VT_EMPTY;
}

Value copyVariant(const VARIANT& source) {
  Value out;
  const HRESULT hr = VariantCopyInd(variantOf(out), const_cast<VARIANT*>(&source));
  if (FAILED(hr)) raiseStatus(hr);
  return out;
}

namespace {

// The standard statuses and the automation error numbers that the
// platform's automation runtime reports for them. Every conversion, call and
// creation of this backend turns a status into a number through this one
// table.
struct StatusNumber {
  HRESULT status;
  std::int32_t number;
};
// Searched from the top by exact status. Two statuses share NoSuchMember, so a number does not
// always lead back to one status.
constexpr StatusNumber kStatusNumbers[] = {
    {E_INVALIDARG, errc::InvalidProcedureCall},
    {DISP_E_OVERFLOW, errc::Overflow},
    {E_OUTOFMEMORY, errc::OutOfMemory},
    {DISP_E_BADINDEX, errc::SubscriptOutOfRange},
    {DISP_E_ARRAYISLOCKED, errc::ArrayLocked},
    {DISP_E_DIVBYZERO, errc::DivisionByZero},
    {DISP_E_TYPEMISMATCH, errc::TypeMismatch},
    {DISP_E_MEMBERNOTFOUND, errc::NoSuchMember},
    {DISP_E_UNKNOWNNAME, errc::NoSuchMember},
    {DISP_E_NONAMEDARGS, errc::NoNamedArguments},
    {DISP_E_PARAMNOTFOUND, errc::NamedArgumentNotFound},
    {DISP_E_PARAMNOTOPTIONAL, errc::ArgumentNotOptional},
    {DISP_E_BADPARAMCOUNT, errc::WrongArgumentCount},
};

}  // namespace

std::int32_t numberFromHresult(HRESULT hr) noexcept {
  for (const StatusNumber& row : kStatusNumbers) {
    if (row.status == hr) return row.number;
  }
  // An automation error's own status gives its number; any other status
  // stands for itself.
  return numberFromStatus(static_cast<std::int32_t>(hr));
}

std::u16string statusDescription(HRESULT hr) {
  const std::u16string standard = standardDescription(numberFromHresult(hr));
  if (!standard.empty()) return standard;
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in `text`, hence the
  // cast, and LocalFree must release it. IGNORE_INSERTS is needed because no arguments are passed
  // for placeholders.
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
    // The same number as the status gives on the slot path.
    state.number = numberFromHresult(info.scode);
  } else {
    state.number = numberFromStatus(static_cast<std::int32_t>(DISP_E_EXCEPTION));
  }
  state.source = fromBstr(info.bstrSource);
  state.description = fromBstr(info.bstrDescription);
  state.helpFile = fromBstr(info.bstrHelpFile);
  state.helpContext = static_cast<std::int32_t>(info.dwHelpContext);
  clearExcepInfo(&info);
  return state;
}

}  // namespace ostrel::automation::com
