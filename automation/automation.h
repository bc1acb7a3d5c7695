// The automation layer: the only way the component and MMTS reach the host.
// One API, two backends (COM on Windows, portable elsewhere), chosen by the
// build.
#pragma once

#include "automation/error.h"
#include "automation/foundation.h"
#include "automation/process.h"
#include "automation/recordset.h"
#include "automation/server.h"
#include "automation/text.h"
#include "automation/thread_state.h"
#include "automation/value.h"
