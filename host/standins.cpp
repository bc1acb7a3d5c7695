/*
 * Joins the component groups into one list, in a fixed order, and registers each entry from it.
 */
#include "host/standins.h"

namespace ostrel::host {

std::vector<StandIn> allStandIns() {
  std::vector<StandIn> all;
  for (auto* group : {&sessionComponents, &textComponents, &dataComponents, &reportComponents}) {
    auto part = group();
    // `part` is this loop's own vector, so its entries can be moved out.
    all.insert(all.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  }
  return all;
}

std::vector<automation::ClassRegistration> registerAll() {
  std::vector<automation::ClassRegistration> out;
  for (auto& standIn : allStandIns()) {
    out.push_back(automation::registerClass(standIn.progId, standIn.factory));
  }
  return out;
}

}  // namespace ostrel::host
