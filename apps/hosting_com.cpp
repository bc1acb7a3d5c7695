// ostrel-host on Windows: the component and the stand-in host are the
// registered Ostrel.dll and OstrelHost.dll; this thread only needs its
// apartment.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/hosting.h"
#include "automation/error.h"
#include "automation/thread_state.h"

namespace ostrel::app {

struct Hosting::State {};

Hosting::Hosting() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    automation::raise(automation::ErrorState{static_cast<std::int32_t>(hr),
                                             u"ostrel-host",
                                             u"COM could not be initialised on this thread.",
                                             {},
                                             0});
  }
  state_ = std::make_unique<State>();
  // Output goes out byte for byte, as on Linux: a CSV record ends in CRLF
  // once, not CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
}

Hosting::~Hosting() {
  // Everything the thread holds goes before its apartment does.
  automation::releaseThreadState();
  CoUninitialize();
}

std::string registrationHint(bool component) {
  return component ? "Ostrel.clsATP is not registered: register Ostrel.dll with regsvr32 "
                     "(regsvr32 Ostrel.dll)."
                   : "A host component is not registered: register the stand-in host with "
                     "regsvr32 (regsvr32 OstrelHost.dll).";
}

}  // namespace ostrel::app
