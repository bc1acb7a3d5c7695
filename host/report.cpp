// Report stand-ins: the report-data component VornQuery.Runner and the report
// viewer VornViewer.Window.
//
// VornQuery.Runner
//   Filter         the ATP filter (a ValueMap); a put keeps a reference
//   ExtFirter      kept as given
//   GetReportData  reads the filter's "SQL", runs it through a
//                  VornData.Gateway created by ProgID and keeps the
//                  recordset it gives (its rows are read by the viewer)
//   Result(key)    "OK": True when the report data is ready, False otherwise;
//                  "Error": the error text of a failed report, empty when
//                  there is none; any other key: Empty
// VornViewer.Window
//   LCnnString, UserID, UserName  kept as given
//   Show(mode, runner)            presents the runner's report: the table (or
//                                 an export) on standard output, then an HTML
//                                 page, whose path it prints; the rows are
//                                 read once from the runner's recordset
//
// Settings, read from the environment when they are needed:
//   OSTREL_RUNNER_FAIL         when set and not empty, GetReportData fails
//                              with this error text instead of running
//   OSTREL_RUNNER_FAIL_SILENT  when set and not empty, GetReportData fails
//                              without an error text
//   OSTREL_REPORT_FORMAT       what goes to standard output: table (the
//                              default), csv or json
//   OSTREL_REPORT_HTML         where the viewer writes the HTML page: a path,
//                              or "-" for standard output in place of the
//                              table (default atp-report.html in the user's
//                              own folder, host/page_file.h); with csv or
//                              json the page is written only to a path given
//   OSTREL_REPORT_NO_HTML      when set and not empty, no page
//   OSTREL_REPORT_WIDE         when set and not empty, the tables keep the
//                              item's columns
//   OSTREL_TODAY               today's date for the summary, the page's rows
//                              and the chart (YYYY-MM-DD)
//   OSTREL_REPORT_ITEM, OSTREL_REPORT_BOM, OSTREL_REPORT_CUTOFF
//                              the item and BOM IDs that the command line
//                              asked for, and whether with a cut-off date:
//                              a report without rows names the item and why
//   NO_COLOR                   when set and not empty, no colour
//   OSTREL_REPORT_SHOWN        set to 1 by the viewer once it has shown a
//                              report
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "automation/civil_date.h"
#include "automation/foundation.h"
#include "automation/recordset.h"
#include "host/display.h"
#include "host/output.h"
#include "host/output_format.h"
#include "host/page_file.h"
#include "host/standins.h"
#include "host/support.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

using automation::Arg;
using automation::ErrorState;
using automation::InvokeKind;
using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;

constexpr char16_t kRunnerId[] = u"VornQuery.Runner";
constexpr char16_t kViewerId[] = u"VornViewer.Window";

// What goes to standard output in each form: every row of the report, each
// fed to the page's drawings when they are drawn in the same pass.
constexpr FormatWriters<const Report&, Sink&, ChartDrawings*> kReportWriters{writeTerminal,
                                                                             writeCsv, writeJson};

bool isPut(unsigned kind) noexcept { return (kind & (InvokeKind::Put | InvokeKind::PutRef)) != 0; }

// A text that a host component raises itself, with its own source.
[[noreturn]] void fail(std::int32_t number, const char16_t* source, std::u16string description) {
  automation::raise(ErrorState{number, source, std::move(description), {}, 0});
}

// The caption in the filter's head: "Head" is a list whose first entry holds
// "FCaption". A filter without one gives the empty text.
std::u16string captionOf(const automation::ValueMap& filter) {
  const Value head = filter.item(u"Head");
  if (!head.isObject()) return {};
  const automation::ValueList list = automation::ValueList::from(head.asObject());
  if (!list || list.count() < 1) return {};
  const Value entry = list.item(1);
  if (!entry.isObject()) return {};
  const automation::ValueMap map = automation::ValueMap::from(entry.asObject());
  if (!map) return {};
  const Value caption = map.item(u"FCaption");
  return caption.type() == VarType::Text ? caption.asText() : std::u16string();
}

