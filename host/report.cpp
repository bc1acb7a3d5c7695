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
//   Show(mode, runner)            presents the runner's report: the table on
//                                 standard output, then an HTML page, whose
//                                 path it prints; the rows are read once
//                                 from the runner's recordset
//
// Settings, read from the environment when they are needed:
//   OSTREL_RUNNER_FAIL         when set and not empty, GetReportData fails
//                              with this error text instead of running
//   OSTREL_RUNNER_FAIL_SILENT  when set and not empty, GetReportData fails
//                              without an error text
//   OSTREL_REPORT_HTML         where the viewer writes the HTML page (default
//                              ostrel-atp-report.html in the temp folder)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "automation/foundation.h"
#include "automation/recordset.h"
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

class Runner final : public automation::ServerObject {
 public:
  bool hasMember(std::u16string_view name) const override {
    for (auto m : {u"Filter", u"ExtFirter", u"GetReportData", u"Result"}) {
      if (sameName(name, m)) return true;
    }
    return false;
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
    gateway.release();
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

class Viewer final : public automation::ServerObject {
 public:
  bool hasMember(std::u16string_view name) const override {
    for (auto m : {u"LCnnString", u"UserID", u"UserName", u"Show"}) {
      if (sameName(name, m)) return true;
    }
    return false;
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
    {
      const automation::Recordset rows = data->takeRows();
      report.rows = readRows(rows);
    }

    {
      Sink terminal(
          [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
      writeTerminal(report, terminal);
      terminal.flush();
    }

    const std::filesystem::path path = reportPath();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      Sink page([&out](std::string_view text) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
      });
      if (out) {
        writeHtml(report, page);
        page.flush();
      }
      out.close();
      if (!out) {
        fail(75, kViewerId,
             u"The report could not be written to " + path.generic_u16string() + u".");
      }
    }
    const std::u8string shown = path.u8string();
    std::printf("HTML report: %s\n", reinterpret_cast<const char*>(shown.c_str()));
    std::fflush(stdout);
  }

  static std::filesystem::path reportPath() {
    const std::u16string chosen = setting("OSTREL_REPORT_HTML");
    if (!chosen.empty()) return std::filesystem::path(chosen);
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = std::filesystem::current_path();
    return dir / "ostrel-atp-report.html";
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
