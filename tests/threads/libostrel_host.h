// libostrel in this process over the stand-in host, for calls from many
// threads and many rounds: the component registered by its entry point, the
// stand-ins registered, except the session store, which answers each thread
// with that thread's own session, and the viewer, which keeps what each
// thread's last Show delivered instead of printing the report.
#pragma once

#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/foundation.h"

namespace ostrel::testing::threads {

// The session that the property store reports to the calling thread.
struct Session {
  std::u16string props = u"UserID=16394;UserName=Demo;Language=en;";
  std::u16string userName = u"Demo";
};
void setThreadSession(Session session);

// What the viewer was given by the calling thread's last Show.
struct Delivered {
  int shows = 0;  // viewer Show calls on this thread so far
  std::u16string connection, userId, userName, caption, sql;
  bool runnerReady = false;
};
const Delivered& delivered();

class LibostrelHost {
 public:
  LibostrelHost();
  ~LibostrelHost();
  LibostrelHost(const LibostrelHost&) = delete;
  LibostrelHost& operator=(const LibostrelHost&) = delete;

  // Host objects alive now: the stand-ins' and this host's own.
  static int live();

 private:
  std::vector<automation::ClassRegistration> classes_;
  automation::FoundationRegistration foundation_;
};

// One Show(item, date, bom) through a clsATP made by ProgID, late-bound.
bool show(const automation::Object& atp, std::int32_t item, double date, std::int32_t bom);

}  // namespace ostrel::testing::threads
