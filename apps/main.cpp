// ostrel-host: the command line of the stand-in host. It creates the
// component by its ProgID and calls it late-bound, as the real host does.
// Each command is in a file of its own (apps/command.h); this file reads the
// command line, runs the command given and chooses the exit status.
#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/command.h"
#include "apps/hosting.h"
#include "host/display.h"
#include "host/output.h"

namespace {

using namespace ostrel;
using namespace ostrel::app;

constexpr char kExitStatuses[] =
    "Exit status:\n"
    "  0  done: the report was shown, or the command printed what it prints\n"
    "  1  the report failed (also without a reason from the host), or an error stopped the\n"
    "     command: its number, source and text are printed\n"
    "  2  the command line is wrong\n"
    "  3  nothing to report: there is no such item, or no such BOM of the item\n"
    "  141  standard output is a pipe whose reader has gone (as a program ended by SIGPIPE)\n";

// The command; what it writes to standard output may raise (the caller
// reports it).
int run(int argc, char** argv) {
  automation::ErrorSource source(u"ostrel-host");
  CLI::App app{
      "ostrel-host: the stand-in host of the ATP report component. It creates \"Ostrel.clsATP\" "
      "by its ProgID and calls it late-bound (on Linux with the component and the stand-in host "
      "in this process, on Windows through the registered Ostrel.dll and OstrelHost.dll).",
      "ostrel-host"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("ostrel-host ") + OSTREL_VERSION);
  app.footer(kExitStatuses);

  // Both show and items read the database: the sample unless a file is named.
  std::string database;
  PathOptions paths;
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(addShow(app, database, paths));
  commands.push_back(addItems(app, database));
  commands.push_back(addCnn(app));
  commands.push_back(addSession(app));
  paths.emplace_back("--database", &database);

  std::vector<std::string> names;
  for (const auto& command : commands) names.push_back(command->app()->get_name());
  names.emplace_back("help");
  std::string helpTopic;
  CLI::App* helpCmd = app.add_subcommand("help", "Print this help, or a command's (help show).");
  helpCmd->add_option("COMMAND", helpTopic, "A command")->check(CLI::IsMember(names));

  // A first word that is no command and no option: say so, rather than
  // that a command is missing.
  std::vector<std::string> arguments = commandLine(argc, argv);
  if (arguments.size() > 1 && !arguments[1].starts_with('-')) {
    const std::string& word = arguments[1];
    if (std::find(names.begin(), names.end(), word) == names.end()) {
      say("unknown command \"" + word + "\" (the commands are " + host::listInWords(names) +
          ")\nRun with --help for more information.");
      return kUsage;
    }
  }

  try {
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    // Help and the version go to standard output, checked; what is wrong
    // with the command line (which may quote it) to errors, made safe.
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    print(out.str());
    std::string message = err.str();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (!message.empty()) host::writeMessage(message);
    return code == 0 ? kDone : kUsage;
  }

  if (*helpCmd) {
    print(helpTopic.empty() ? app.help() : app.get_subcommand(helpTopic)->help());
    return kDone;
  }

  // A path is used as it is, or not at all: one that the system would read
  // otherwise (cut at an encoded NUL, say) names another file.
  for (const auto& [name, path] : paths) {
    if (!host::isPathText(*path)) {
      say(std::string(name) + ": \"" + *path +
          "\" is not a path in the system's encoding (UTF-8), or holds NUL");
      return kUsage;
    }
  }

  Command* given = nullptr;
  for (const auto& command : commands) {
    if (*command->app()) given = command.get();
  }
  if (!given) return kDone;
  const int checked = given->check();
  if (checked != kDone) return checked;
  useDatabase(database);

  try {
    Hosting hosting;
    return given->run();
  } catch (const automation::Error& e) {
    return fail(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardStreams();
  int status = kFailed;
  try {
    status = run(argc, argv);
  } catch (const automation::Error& e) {
    status = fail(e);
  } catch (const std::exception& e) {
    say(std::string("unexpected error: ") + e.what());
    status = kFailed;
  } catch (...) {
    say("unexpected error of an unknown kind");
    status = kFailed;
  }
  // The exit status comes after standard output has been written out whole:
  // a report that did not reach its file or pipe was not shown.
  std::optional<automation::ErrorState> closed = host::closeOutput();
  if (!closed || status != kDone) return status;
  closed->source = u"ostrel-host";
  return fail(automation::Error(*closed));
}
