// clsATP: the ATP report component. This is the core that both boundaries
// (the Windows DLL and the Linux library) call; errors leave as
// automation::Error.
#pragma once

#include <cstdint>
#include <string>

#include "automation/automation.h"

namespace ostrel {

class clsATP {
 public:
  // Runs the ATP report of one item and opens it in the host's viewer.
  // Always returns false; a report error arrives as an automation::Error.
  static bool Show(std::int32_t aItemID, double aDate = 0.0, std::int32_t lBomInterID = 0);
  // The host's local connection string.
  static std::u16string GetLocalCnn();

  // The source that errors raised inside clsATP carry.
  static constexpr char16_t kSource[] = u"Ostrel.clsATP";

  // Private to the class; reachable from the tests of this project only.
  struct Internals;

 private:
  friend struct Internals;
  static automation::Object BuildFilter(std::int32_t aItemID, double aDate,
                                        std::int32_t lBomInterID);
  static std::u16string GetUserID();
  // GetLocalCnn's text as a Text value.
  static automation::Value localCnnText();
};

// Test access to the private operations (not part of any boundary).
struct clsATP::Internals {
  // Under the error source that Show gives them.
  static automation::Object BuildFilter(std::int32_t aItemID, double aDate,
                                        std::int32_t lBomInterID) {
    const automation::ErrorSource source(kSource);
    return clsATP::BuildFilter(aItemID, aDate, lBomInterID);
  }
  static std::u16string GetUserID() {
    const automation::ErrorSource source(kSource);
    return clsATP::GetUserID();
  }
};

}  // namespace ostrel
