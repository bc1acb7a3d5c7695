// The commands that print a string of the host (cnn, session), and how.
#include "apps/command.h"
#include "host/connection.h"
#include "host/display.h"

namespace ostrel::app {

namespace {

class Printing final : public Command {
 public:
  Printing(CLI::App& app, const char* name, const char* description, void (*write)(bool))
      : Command(app.add_subcommand(name, description)), write_(write) {
    // Parsing sets showSecret_ through a reference, before run reads it.
    this->app()->add_flag("--show-secret", showSecret_, "Print the passwords too");
  }

  int run() override {
    write_(showSecret_);
    return kDone;
  }

 private:
  // A plain function pointer, so a writer can hold no state; the flag is all it is told.
  void (*write_)(bool);
  bool showSecret_ = false;
};

}  // namespace

std::unique_ptr<Command> addPrinting(CLI::App& app, const char* name, const char* description,
                                     void (*write)(bool showSecret)) {
  return std::make_unique<Printing>(app, name, description, write);
}

std::u16string shownSecrets(std::u16string_view text, bool showSecret) {
  // Masking comes first, so it sees the string as the host gave it. The terminal conversion
  // applies in both cases, also when the passwords are shown.
  return host::terminalText(showSecret ? std::u16string(text) : host::maskConnectionSecrets(text));
}

}  // namespace ostrel::app
