// ostrel-host: the command line of the stand-in host. It creates the
// component by its ProgID and calls it late-bound, as the real host does.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/args.h"
#include "apps/hosting.h"
#include "automation/automation.h"
#include "automation/recordset.h"
#include "common/MMTS.h"
#include "host/viewer.h"

namespace {

using namespace ostrel;
using automation::Arg;
using automation::Object;
using automation::Value;

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void printLine(std::u16string_view text) { print(automation::toUtf8(text) + "\n"); }

// The rows of a query through the host's data gateway, as text cells.
host::TextTable query(const std::u16string& sql, std::vector<bool> right) {
  Object gateway = automation::create(u"VornData.Gateway");
  Value text = Value::text(sql);
  const Value result = gateway.call(u"Execute", {Arg::byRef(text)});
  gateway.release();
  host::TextTable table;
  table.right = std::move(right);
  const automation::Recordset rs = automation::Recordset::from(result);
  if (!rs) return table;
  const std::int32_t columns = rs.fields().count();
  for (std::int32_t i = 0; i < columns; ++i) {
    table.headings.push_back(rs.fields().item(i).name());
  }
  while (!rs.eof()) {
    const automation::Fields fields = rs.fields();
    auto& row = table.rows.emplace_back();
    for (std::int32_t i = 0; i < columns; ++i)
      row.push_back(host::cellText(fields.item(i).value()));
    rs.moveNext();
  }
  return table;
}

void listItems() {
  host::TextTable items = query(
      u"select i.FItemID as ItemID, i.FNumber as Number, i.FName as Name, i.FModel as Model, "
      u"i.FErpClsID as Class, (select count(*) from ICItemATP a where a.FItemID = i.FItemID) "
      u"as ATPRows from t_ICItem i order by i.FItemID",
      {true, false, false, false, true, true});
  print("Items\n" + host::renderTable(items));
  host::TextTable boms = query(
      u"select b.FInterID as BomID, b.FBomNumber as BomNumber, b.FItemID as ItemID, "
      u"(select count(*) from ICItemATP a where a.FBomInterID = b.FInterID) as ATPRows "
      u"from ICBom b order by b.FInterID",
      {true, false, true, true});
  print("\nBills of materials (--bom; used for items of class 7)\n" + host::renderTable(boms));
}

struct ShowOptions {
  std::int32_t item = 0;
  std::string date;
  std::optional<std::int32_t> bom;
  std::string html;
};

void show(const ShowOptions& options, std::optional<double> date) {
  Object atp = automation::create(u"Ostrel.clsATP");
  const Value item = Value::i4(options.item);
  const Value cutOff = Value::date(date.value_or(0.0));
  const Value bom = Value::i4(options.bom.value_or(0));
  // Only the arguments given on the command line are passed; the component
  // supplies the defaults of the others.
  std::vector<Arg> args{Arg::byVal(item)};
  if (date || options.bom) args.push_back(Arg::byVal(cutOff));
  if (options.bom) args.push_back(Arg::byVal(bom));
  atp.call(u"Show", std::span<const Arg>(args));
}

int fail(const automation::Error& e) {
  const auto& s = e.state();
  std::fprintf(stderr, "ostrel-host: error %ld", static_cast<long>(s.number));
  if (!s.source.empty()) std::fprintf(stderr, " from %s", automation::toUtf8(s.source).c_str());
  std::fprintf(stderr, ": %s\n", automation::toUtf8(s.description).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "ostrel-host: the stand-in host of the ATP report component. It registers what it needs, "
      "creates \"Ostrel.clsATP\" by its ProgID and calls it late-bound.",
      "ostrel-host"};
  app.require_subcommand(1);

  ShowOptions options;
  CLI::App* showCmd = app.add_subcommand(
      "show", "Open the ATP report of one item: a table here and an HTML page with a chart.");
  showCmd->add_option("ITEM", options.item, "Internal ID of the item (FItemID; see `items`)")
      ->required();
  showCmd->add_option("--date", options.date, "Cut-off date, YYYY-MM-DD or YYYY-MM-DDTHH:MM");
  showCmd->add_option("--bom", options.bom, "Internal ID of a BOM (FInterID; see `items`)");
  showCmd->add_option("--html", options.html, "Where to write the HTML report");

  CLI::App* itemsCmd = app.add_subcommand("items", "List the sample items and their BOMs.");
  CLI::App* cnnCmd = app.add_subcommand("cnn", "Print the local connection string (GetLocalCnn).");
  CLI::App* sessionCmd =
      app.add_subcommand("session", "Print the session's user name and property string.");

  // A first word that is no command and no option: say so, rather than
  // that a command is missing.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    if (word != "show" && word != "items" && word != "cnn" && word != "session") {
      std::fprintf(stderr,
                   "ostrel-host: unknown command \"%s\" (the commands are show, items, cnn and "
                   "session)\nRun with --help for more information.\n",
                   word.c_str());
      return 2;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  std::optional<double> date;
  if (!options.date.empty()) {
    date = app::parseCutOff(options.date);
    if (!date) {
      std::fprintf(stderr,
                   "ostrel-host: --date: \"%s\" is not a date of the form YYYY-MM-DD or "
                   "YYYY-MM-DDTHH:MM\n",
                   options.date.c_str());
      return 2;
    }
  }

  try {
    app::Hosting hosting;
    automation::ErrorSource source(u"ostrel-host");
    if (*showCmd) {
      if (!options.html.empty()) {
        app::setSetting("OSTREL_REPORT_HTML", automation::fromUtf8(options.html));
      }
      show(options, date);
    } else if (*itemsCmd) {
      listItems();
    } else if (*cnnCmd) {
      const Object atp = automation::create(u"Ostrel.clsATP");
      printLine(automation::toText(atp.call(u"GetLocalCnn")));
    } else if (*sessionCmd) {
      printLine(u"UserName: " + MMTS::GetUserName());
      printLine(u"PropsString: " + MMTS::GetPropsString());
    }
    std::fflush(stdout);
  } catch (const automation::Error& e) {
    std::fflush(stdout);
    return fail(e);
  }
  return 0;
}
