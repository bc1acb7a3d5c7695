// session: the session's user name and property string.
#include "apps/command.h"
#include "common/MMTS.h"
#include "host/display.h"

namespace ostrel::app {

std::unique_ptr<Command> addSession(CLI::App& app) {
  return addPrinting(
      app, "session", "Print the session's user name and property string, its passwords hidden.",
      [](bool showSecret) {
        printLine(u"UserName: " + host::terminalText(MMTS::GetUserName()));
        printLine(u"PropsString: " + shownSecrets(MMTS::GetPropsString(), showSecret));
      });
}

}  // namespace ostrel::app
