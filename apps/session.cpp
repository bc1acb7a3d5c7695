// session: the session's user name and property string.
#include "apps/command.h"
#include "common/MMTS.h"
#include "host/connection.h"
#include "host/display.h"

namespace ostrel::app {

namespace {

class Session final : public Command {
 public:
  explicit Session(CLI::App& app)
      : Command(app.add_subcommand(
            "session",
            "Print the session's user name and property string, its passwords hidden.")) {
    this->app()->add_flag("--show-secret", showSecret_, "Print the passwords too");
  }

  int run() override {
    printLine(u"UserName: " + host::terminalText(MMTS::GetUserName()));
    const std::u16string props = MMTS::GetPropsString();
    printLine(u"PropsString: " +
              host::terminalText(showSecret_ ? props : host::maskConnectionSecrets(props)));
    return kDone;
  }

 private:
  bool showSecret_ = false;
};

}  // namespace

std::unique_ptr<Command> addSession(CLI::App& app) { return std::make_unique<Session>(app); }

}  // namespace ostrel::app
