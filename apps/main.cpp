// ostrel-host: the command line of the stand-in host. It creates the
// component by its ProgID and calls it late-bound, as the real host does.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/args.h"
#include "apps/hosting.h"
#include "automation/automation.h"
#include "automation/recordset.h"
#include "common/MMTS.h"
#include "component/contract.h"
#include "host/connection.h"
#include "host/display.h"
#include "host/export.h"
#include "host/output.h"
#include "host/support.h"
#include "host/viewer.h"

namespace {

using namespace ostrel;
using automation::Arg;
using automation::Object;
using automation::Value;

// The exit statuses, as --help lists them.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNothing = 3;

constexpr char kExitStatuses[] =
    "Exit status:\n"
    "  0  done: the report was shown, or the command printed what it prints\n"
    "  1  the report failed (also without a reason from the host), or an error stopped the\n"
    "     command: its number, source and text are printed\n"
    "  2  the command line is wrong\n"
    "  3  nothing to report: there is no such item, or no such BOM of the item\n"
    "  141  standard output is a pipe whose reader has gone (as a program ended by SIGPIPE)\n";

constexpr char kCommands[] = "show, items, cnn, session and help";

// The item class whose reports are by BOM (the component's BOM form).
constexpr char16_t kBomItemClass[] = u"7";

// Standard output; a write that fails raises (host/output.h). Data lists on
// a terminal are made safe as the tables are; into a file or a pipe they go
// as they are.
void print(const std::string& text) { host::writeOutput(text); }
void printData(const std::string& text) {
  host::writeOutput(host::outputIsTerminal() ? host::terminalLines(text) : text);
}
void printLine(std::u16string_view text) { print(automation::toUtf8(text) + "\n"); }

std::u16string decimal(std::int64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::string decimalUtf8(std::int64_t n) { return std::to_string(n); }

constexpr std::u16string_view kCannotBeCreated = u" cannot be created: ";

// A component created as the host creates it; when it cannot be, the error
// names it (and fail() says what to register).
Object createNamed(std::u16string_view progId) {
  try {
    return automation::create(progId);
  } catch (const automation::Error& e) {
    if (e.number() != automation::errc::CannotCreateObject) throw;
    automation::ErrorState state = e.state();
    state.description =
        std::u16string(progId) + std::u16string(kCannotBeCreated) + state.description;
    automation::raise(state);
  }
}

Object createComponent() { return createNamed(u"Ostrel.clsATP"); }

// The rows of a query through the host's data gateway, as values.
struct Rows {
  std::vector<std::u16string> fields;
  std::vector<std::vector<Value>> rows;
};

Rows query(const std::u16string& sql) {
  Object gateway = createNamed(u"VornData.Gateway");
  Value text = Value::text(sql);
  const Value result = gateway.call(u"Execute", {Arg::byRef(text)});
  gateway.reset();
  Rows out;
  const automation::Recordset rs = automation::Recordset::from(result);
  if (!rs) return out;
  const automation::Fields fields = rs.fields();
  const std::int32_t columns = fields.count();
  for (std::int32_t i = 0; i < columns; ++i) out.fields.push_back(fields.item(i).name());
  while (!rs.eof()) {
    const automation::Fields current = rs.fields();
    auto& row = out.rows.emplace_back();
    for (std::int32_t i = 0; i < columns; ++i) row.push_back(current.item(i).value());
    rs.moveNext();
  }
  return out;
}

std::u16string textOf(const Value& v) { return host::cellText(v); }

// ------------------------------------------------------------ items

enum class Format { Table, Csv, Json };

void printTable(const Rows& rows, std::vector<bool> right) {
  host::TextTable table;
  table.headings = rows.fields;
  table.right = std::move(right);
  for (const auto& row : rows.rows) {
    auto& line = table.rows.emplace_back();
    for (const auto& v : row) line.push_back(textOf(v));
  }
  print(host::renderTable(table));
}

void listItems(Format format) {
  const Rows items = query(
      u"select i.FItemID as ItemID, i.FNumber as Number, i.FName as Name, i.FModel as Model, "
      u"i.FErpClsID as Class, (select count(*) from ICItemATP a where a.FItemID = i.FItemID) "
      u"as ATPRows from t_ICItem i order by i.FItemID");
  const Rows boms = query(
      u"select b.FInterID as BomID, b.FBomNumber as BomNumber, b.FItemID as ItemID, "
      u"(select count(*) from ICItemATP a where a.FBomInterID = b.FInterID) as ATPRows "
      u"from ICBom b order by b.FInterID");
  if (format == Format::Table) {
    print("Items\n");
    printTable(items, {true, false, false, false, true, true});
    print("\nBills of materials (--bom; used for items of class 7)\n");
    printTable(boms, {true, false, true, true});
    return;
  }
  // The BOMs of each item (columns: BomID, BomNumber, ItemID, ATPRows).
  auto bomsOf = [&](const std::u16string& item) {
    std::vector<const std::vector<Value>*> out;
    for (const auto& b : boms.rows) {
      if (textOf(b[2]) == item) out.push_back(&b);
    }
    return out;
  };
  if (format == Format::Csv) {
    std::vector<std::u16string> heading = items.fields;
    heading.push_back(u"BomIDs");
    printData(host::csvRecord(heading));
    for (const auto& row : items.rows) {
      std::vector<std::u16string> record;
      for (const auto& v : row) record.push_back(textOf(v));
      std::u16string ids;
      for (const auto* b : bomsOf(textOf(row[0]))) {
        ids += (ids.empty() ? u"" : u" ") + textOf((*b)[0]);
      }
      record.push_back(ids);
      printData(host::csvRecord(record));
    }
    return;
  }
  // JSON: numbers as numbers, texts as strings.
  auto number = [](const Value& v) {
    const std::u16string t = textOf(v);
    return t.empty() ? std::string("null") : automation::toUtf8(t);
  };
  printData("{\"items\": [");
  for (std::size_t r = 0; r < items.rows.size(); ++r) {
    const auto& row = items.rows[r];
    printData(std::string(r == 0 ? "\n" : ",\n") + "  {\"id\": " + number(row[0]) +
              ", \"number\": " + host::jsonString(textOf(row[1])) +
              ", \"name\": " + host::jsonString(textOf(row[2])) + ", \"model\": " +
              host::jsonString(textOf(row[3])) + ", \"class\": " + number(row[4]) +
              ", \"atpRows\": " + number(row[5]) + ", \"boms\": [");
    const auto list = bomsOf(textOf(row[0]));
    for (std::size_t b = 0; b < list.size(); ++b) {
      printData(std::string(b == 0 ? "" : ", ") + "{\"id\": " + number((*list[b])[0]) +
                ", \"number\": " + host::jsonString(textOf((*list[b])[1])) +
                ", \"atpRows\": " + number((*list[b])[3]) + "}");
    }
    printData("]}");
  }
  printData(items.rows.empty() ? "]}\n" : "\n]}\n");
}

// ------------------------------------------------------------ show

struct ShowOptions {
  std::string item;
  std::optional<std::string> date;
  std::optional<std::string> bom;
  std::string html;
  bool noHtml = false;
  bool wide = false;
  std::string format = "table";
};

// A message on standard error, after the program's name.
void say(const std::string& text) { host::writeMessage("ostrel-host: " + text); }

// What the sample database says about the item and the BOM before the
// report runs: kDone to go on (perhaps after a note), or kNothing.
int checkItem(std::int32_t item, std::optional<std::int32_t> bom) {
  const std::u16string id = decimal(item);
  const Rows found = query(u"select FErpClsID from t_ICItem where FItemID = " + id);
  if (found.rows.empty()) {
    say("there is no item " + decimalUtf8(item) + " (`ostrel-host items` lists the items)");
    return kNothing;
  }
  const std::u16string itemClass = textOf(found.rows[0][0]);
  if (itemClass != kBomItemClass) {
    if (bom) {
      say("--bom " + decimalUtf8(*bom) + " was not used: item " + decimalUtf8(item) +
          " is of class " + automation::toUtf8(itemClass) +
          ", and only items of class 7 are reported by BOM");
    }
    return kDone;
  }
  const Rows boms = query(u"select FInterID, FBomNumber, FItemID from ICBom where FItemID = " + id +
                          u" order by FInterID");
  if (!bom) {
    std::string list;
    for (const auto& b : boms.rows) {
      list +=
          "\n  --bom " + automation::toUtf8(textOf(b[0])) + "  " + automation::toUtf8(textOf(b[1]));
    }
    say("item " + decimalUtf8(item) +
        " is of class 7 and is reported by BOM; without --bom only its rows without a BOM are "
        "shown. " +
        (list.empty() ? std::string("It has no BOMs.") : "Its BOMs:" + list));
    return kDone;
  }
  const std::u16string bomId = decimal(*bom);
  const Rows rows = query(u"select count(*) from ICItemATP where FItemID = " + id +
                          u" and FBomInterID = " + bomId);
  if (!rows.rows.empty() && textOf(rows.rows[0][0]) != u"0") return kDone;
  const Rows owner = query(u"select FItemID from ICBom where FInterID = " + bomId);
  if (owner.rows.empty()) {
    say("there is no BOM " + decimalUtf8(*bom) + " (`ostrel-host items` lists the BOMs)");
    return kNothing;
  }
  const std::u16string ownerId = textOf(owner.rows[0][0]);
  if (ownerId != id) {
    say("BOM " + decimalUtf8(*bom) + " is a BOM of item " + automation::toUtf8(ownerId) +
        ", not of item " + decimalUtf8(item));
    return kNothing;
  }
  return kDone;  // a BOM of the item without ATP rows: an empty report
}

void show(std::int32_t item, std::optional<double> date, std::optional<std::int32_t> bom) {
  Object atp = createComponent();
  const Value itemValue = Value::i4(item);
  // A date not given but needed before a BOM: what an omitted one is.
  const Value cutOff =
      Value::date(date.value_or(contract::kShow.parameters[contract::kDate].omitted));
  const Value bomValue = Value::i4(bom.value_or(0));
  // Only the arguments given on the command line are passed, in the
  // contract's order; the component supplies the defaults of the others.
  std::vector<Arg> args{Arg::byVal(itemValue)};
  if (date || bom) args.push_back(Arg::byVal(cutOff));
  if (bom) args.push_back(Arg::byVal(bomValue));
  static_assert(contract::kItemID == 0 && contract::kDate == 1 && contract::kBomInterID == 2);
  atp.call(contract::kShow.name, std::span<const Arg>(args));
}

// An error as the user reads it: its number (a status in hex beside it),
// source and text, and what to do where there is something to do.
int fail(const automation::Error& e) {
  const auto& s = e.state();
  // A reader that has gone wants no more, messages neither.
  if (s.number == host::kBrokenPipe) return host::kBrokenPipeStatus;
  std::string line = "error " + std::to_string(s.number);
  if (s.number < -0xFFFF || s.number > 0xFFFF) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(s.number) & 0xFFFFFFFFul);
    line = std::string("error ") + hex + " (" + std::to_string(s.number) + ")";
  }
  if (!s.source.empty()) line += " from " + automation::toUtf8(s.source);
  line += ": " + (s.description.empty() ? std::string("(no description)")
                                        : automation::toUtf8(s.description));
  say(line);
  if (s.number == automation::errc::CannotCreateObject) {
    // Either the component itself, or a host component that this program or
    // the component creates.
    const bool component =
        s.description.starts_with(u"Ostrel.clsATP" + std::u16string(kCannotBeCreated));
    if (component || s.source == u"Ostrel.clsATP" || s.description.starts_with(u"Vorn")) {
      const std::string hint = app::registrationHint(component);
      if (!hint.empty()) say(hint);
    }
  }
  return kFailed;
}

