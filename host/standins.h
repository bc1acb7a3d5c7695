// The stand-in host: host components that answer what the component calls,
// over an embedded SQLite sample database.
//
// Each group lists its classes; the Linux host and the tests register them in
// the process (registerAll), the Windows in-process server OstrelHost.dll
// serves and registers the same list under their fixed class IDs.
//
// Settings come from the environment, so that a host process and the
// in-process server see the same (see each group's source for its names).
#pragma once

#include <vector>

#include "automation/automation.h"

namespace ostrel::host {

struct StandIn {
  const char16_t* progId;
  const char16_t* clsid;  // "{...}", fixed once and kept
  automation::Factory factory;
};

// VornHost.Environment and VornSession.PropertyStore (session.cpp).
std::vector<StandIn> sessionComponents();
// VornLocale.LanguageSource and VornText.Catalog (text.cpp).
std::vector<StandIn> textComponents();
// VornLocale.DateFormatter and VornData.Gateway (data.cpp).
std::vector<StandIn> dataComponents();
// VornQuery.Runner and VornViewer.Window (report.cpp).
std::vector<StandIn> reportComponents();

// All of the above, in that order (standins.cpp).
std::vector<StandIn> allStandIns();

// Register every stand-in in this process; the handles keep them registered.
std::vector<automation::ClassRegistration> registerAll();

// Stand-in objects alive now in this process (all classes, the recordsets
// and foundation objects included).
int liveObjects() noexcept;

}  // namespace ostrel::host
