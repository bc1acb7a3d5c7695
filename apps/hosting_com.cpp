// ostrel-host on Windows: the component and the stand-in host are the
// registered Ostrel.dll and OstrelHost.dll; this thread only needs its
// apartment.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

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

std::vector<std::string> commandLine(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int a = 0; a < count; ++a) {
    std::string utf8;
    for (const wchar_t* p = wide[a]; *p != 0; ++p) {
      char32_t c = static_cast<char16_t>(*p);
      if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
        ++p;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        utf8 += '\xFF';
        continue;
      }
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    out.push_back(std::move(utf8));
  }
  LocalFree(wide);
  return out;
}

std::string registrationHint(bool component) {
  return component ? "Ostrel.clsATP is not registered: register Ostrel.dll with regsvr32 "
                     "(regsvr32 Ostrel.dll)."
                   : "A host component is not registered: register the stand-in host with "
                     "regsvr32 (regsvr32 OstrelHost.dll).";
}

}  // namespace ostrel::app
