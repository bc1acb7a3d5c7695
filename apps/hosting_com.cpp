// ostrel-host on Windows: the component and the stand-in host are the
// registered Ostrel.dll and OstrelHost.dll; this thread only needs its
// apartment.
#include <objbase.h>
#include <windows.h>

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
}

Hosting::~Hosting() {
  // Everything the thread holds goes before its apartment does.
  automation::releaseThreadState();
  CoUninitialize();
}

void setSetting(const char* name, const std::u16string& value) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const std::wstring wideValue(value.begin(), value.end());
  _wputenv_s(wideName.c_str(), wideValue.c_str());
}

}  // namespace ostrel::app
