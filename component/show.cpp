// The ATP report display: Show and GetUserID.
#include "component/clsATP.h"

namespace ostrel {

using namespace automation;

bool clsATP::Show(std::int32_t, double, std::int32_t) {
  raise(ErrorState{
      errc::InvalidProcedureCall, kSource, u"Show is not available in this build", {}, 0});
}

std::u16string clsATP::GetUserID() {
  raise(ErrorState{
      errc::InvalidProcedureCall, kSource, u"GetUserID is not available in this build", {}, 0});
}

}  // namespace ostrel
