// ostrel-host's commands and what they share: the exit statuses, messages
// and errors as the user reads them, standard output, the host components
// created as the host creates them, and queries through the data gateway.
// Each command is a file of its own (show.cpp, items.cpp, cnn.cpp,
// session.cpp); main.cpp reads the command line and runs the one given.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"

namespace ostrel::app {

// The exit statuses, as --help lists them.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNothing = 3;

// A message on standard error, after the program's name.
void say(const std::string& text);

// An error as the user reads it (its number, source and text, and what to
// do where there is something to do); the exit status that goes with it.
int fail(const automation::Error& e);

// Standard output; a write that fails raises (host/output.h). Data lists on
// a terminal are made safe as the tables are; into a file or a pipe they go
// as they are.
void print(const std::string& text);
void printData(const std::string& text);
void printLine(std::u16string_view text);

std::u16string decimal(std::int64_t n);

// A component created as the host creates it; when it cannot be, the error
// names it (and fail() says what to register).
automation::Object createNamed(std::u16string_view progId);
automation::Object createComponent();

// The rows of a query through the host's data gateway, as values.
struct Rows {
  std::vector<std::u16string> fields;
  std::vector<std::vector<automation::Value>> rows;
};
Rows query(const std::u16string& sql);

// A cell as the report shows it.
std::u16string textOf(const automation::Value& v);

// A CLI11 check: an ID in decimal digits (see parseId).
CLI::Validator decimalId(const char* what);

// Options whose values are paths, in the order they are checked.
using PathOptions = std::vector<std::pair<const char*, std::string*>>;

// A command of the command line: added to it by its maker, then, when it is
// the one given, checked and run.
class Command {
 public:
  explicit Command(CLI::App* app) : app_(app) {}
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  CLI::App* app() const noexcept { return app_; }
  // What the command line's parser cannot check, before anything is set
  // up: kDone to go on, or another status after a message.
  virtual int check() { return kDone; }
  // The command, with the host set up; raises automation::Error.
  virtual int run() = 0;

 private:
  CLI::App* app_;
};

// A command that prints what the host says, its passwords hidden unless
// --show-secret is given: `write` prints it, told whether to show them.
std::unique_ptr<Command> addPrinting(CLI::App& app, const char* name, const char* description,
                                     void (*write)(bool showSecret));
// A connection or property string for the terminal: its passwords hidden
// unless `showSecret`.
std::u16string shownSecrets(std::u16string_view text, bool showSecret);

// show and items read the database that `database` names (--database).
std::unique_ptr<Command> addShow(CLI::App& app, std::string& database, PathOptions& paths);
std::unique_ptr<Command> addItems(CLI::App& app, std::string& database);
std::unique_ptr<Command> addCnn(CLI::App& app);
std::unique_ptr<Command> addSession(CLI::App& app);

// --database of the commands that read the database, and what it sets for
// the stand-in host (before the host is set up) when it names a file.
void addDatabaseOption(CLI::App& command, std::string& file);
void useDatabase(const std::string& file);

}  // namespace ostrel::app