class Runner final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"Filter", u"ExtFirter", u"GetReportData", u"Result"});
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    automation::ErrorSource source(kRunnerId);
    if (sameName(name, u"Filter")) {
      if (isPut(kind)) {
        requireArguments(args, 1);
        if (!args[0].value.isObject()) automation::raise(automation::errc::TypeMismatch);
        filter_ = args[0].value.asObject();
        return {};
      }
      requireArguments(args, 0);
      return Value::object(filter_);
    }
    if (sameName(name, u"ExtFirter")) {
      if (isPut(kind)) {
        requireArguments(args, 1);
        extFirter_ = args[0].value;
        return {};
      }
      requireArguments(args, 0);
      return extFirter_;
    }
    if (sameName(name, u"GetReportData") && isRead(kind)) {
      requireArguments(args, 0);
      run();
      return {};
    }
    if (sameName(name, u"Result") && isRead(kind)) {
      requireArguments(args, 1);
      const std::u16string key = automation::toText(args[0].value);
      if (sameName(key, u"OK")) return Value::boolean(ready_);
      if (sameName(key, u"Error")) return Value::text(error_);
      return {};
    }
    automation::raise(automation::errc::NoSuchMember);
  }

  bool ready() const noexcept { return ready_; }
  const std::u16string& caption() const noexcept { return caption_; }

  // The report's rows: the recordset of GetReportData, once; after that the
  // query is run again (through a new gateway) for each reader.
  automation::Recordset takeRows() {
    if (!ready_ || !hasRows_) return {};
    if (recordset_) return std::exchange(recordset_, {});
    return execute(sql_);
  }

 private:
  static automation::Recordset execute(Value& sql) {
    Object gateway = automation::create(u"VornData.Gateway");
    const Value result = gateway.call(u"Execute", {Arg::byRef(sql)});
    gateway.reset();
    return automation::Recordset::from(result);
  }

  void run() {
    ready_ = false;
    hasRows_ = false;
    error_.clear();
    caption_.clear();
    recordset_ = {};
    if (const std::u16string text = setting("OSTREL_RUNNER_FAIL"); !text.empty()) {
      error_ = text;
      return;
    }
    if (!setting("OSTREL_RUNNER_FAIL_SILENT").empty()) return;
    try {
      if (!filter_) fail(automation::errc::ObjectNotSet, kRunnerId, u"The runner has no filter.");
      const automation::ValueMap filter = automation::ValueMap::from(filter_);
      Value sql = filter.item(u"SQL");
      if (sql.type() != VarType::Text || sql.asText().empty()) {
        fail(automation::errc::InvalidProcedureCall, kRunnerId, u"The filter holds no SQL text.");
      }
      std::u16string caption = captionOf(filter);
      recordset_ = execute(sql);
      sql_ = std::move(sql);
      caption_ = std::move(caption);
      hasRows_ = static_cast<bool>(recordset_);
      ready_ = true;
    } catch (const automation::Error& e) {
      // A failed query is a failed report: its description is the error text.
      error_ = e.state().description;
      if (error_.empty()) {
        const std::string n = std::to_string(e.number());
        error_ = u"The report query failed with error " + std::u16string(n.begin(), n.end()) + u".";
      }
    }
  }

  Object filter_;
  Value extFirter_;
  bool ready_ = false;
  bool hasRows_ = false;
  std::u16string error_;
  std::u16string caption_;
  Value sql_;
  automation::Recordset recordset_;
};

