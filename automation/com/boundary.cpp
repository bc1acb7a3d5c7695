#include "automation/com/boundary.h"

#include "automation/com/handles.h"
#include "automation/text.h"

namespace ostrel::automation::com {

namespace {

// A new BSTR of the text; null for the empty text, and when out of memory
// (which callers read as empty).
BSTR textOrNull(const std::u16string& text) noexcept {
  return text.empty() ? nullptr : Bstr::tryCopy(text).detach();
}

}  // namespace

// Overwrites the structure without freeing what it held, so strings from an earlier fill must be
// cleared first. The new strings belong to whoever receives the structure.
void fillExcepInfo(EXCEPINFO* info, const ErrorState& state) noexcept {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = statusOf(state);
  info->bstrSource = textOrNull(state.source);
  info->bstrDescription = textOrNull(state.description);
  info->bstrHelpFile = textOrNull(state.helpFile);
  info->dwHelpContext = static_cast<DWORD>(state.helpContext);
}

HRESULT setErrorInfo(const ErrorState& state, REFIID iid) noexcept {
  const HRESULT status = statusOf(state);
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) {
    // No stale error information of an earlier call stays behind.
    SetErrorInfo(0, nullptr);
    return status;
  }
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(state.source.c_str())));
  create->SetDescription(
      const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(state.description.c_str())));
  create->SetHelpFile(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(state.helpFile.c_str())));
  create->SetHelpContext(static_cast<DWORD>(state.helpContext));
  if (const auto info = create.query<IErrorInfo>(__uuidof(IErrorInfo))) SetErrorInfo(0, info.get());
  return status;
}

HRESULT reportInvokeError(EXCEPINFO* info, const ErrorState& state, REFIID iid) noexcept {
  if (info) {
    fillExcepInfo(info, state);
    // The details travel in one place only: once they are in the EXCEPINFO, the thread's error
    // object is emptied.
    SetErrorInfo(0, nullptr);
  } else {
    setErrorInfo(state, iid);
  }
  return DISP_E_EXCEPTION;
}

ErrorState errorStateFrom(IErrorInfo* info, std::int32_t number) {
  ErrorState state;
  state.number = number;
  if (!info) return state;
  Bstr text;
  // A getter that fails leaves its field empty, and the others are still read.
  if (SUCCEEDED(info->GetSource(text.put()))) state.source = text.text();
  if (SUCCEEDED(info->GetDescription(text.put()))) state.description = text.text();
  if (SUCCEEDED(info->GetHelpFile(text.put()))) state.helpFile = text.text();
  DWORD context = 0;
  if (SUCCEEDED(info->GetHelpContext(&context))) {
    state.helpContext = static_cast<std::int32_t>(context);
  }
  return state;
}

HRESULT statusFromCaught(REFIID iid) noexcept { return setErrorInfo(caughtError(), iid); }

HRESULT servedInvokeError(EXCEPINFO* info, const ErrorState& state, REFIID iid) noexcept {
  return info ? reportInvokeError(info, state, iid) : setErrorInfo(state, iid);
}

HRESULT servedInvokeStatusFromCaught(EXCEPINFO* info, REFIID iid) noexcept {
  return servedInvokeError(info, caughtError(), iid);
}

}  // namespace ostrel::automation::com
