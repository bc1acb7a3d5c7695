// The kinds of exception that can reach an edge of the system, each with the
// error state that the edge's one translation (automation::caughtError) must
// give for it, for the tables of the boundary tests of both backends.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "automation/automation.h"

namespace ostrel::testing {

// The source of the scope that the tests open around an edge: what the
// edge names as the source of an error that carries none of its own.
inline constexpr char16_t kEdgeCaller[] = u"Test.Caller";

struct ThrownKind {
  const char* name;
  std::function<void()> raise;
  automation::ErrorState expected;
};

inline const ThrownKind (&thrownKinds())[5] {
  using automation::ErrorState;
  namespace errc = automation::errc;
  static const ThrownKind kinds[] = {
      {"automation error",
       [] {
         automation::raise(ErrorState{5, u"Test.Edge", u"edge failed", u"edge.chm", 12});
       },
       {5, u"Test.Edge", u"edge failed", u"edge.chm", 12}},
      {"automation error with a status as number",
       [] {
         automation::raise(ErrorState{errc::Unexpected, u"Test.Edge", u"gone", u"", 0});
       },
       {errc::Unexpected, u"Test.Edge", u"gone", u"", 0}},
      {"out of memory",
       [] { throw std::bad_alloc(); },
       {errc::NoMemory, kEdgeCaller, u"Out of memory", u"", 0}},
      {"standard exception",
       [] { throw std::runtime_error("internal detail"); },
       {errc::Unexpected, kEdgeCaller, automation::kUnexpectedDescription, u"", 0}},
      {"anything else",
       [] { throw 42; },
       {errc::Unexpected, kEdgeCaller, automation::kUnexpectedDescription, u"", 0}},
  };
  return kinds;
}

}  // namespace ostrel::testing
