// show: the ATP report of one item. Before the component runs, the sample
// database says whether the item and the BOM exist (and a note where the
// report would not be what was asked for); the viewer's settings come from
// this command line.
#include <optional>

#include "apps/args.h"
#include "apps/command.h"
#include "component/contract.h"
#include "host/output_format.h"
#include "host/support.h"

namespace ostrel::app {

namespace {

using automation::Arg;
using automation::Object;
using automation::Value;

// The item class whose reports are by BOM (the component's BOM form).
constexpr char16_t kBomItemClass[] = u"7";

std::string decimalUtf8(std::int64_t n) { return std::to_string(n); }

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

class Show final : public Command {
 public:
  Show(CLI::App& app, std::string& database, PathOptions& paths)
      : Command(app.add_subcommand(
            "show",
            "Open the ATP report of one item: the heading, a summary and the rows here, and an "
            "HTML page with a chart.")) {
    CLI::App& show = *this->app();
    show.add_option("ITEM", item_, "Internal ID of the item (FItemID; see `items`)")
        ->required()
        ->check(decimalId("an item ID"));
    show.add_option("--date", date_,
                    "Cut-off date, YYYY-MM-DD or YYYY-MM-DDTHH:MM (rows up to that day)");
    show.add_option("--bom", bom_,
                    "Internal ID of a BOM (FInterID; see `items`), for items of class 7")
        ->check(decimalId("a BOM ID"));
    CLI::Option* html = show.add_option(
        "--html", html_,
        "Where to write the HTML page (\"-\": standard output, in place of the table); by "
        "default a folder of the user's own");
    show.add_flag("--no-html", noHtml_, "Write no HTML page")->excludes(html);
    show.add_option("--format", format_,
                    "What goes to standard output: table (default), csv (RFC 4180, a header "
                    "row) or json (item, summary, rows)")
        ->check(CLI::IsMember(host::outputFormatNames()));
    show.add_flag("--wide", wide_,
                  "Keep the item's columns (number, model, short number, name, unit) in every "
                  "row");
    addDatabaseOption(show, database);
    paths.emplace_back("--html", &html_);
  }

  int check() override {
    itemId_ = *parseId(item_);
    if (bom_) bomId_ = parseId(*bom_);
    if (date_) {
      cutOff_ = parseCutOff(*date_);
      if (!cutOff_) {
        say("--date: \"" + *date_ + "\" is not a date of the form YYYY-MM-DD or YYYY-MM-DDTHH:MM");
        return kUsage;
      }
      if (*cutOff_ == 0) {
        say("--date: 1899-12-30 at midnight is the value that means \"no cut-off\", so the "
            "report would show every row; leave --date out for that, or give another day");
        return kUsage;
      }
    }
    if (html_ == "-" &&
        host::outputFormatNamed(std::string_view(format_)) != host::OutputFormat::Table) {
      say("--html - and --format " + format_ +
          " would both write to standard output; give the page a file");
      return kUsage;
    }
    return kDone;
  }

  int run() override {
    const int checked = checkItem(itemId_, bomId_);
    if (checked != kDone) return checked;
    // The viewer's settings: what this command line asks for, whatever the
    // environment held before.
    host::putSetting("OSTREL_REPORT_HTML", automation::fromUtf8(html_));
    host::putSetting("OSTREL_REPORT_NO_HTML", noHtml_ ? u"1" : u"");
    host::putSetting("OSTREL_REPORT_FORMAT", automation::fromUtf8(format_));
    host::putSetting("OSTREL_REPORT_WIDE", wide_ ? u"1" : u"");
    host::putSetting("OSTREL_REPORT_SHOWN", u"");
    // What was asked for, for the heading of a report without rows.
    host::putSetting("OSTREL_REPORT_ITEM", decimal(itemId_));
    host::putSetting("OSTREL_REPORT_BOM", bomId_ ? decimal(*bomId_) : u"");
    host::putSetting("OSTREL_REPORT_CUTOFF", cutOff_ ? u"1" : u"");
    call();
    // A report that the runner marks failed without a text reaches no
    // viewer and raises nothing: the viewer's mark tells.
    if (host::setting("OSTREL_REPORT_SHOWN").empty()) {
      say("the report failed, and the report-data component gave no reason");
      return kFailed;
    }
    return kDone;
  }

 private:
  // Show itself. Only the arguments given on the command line are passed, in
  // the contract's order; the component supplies the defaults of the others.
  void call() const {
    Object atp = createComponent();
    const Value item = Value::i4(itemId_);
    // A date not given but needed before a BOM: what an omitted one is.
    const Value cutOff =
        Value::date(cutOff_.value_or(contract::kShow.parameters[contract::kDate].omitted));
    const Value bom = Value::i4(bomId_.value_or(0));
    std::vector<Arg> args{Arg::byVal(item)};
    if (cutOff_ || bomId_) args.push_back(Arg::byVal(cutOff));
    if (bomId_) args.push_back(Arg::byVal(bom));
    static_assert(contract::kItemID == 0 && contract::kDate == 1 && contract::kBomInterID == 2);
    atp.call(contract::kShow.name, std::span<const Arg>(args));
  }

  std::string item_;
  std::optional<std::string> date_;
  std::optional<std::string> bom_;
  std::string html_;
  bool noHtml_ = false;
  bool wide_ = false;
  std::string format_{host::kOutputFormats[0].name};

  std::int32_t itemId_ = 0;
  std::optional<std::int32_t> bomId_;
  std::optional<double> cutOff_;
};

}  // namespace

std::unique_ptr<Command> addShow(CLI::App& app, std::string& database, PathOptions& paths) {
  return std::make_unique<Show>(app, database, paths);
}

}  // namespace ostrel::app
