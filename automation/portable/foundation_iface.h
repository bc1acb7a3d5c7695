// The portable backend's typed interfaces of the foundation classes: a
// ServerObject that also derives from one of these is found by the client
// classes through served() + dynamic_cast. serveValueMap()/serveValueList()
// make such an object from any implementation.
#pragma once

#include "automation/foundation.h"

namespace ostrel::automation::portable {

using IValueMap = ValueMapServer;
using IValueList = ValueListServer;

}  // namespace ostrel::automation::portable
