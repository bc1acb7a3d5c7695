// ostrel-host on Linux: the stand-in host and the foundation classes are
// registered in this process, and the component library registers clsATP.
#include <cstdlib>
#include <vector>

#include "apps/hosting.h"
#include "automation/automation.h"
#include "component/portable/ostrel_server.h"
#include "host/foundation.h"
#include "host/standins.h"

namespace ostrel::app {

struct Hosting::State {
  decltype(host::registerAll()) standIns;
  decltype(host::registerFoundation()) foundation;
};

Hosting::Hosting() : state_(std::make_unique<State>()) {
  state_->standIns = host::registerAll();
  state_->foundation = host::registerFoundation();
  const std::int32_t status = DllRegisterServer();
  if (status != server::kOk) {
    automation::raise(
        automation::ErrorState{status,
                               u"ostrel-host",
                               u"The component library libostrel could not be registered.",
                               {},
                               0});
  }
}

Hosting::~Hosting() {
  automation::releaseThreadState();
  DllUnregisterServer();
}

std::vector<std::string> commandLine(int argc, char** argv) { return {argv, argv + argc}; }

std::string registrationHint(bool) { return {}; }

}  // namespace ostrel::app
