// cnn: the component's local connection string (GetLocalCnn).
#include "apps/command.h"
#include "host/connection.h"
#include "host/display.h"

namespace ostrel::app {

namespace {

class Cnn final : public Command {
 public:
  explicit Cnn(CLI::App& app)
      : Command(app.add_subcommand(
            "cnn", "Print the local connection string (GetLocalCnn), its passwords hidden.")) {
    this->app()->add_flag("--show-secret", showSecret_, "Print the passwords too");
  }

  int run() override {
    const automation::Object atp = createComponent();
    const std::u16string cnn = automation::toText(atp.call(u"GetLocalCnn"));
    printLine(host::terminalText(showSecret_ ? cnn : host::maskConnectionSecrets(cnn)));
    return kDone;
  }

 private:
  bool showSecret_ = false;
};

}  // namespace

std::unique_ptr<Command> addCnn(CLI::App& app) { return std::make_unique<Cnn>(app); }

}  // namespace ostrel::app
