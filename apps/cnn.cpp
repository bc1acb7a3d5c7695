// cnn: the component's local connection string (GetLocalCnn).
#include "apps/command.h"
#include "component/contract.h"

namespace ostrel::app {

std::unique_ptr<Command> addCnn(CLI::App& app) {
  // The lambda captures nothing, so it converts to the plain function pointer that addPrinting
  // takes. The component is created only when the command runs, not while the command line is
  // being set up.
  return addPrinting(app, "cnn",
                     "Print the local connection string (GetLocalCnn), its passwords hidden.",
                     [](bool showSecret) {
                       const automation::Object atp = createComponent();
                       printLine(shownSecrets(
                           automation::toText(atp.call(contract::kGetLocalCnn.name)), showSecret));
                     });
}

}  // namespace ostrel::app
