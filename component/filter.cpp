// The ATP filter and query: BuildFilter.
#include "component/clsATP.h"

namespace ostrel {

using namespace automation;

Object clsATP::BuildFilter(std::int32_t, double, std::int32_t) {
  raise(ErrorState{
      errc::InvalidProcedureCall, kSource, u"BuildFilter is not available in this build", {}, 0});
}

}  // namespace ostrel