class Viewer final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"LCnnString", u"UserID", u"UserName", u"Show"});
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    automation::ErrorSource source(kViewerId);
    std::u16string* property = sameName(name, u"LCnnString") ? &connection_
                               : sameName(name, u"UserID")   ? &userId_
                               : sameName(name, u"UserName") ? &userName_
                                                             : nullptr;
    if (property) {
      if (isPut(kind)) {
        requireArguments(args, 1);
        *property = automation::toText(args[0].value);
        return {};
      }
      requireArguments(args, 0);
      return Value::text(*property);
    }
    if (sameName(name, u"Show") && isRead(kind)) {
      requireArguments(args, 2);
      show(args[1].value);
      return {};
    }
    automation::raise(automation::errc::NoSuchMember);
  }

 private:
  void show(const Value& runnerValue) {
    const Object runner = runnerValue.isObject() ? runnerValue.asObject() : Object();
    Runner* data = runner ? dynamic_cast<Runner*>(automation::served(runner)) : nullptr;
    if (!data) {
      fail(automation::errc::TypeMismatch, kViewerId,
           u"The viewer shows the report of a VornQuery.Runner of this host only.");
    }
    if (!data->ready()) {
      fail(automation::errc::InvalidProcedureCall, kViewerId, u"The runner has no report data.");
    }
    Report report;
    report.caption = data->caption().empty() ? u"ATP report" : data->caption();
    report.userId = userId_;
    report.userName = userName_;
    report.connection = connection_;
    const std::u16string formatName =
        setting("OSTREL_REPORT_FORMAT", automation::fromUtf8(kOutputFormats[0].name));
    const std::optional<OutputFormat> format = outputFormatNamed(std::u16string_view(formatName));
    if (!format) {
      fail(automation::errc::InvalidProcedureCall, kViewerId,
           u"OSTREL_REPORT_FORMAT is \"" + formatName + u"\": the formats are " +
               automation::fromUtf8(listInWords(outputFormatNames())) + u".");
    }
    const bool table = *format == OutputFormat::Table;
    if (!settingIsPathText("OSTREL_REPORT_HTML")) {
      fail(automation::errc::InvalidProcedureCall, kViewerId,
           u"OSTREL_REPORT_HTML is not a path in the system's encoding (or holds NUL); it would "
           u"name another file.");
    }
    const std::u16string html = setting("OSTREL_REPORT_HTML");
    const bool pageToOutput = html == u"-";
    // The page comes with the table, and with an export only when asked for.
    const bool page = setting("OSTREL_REPORT_NO_HTML").empty() && (table || !html.empty());
    // Where everything goes is checked before anything is written: neither
    // the page nor standard output may be the database, and the page only
    // ever replaces a regular file.
    checkOutputIsNotDatabase();
    std::filesystem::path path;
    if (page && !pageToOutput) {
      path = html.empty() ? defaultPageFolder() / "atp-report.html" : std::filesystem::path(html);
      checkPageTarget(path);
    }
    report.options.wide = !setting("OSTREL_REPORT_WIDE").empty();
    report.options.colour = table && !pageToOutput && colourOutput();
    report.options.today = today();
    {
      const automation::Recordset rows = data->takeRows();
      report.rows = readRows(rows, report.options.today);
    }
    // Without rows the heading names the item that the command line asked for.
    if (report.rows.size() == 0) {
      report.requested =
          lookUpRequestedItem(setting("OSTREL_REPORT_ITEM"), setting("OSTREL_REPORT_BOM"),
                              !setting("OSTREL_REPORT_CUTOFF").empty());
    }

    // Every write to standard output is checked (host/output.h). An export
    // or a page that a terminal shows is made safe as the table is (which
    // makes its own text safe and writes colour); into a file or a pipe it
    // goes as it is.
    const bool filtered = !(table && !pageToOutput) && outputIsTerminal();
    TerminalFilter filter;
    Sink output([filtered, &filter](std::string_view text) {
      writeOutput(filtered ? filter(text) : std::string(text));
    });
    const auto endOutput = [&] {
      output.flush();
      if (filtered) writeOutput(filter.finish());
    };
    // A page written after standard output takes its drawings from the
    // rows as that pass reads them: a long report is read back once.
    std::optional<ChartDrawings> charts;
    if (page && !pageToOutput) charts.emplace(report.rows);
    ChartDrawings* feed = charts ? &*charts : nullptr;
    if (!pageToOutput) {
      kReportWriters[*format](report, output, feed);
      endOutput();
    }

    if (page && pageToOutput) {
      writeHtml(report, output);
      endOutput();
    } else if (page) {
      {
        ReplacingFile file(path);
        Sink sink([&file](std::string_view text) { file.write(text); });
        writeHtml(report, sink, feed);
        sink.flush();
        file.commit();
      }
      const std::u8string shown = path.u8string();
      const std::string line =
          "HTML report: " + std::string(reinterpret_cast<const char*>(shown.c_str()));
      // Beside an export on standard output, the page's path goes to errors.
      if (table) {
        writeOutput(terminalText(line) + "\n");
      } else {
        writeMessage(line);
      }
    }
    flushOutput();
    // For the host's command line: a report was shown (a runner that fails
    // without a text leads to no viewer and no error).
    putSetting("OSTREL_REPORT_SHOWN", u"1");
  }

  // Today's day number: OSTREL_TODAY (YYYY-MM-DD) when set, else the local
  // date of this machine.
  static std::optional<double> today() {
    const std::u16string chosen = setting("OSTREL_TODAY");
    if (!chosen.empty()) {
      const std::string text = automation::toUtf8(chosen);
      return dayOf(Cell{Cell::Kind::Text, 0, text});
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &now) != 0) return std::nullopt;
#else
    if (localtime_r(&now, &local) == nullptr) return std::nullopt;
#endif
    return static_cast<double>(
        automation::dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  }

  std::u16string connection_, userId_, userName_;
};

}  // namespace

std::vector<StandIn> reportComponents() {
  return {
      {kRunnerId, u"{78A27144-2193-426C-8D70-F4F501507429}",
       [] { return automation::serve(std::make_unique<Runner>()); }},
      {kViewerId, u"{22DF9EEF-746F-449A-9C78-99710D46AB67}",
       [] { return automation::serve(std::make_unique<Viewer>()); }},
  };
}

}  // namespace ostrel::host