// A CLI11 check: an ID in decimal digits.
CLI::Validator decimalId(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        if (app::parseId(text)) return {};
        return std::string("\"") + text + "\" is not " + what +
               ": a decimal number within 32 bits (no hex, no blanks)";
      },
      "ID");
}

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

  ShowOptions options;
  CLI::App* showCmd = app.add_subcommand(
      "show",
      "Open the ATP report of one item: the heading, a summary and the rows here, and an HTML "
      "page with a chart.");
  showCmd->add_option("ITEM", options.item, "Internal ID of the item (FItemID; see `items`)")
      ->required()
      ->check(decimalId("an item ID"));
  showCmd->add_option("--date", options.date,
                      "Cut-off date, YYYY-MM-DD or YYYY-MM-DDTHH:MM (rows up to that day)");
  showCmd
      ->add_option("--bom", options.bom,
                   "Internal ID of a BOM (FInterID; see `items`), for items of class 7")
      ->check(decimalId("a BOM ID"));
  CLI::Option* htmlOpt = showCmd->add_option(
      "--html", options.html,
      "Where to write the HTML page (\"-\": standard output, in place of the table); by default "
      "a folder of the user's own");
  showCmd->add_flag("--no-html", options.noHtml, "Write no HTML page")->excludes(htmlOpt);
  showCmd
      ->add_option("--format", options.format,
                   "What goes to standard output: table (default), csv (RFC 4180, a header "
                   "row) or json (item, summary, rows)")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  showCmd->add_flag("--wide", options.wide,
                    "Keep the item's columns (number, model, short number, name, unit) in every "
                    "row");

  std::string itemsFormat = "table";
  CLI::App* itemsCmd = app.add_subcommand("items", "List the sample items and their BOMs.");
  // Both read the database: the sample unless a file is named.
  std::string database;
  for (CLI::App* command : {showCmd, itemsCmd}) {
    command->add_option("--database", database,
                        "An SQLite database file to read (the sample schema's tables) in place "
                        "of the built-in sample; it is never written to");
  }
  itemsCmd->add_option("--format", itemsFormat, "table (default), csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}));

  bool showSecret = false;
  CLI::App* cnnCmd = app.add_subcommand(
      "cnn", "Print the local connection string (GetLocalCnn), its passwords hidden.");
  cnnCmd->add_flag("--show-secret", showSecret, "Print the passwords too");
  CLI::App* sessionCmd = app.add_subcommand(
      "session", "Print the session's user name and property string, its passwords hidden.");
  sessionCmd->add_flag("--show-secret", showSecret, "Print the passwords too");
  std::string helpTopic;
  CLI::App* helpCmd = app.add_subcommand("help", "Print this help, or a command's (help show).");
  helpCmd->add_option("COMMAND", helpTopic, "A command")
      ->check(CLI::IsMember({"show", "items", "cnn", "session", "help"}));

  // A first word that is no command and no option: say so, rather than
  // that a command is missing.
  std::vector<std::string> arguments = app::commandLine(argc, argv);
  if (arguments.size() > 1 && !arguments[1].starts_with('-')) {
    const std::string word = arguments[1];
    if (word != "show" && word != "items" && word != "cnn" && word != "session" && word != "help") {
      say("unknown command \"" + word + "\" (the commands are " + kCommands +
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
  for (const auto& [name, path] : {std::pair{"--html", &options.html}, {"--database", &database}}) {
    if (!host::isPathText(*path)) {
      say(std::string(name) + ": \"" + *path +
          "\" is not a path in the system's encoding (UTF-8), or holds NUL");
      return kUsage;
    }
  }

  std::optional<double> date;
  std::optional<std::int32_t> bom;
  std::int32_t item = 0;
  if (*showCmd) {
    item = *app::parseId(options.item);
    if (options.bom) bom = app::parseId(*options.bom);
    if (options.date) {
      date = app::parseCutOff(*options.date);
      if (!date) {
        say("--date: \"" + *options.date +
            "\" is not a date of the form YYYY-MM-DD or YYYY-MM-DDTHH:MM");
        return kUsage;
      }
      if (*date == 0) {
        say("--date: 1899-12-30 at midnight is the value that means \"no cut-off\", so the "
            "report would show every row; leave --date out for that, or give another day");
        return kUsage;
      }
    }
    if (options.html == "-" && options.format != "table") {
      say("--html - and --format " + options.format +
          " would both write to standard output; give the page a file");
      return kUsage;
    }
  }

  if (!database.empty()) {
    // The host's connection string names the file, unless the environment
    // gives one of its own.
    const std::u16string path =
        std::filesystem::absolute(std::filesystem::path(automation::fromUtf8(database)))
            .u16string();
    host::putSetting("OSTREL_DATABASE", path);
    if (host::setting("OSTREL_LOCAL_CNN").empty()) {
      // A value with a separator or a quote in it is quoted, its quotes doubled.
      std::u16string value = path;
      if (value.find_first_of(u";\"'") != std::u16string::npos || value.front() == u' ' ||
          value.back() == u' ') {
        value.clear();
        for (char16_t c : path) value += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
        value = u"\"" + value + u"\"";
      }
      host::putSetting("OSTREL_LOCAL_CNN", u"Provider=SQLite;Data Source=" + value);
    }
  }

  try {
    app::Hosting hosting;
    if (*showCmd) {
      const int checked = checkItem(item, bom);
      if (checked != kDone) return checked;
      // The viewer's settings: what this command line asks for, whatever
      // the environment held before.
      host::putSetting("OSTREL_REPORT_HTML", automation::fromUtf8(options.html));
      host::putSetting("OSTREL_REPORT_NO_HTML", options.noHtml ? u"1" : u"");
      host::putSetting("OSTREL_REPORT_FORMAT", automation::fromUtf8(options.format));
      host::putSetting("OSTREL_REPORT_WIDE", options.wide ? u"1" : u"");
      host::putSetting("OSTREL_REPORT_SHOWN", u"");
      // What was asked for, for the heading of a report without rows.
      host::putSetting("OSTREL_REPORT_ITEM", decimal(item));
      host::putSetting("OSTREL_REPORT_BOM", bom ? decimal(*bom) : u"");
      host::putSetting("OSTREL_REPORT_CUTOFF", date ? u"1" : u"");
      show(item, date, bom);
      // A report that the runner marks failed without a text reaches no
      // viewer and raises nothing: the viewer's mark tells.
      if (host::setting("OSTREL_REPORT_SHOWN").empty()) {
        say("the report failed, and the report-data component gave no reason");
        return kFailed;
      }
    } else if (*itemsCmd) {
      listItems(itemsFormat == "csv"    ? Format::Csv
                : itemsFormat == "json" ? Format::Json
                                        : Format::Table);
    } else if (*cnnCmd) {
      const Object atp = createComponent();
      const std::u16string cnn = automation::toText(atp.call(contract::kGetLocalCnn.name));
      printLine(host::terminalText(showSecret ? cnn : host::maskConnectionSecrets(cnn)));
    } else if (*sessionCmd) {
      printLine(u"UserName: " + host::terminalText(MMTS::GetUserName()));
      const std::u16string props = MMTS::GetPropsString();
      printLine(u"PropsString: " +
                host::terminalText(showSecret ? props : host::maskConnectionSecrets(props)));
    }
  } catch (const automation::Error& e) {
    return fail(e);
  }
  return kDone;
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
