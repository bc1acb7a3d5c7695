// ostrel-host on Linux: the stand-in host and the foundation classes are
// registered in this process, and the component library registers clsATP.
#include <cstdlib>
#include <vector>

#include "apps/hosting.h"
#include "automation/automation.h"
#include "host/foundation.h"
#include "host/standins.h"

namespace ostrel::app {

struct Hosting::State {
  std::vector<automation::ClassRegistration> standIns;
  std::vector<automation::ClassRegistration> foundation;
};

Hosting::Hosting() : state_(std::make_unique<State>()) {
  state_->standIns = host::registerAll();
  state_->foundation = host::registerFoundation();
}

Hosting::~Hosting() { automation::releaseThreadState(); }

void setSetting(const char* name, const std::u16string& value) {
  ::setenv(name, automation::toUtf8(value).c_str(), 1);
}

}  // namespace ostrel::app
