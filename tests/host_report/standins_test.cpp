// The report stand-ins, VornQuery.Runner and VornViewer.Window, with the rest
// of the stand-in host: the runner runs the filter's SQL through the gateway
// and reports failures as error texts; the viewer prints the table and
// writes the HTML page; and Show, end to end, presents the sample data.
#include "host/standins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "automation/automation.h"
#include "automation/foundation.h"
#include "automation/recordset.h"
#include "component/clsATP.h"
#include "host/foundation.h"
#include "host/recordset.h"
#include "host/sqlite.h"
#include "host/viewer.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::ErrorState;
using automation::Object;
using automation::Value;
using testing::errorOf;
using testing::setEnv;

using testing::u8;

// Opens in binary mode so the bytes come back as written, with no line-end translation. A file
// that is missing gives an empty string and not an error, so a search in it finds nothing.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The search resumes one character after each hit, so overlapping matches count too. An empty
// search text would match at every position.
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Settings reach the code under test through environment variables, which the whole process
// shares. SetUp therefore puts the page path and the two failure settings in a known state, and
// TearDown empties them for the next test.
class ReportStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::releaseThreadState();
    registrations_ = host::registerAll();
    foundation_ = host::registerFoundation();
    // The process ID in the name keeps test processes that run at the same time from writing to
    // one page.
    html_ = std::filesystem::temp_directory_path() /
            ("ostrel-report-test-" + std::to_string(automation::currentProcessId()) + ".html");
    // A page left by an earlier run would hide a report that wrote none; the exists() check on the
    // silent failure relies on this removal.
    std::filesystem::remove(html_);
    setEnv("OSTREL_REPORT_HTML", u8(html_.u16string()));
    setEnv("OSTREL_RUNNER_FAIL", "");
    setEnv("OSTREL_RUNNER_FAIL_SILENT", "");
  }
  void TearDown() override {
    setEnv("OSTREL_REPORT_HTML", "");
    setEnv("OSTREL_RUNNER_FAIL", "");
    setEnv("OSTREL_RUNNER_FAIL_SILENT", "");
    std::filesystem::remove(html_);
    automation::releaseThreadState();
  }

  // A filter as the component builds one: "SQL" and a head entry with its
  // caption.
  static Object filterWith(const std::u16string& sql, const std::u16string& caption) {
    // The finished shape is a map with "Head", a list whose one entry is a map holding "FCaption",
    // and "SQL", the query text.
    const auto root = automation::ValueMap::createNew();
    const auto head = automation::ValueList::createNew();
    const auto entry = automation::ValueMap::createNew();
    Value captionValue = Value::text(caption);
    entry.storeValue(u"FCaption", captionValue);
    std::int32_t index = 0;
    head.add(Value::object(entry.object()), index);
    Value headValue = Value::object(head.object());
    root.storeObject(u"Head", headValue);
    Value sqlValue = Value::text(sql);
    root.storeValue(u"SQL", sqlValue);
    return root.object();
  }

  // Reads one entry of the runner's Result by its key. The tests use "OK" for success, "Error" for
  // the failure text, and "Other" as a key that the runner does not know.
  static Value result(const Object& runner, const char16_t* key) {
    return runner.call(u"Result", {Arg::byVal(Value::text(key))});
  }

  // As members, the registrations last for the whole test and are destroyed with the fixture,
  // after TearDown has released the thread state.
  std::vector<automation::ClassRegistration> registrations_;
  decltype(host::registerFoundation()) foundation_;
  std::filesystem::path html_;
};

TEST_F(ReportStandIns, ShowPresentsTheSampleItemsRowsInTheTerminalAndInTheHtmlPage) {
  // Item 57 (class 7), BOM 1101, cut-off 2027-01-31: four rows of the seed.
  ::testing::internal::CaptureStdout();
  // 46418 is the cut-off as an Automation day number, counted from 1899-12-30, which gives
  // 2027-01-31. The false result alone proves little, because a silent failure returns false as
  // well; the printed text below is the real check.
  EXPECT_FALSE(clsATP::Show(57, 46418.0, 1101));
  const std::string out = ::testing::internal::GetCapturedStdout();

  // Adjacent literals without a comma join into one search text, so the two heading lines must
  // follow each other directly. In the rows, each quantity is followed by its running total: 20,
  // -8, 15, -10 add up to 20, 12, 27, 17, and 20, -6, 15, -10 to 20, 14, 29, 19.
  for (const char* row : {
           "ATP report: 03.01.0057 Gearbox assembly\n"
           "Model GB-200 ratio 20:1, unit Set, BOM BOM000057-01 (ID 1101)\n",
           "| 2026-11-05 |  20 |             20 |          20 |                     20 |   1101 | "
           "BOM000057-01 |",
           "| 2026-11-20 |  -8 |             12 |          -6 |                     14 |   1101 |",
           "| 2026-12-10 |  15 |             27 |          15 |                     29 |   1101 |",
           "| 2027-01-08 | -10 |             17 |         -10 |                     19 |   1101 |",
       }) {
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
  }
  // The leading line break pins the number, so that "14 rows" would not match.
  EXPECT_NE(out.find("\n4 rows\n"), std::string::npos) << out;
  // Neither running total falls below zero in these rows; the lowest values are 12 and 14.
  EXPECT_NE(out.find("\nNever short\n"), std::string::npos) << out;
  EXPECT_NE(out.find("User: Demo (ID 16394)"), std::string::npos) << out;
  EXPECT_NE(out.find("HTML report: "), std::string::npos) << out;

  const std::string html = readFile(html_);
  // One heading row and four data rows.
  EXPECT_EQ(countOf(html, "<tr>"), 1u + 4u);
  // One bar per row in each of the two drawings (wide window, phone):
  // three above zero, one below.
  EXPECT_EQ(countOf(html, "<path class=\"atp up\""), 2u);
  EXPECT_EQ(countOf(html, "<path class=\"atp down\""), 2u);
  // Bars are counted by a leftward stroke in the path data, 2 drawings times 4 rows = 8, while the
  // two checks above count path elements. The whole page is searched, so a style or class name
  // containing "h-" would change this count.
  EXPECT_EQ(countOf(html, "h-"), 2u * 4u);
  EXPECT_NE(html.find("BOM000057-01"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"userid\">16394</span>"), std::string::npos);
}

TEST_F(ReportStandIns, AReportWithoutRowsNamesTheItemAskedForAndWhyItIsEmpty) {
  struct Case {
    const char16_t *item, *bom;
    // Decides which reason is expected when the item has rows but the report shows none. Item 42
    // has 5 rows: with a cut-off they all come after it, without one the query is named as the
    // cause.
    bool cutOff;
    const char* number;  // nullptr: nothing looked up
    const char* bomNumber;
    const char* reason;
  };
  const Case cases[] = {
      {u"63", u"", true, "02.05.0063", "", "No rows: the item has no ATP rows at all"},
      {u"42", u"", true, "01.02.0042", "",
       "No rows up to the cut-off date: the item's 5 ATP rows all come after it"},
      {u"57", u"1102", true, "03.01.0057", "BOM000057-02",
       "No rows up to the cut-off date: the item's 2 ATP rows of this BOM all come after it"},
      {u"42", u"", false, "01.02.0042", "",
       "No rows: the item has 5 ATP rows, but the report's query gives none"},
      {u"999", u"", true, nullptr, nullptr, nullptr},
      // What is not an ID never reaches a query.
      {u"63 or 1=1", u"", true, nullptr, nullptr, nullptr},
      {u"63", u"0;drop table t_ICItem", true, nullptr, nullptr, nullptr},
      {u"", u"", true, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto found = host::lookUpRequestedItem(c.item, c.bom, c.cutOff);
    // An assertion, not an expectation, because the lines below read the result. The cases that
    // find nothing then leave the loop body, so their null expected texts are never compared.
    ASSERT_EQ(found.has_value(), c.number != nullptr) << u8(c.item);
    if (!found) continue;
    EXPECT_EQ(found->number, c.number);
    EXPECT_EQ(found->bomNumber, c.bomNumber);
    EXPECT_EQ(found->reason, c.reason);
  }
  const auto hexBolt = host::lookUpRequestedItem(u"42", u"", true);
  ASSERT_TRUE(hexBolt);
  EXPECT_EQ(hexBolt->name, "Hex bolt");
  EXPECT_EQ(hexBolt->model, "M8x30 grade 8.8 zinc");
  EXPECT_EQ(hexBolt->unit, "Pcs");
}

TEST_F(ReportStandIns, RunnerKeepsItsOwnReferenceToTheFilterAndReportsReadyData) {
  Object runner = automation::create(u"VornQuery.Runner");
  {
    Object filter = filterWith(u"select FNumber, FName from t_ICItem order by FItemID", u"Items");
    runner.put(u"Filter", Value::object(filter));
  }  // the caller's reference is gone; the runner's is left
  runner.put(u"ExtFirter", Value::text(u"400"));
  EXPECT_EQ(u8(automation::toText(runner.get(u"ExtFirter"))), "400");
  // Asking before the run is allowed and answers false; it does not raise an error.
  EXPECT_TRUE(result(runner, u"OK").asBool() == false);  // not run yet
  runner.call(u"GetReportData");
  EXPECT_TRUE(result(runner, u"OK").asBool());
  EXPECT_EQ(u8(automation::toText(result(runner, u"Error"))), "");
  // An unknown key gives an empty value, not an error.
  EXPECT_TRUE(result(runner, u"Other").isEmpty());

  Object viewer = automation::create(u"VornViewer.Window");
  viewer.put(u"UserName", Value::text(u"<Tester>"));
  // Show takes the runner by reference, so it needs a variable that outlives the call.
  Value runnerVar = Value::object(runner);
  ::testing::internal::CaptureStdout();
  viewer.call(u"Show", {Arg::byVal(Value::i2(400)), Arg::byRef(runnerVar)});
  const std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with start position 0 can match only at the beginning, so this tests how the output
  // starts. The ID is blank because the test sets UserName and no user ID.
  EXPECT_EQ(out.rfind("ATP report\nItems\nUser: <Tester> (ID )\n", 0), 0u) << out;
  EXPECT_NE(out.find("| 03.01.0057  | Gearbox assembly   |"), std::string::npos) << out;
  // The same name is printed unchanged in the terminal but has to be escaped in the page.
  EXPECT_NE(readFile(html_).find("&lt;Tester&gt;"), std::string::npos);
}

TEST_F(ReportStandIns, AFailedQueryIsAFailedReportWithTheQueryErrorAsItsText) {
  Object runner = automation::create(u"VornQuery.Runner");
  runner.put(u"Filter", Value::object(filterWith(u"select FNumber from NoSuchTable", u"x")));
  // The call itself returns normally although the query fails; the failure shows only in Result.
  runner.call(u"GetReportData");
  EXPECT_FALSE(result(runner, u"OK").asBool());
  const std::string error = u8(automation::toText(result(runner, u"Error")));
  EXPECT_NE(error.find("NoSuchTable"), std::string::npos) << error;

  // A runner without a filter fails with a text of its own.
  Object bare = automation::create(u"VornQuery.Runner");
  bare.call(u"GetReportData");
  EXPECT_FALSE(result(bare, u"OK").asBool());
  EXPECT_EQ(u8(automation::toText(result(bare, u"Error"))), "The runner has no filter.");
}

TEST_F(ReportStandIns, RunnerFailureSettingsReachShowsCaller) {
  setEnv("OSTREL_RUNNER_FAIL", "The report server is busy.");
  ::testing::internal::CaptureStdout();
  // With this setting the text travels from the runner through Show to its caller as a raised
  // error, and nothing is printed.
  const ErrorState e = errorOf([] { clsATP::Show(42); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(e.number, -1);
  EXPECT_EQ(u8(e.source), "-1");
  EXPECT_EQ(u8(e.description), "The report server is busy.");

  // The first setting is emptied so that only the silent one acts. Show then raises no error,
  // returns false, prints nothing and writes no page.
  setEnv("OSTREL_RUNNER_FAIL", "");
  setEnv("OSTREL_RUNNER_FAIL_SILENT", "1");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(clsATP::Show(42));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(std::filesystem::exists(html_));
}

TEST_F(ReportStandIns, ViewerRefusesWhatIsNoReportAndReportsAFileItCannotWrite) {
  Object viewer = automation::create(u"VornViewer.Window");
  // A registered class that is not a runner, so the refusal concerns the kind of object and not a
  // missing one.
  Value notARunner = Value::object(automation::create(u"VornHost.Environment"));
  ErrorState e = errorOf([&] {
    viewer.call(u"Show", {Arg::byVal(Value::i2(400)), Arg::byRef(notARunner)});
  });
  EXPECT_EQ(u8(e.source), "VornViewer.Window");
  EXPECT_EQ(e.number, automation::errc::TypeMismatch);

  // The right class this time, but GetReportData was not called, so there is nothing to show.
  Value unrun = Value::object(automation::create(u"VornQuery.Runner"));
  e = errorOf([&] { viewer.call(u"Show", {Arg::byVal(Value::i2(400)), Arg::byRef(unrun)}); });
  EXPECT_EQ(u8(e.description), "The runner has no report data.");

  // A page that cannot be written fails Show with the viewer's error.
  const auto missing = html_.parent_path() / "ostrel-no-such-folder" / "report.html";
  // The parent folder does not exist, so opening the page fails after the runner has done its
  // work; the error source below names the viewer.
  setEnv("OSTREL_REPORT_HTML", u8(missing.u16string()));
  ::testing::internal::CaptureStdout();
  e = errorOf([] { clsATP::Show(42); });
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.number, 75);
  EXPECT_EQ(u8(e.source), "VornViewer.Window");
  EXPECT_NE(u8(e.description).find("ostrel-no-such-folder"), std::string::npos)
      << u8(e.description);

  // A form that the viewer does not know is refused before anything is written.
  setEnv("OSTREL_REPORT_FORMAT", "xml");
  ::testing::internal::CaptureStdout();
  e = errorOf([] { clsATP::Show(42); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Emptied here because TearDown resets only the other three settings. The checks before this
  // line do not end the test early, so it is reached even when one fails.
  setEnv("OSTREL_REPORT_FORMAT", "");
  // The page path still points into the missing folder, yet the error is about the format, which
  // shows that the format is checked first.
  EXPECT_EQ(e.number, automation::errc::InvalidProcedureCall);
  EXPECT_EQ(u8(e.description),
            "OSTREL_REPORT_FORMAT is \"xml\": the formats are table, csv and json.");
}

// A recordset of another host: every member forwards to a recordset it
// reads through the automation layer.
class ForwardedRecordset final : public automation::RecordsetServer {
 public:
  explicit ForwardedRecordset(automation::Recordset inner) : inner_(std::move(inner)) {}
  // Automation's Boolean uses -1 for true and 0 for false.
  std::int16_t eof() override { return inner_.eof() ? -1 : 0; }
  std::int16_t bof() override { return inner_.bof() ? -1 : 0; }
  void moveNext() override { inner_.moveNext(); }
  // Hands out the inner recordset's own fields object, so field reads go to it without passing
  // through this class again.
  Object fields() override { return inner_.fields().object(); }

 private:
  automation::Recordset inner_;
};

TEST_F(ReportStandIns, TheHostsOwnRecordsetReadDirectlyGivesEveryFormAsThroughTheAutomationLayer) {
  // Short and long days, repeated and changing texts, a missing value, a
  // text with the characters that each form escapes, texts that are not
  // ASCII or not UTF-8, whole and fractional numbers, and dates as the
  // database keeps them.
  std::string script =
      "CREATE TABLE t(FNumber TEXT, FName TEXT, Fdate TEXT, FATPQty REAL, FTotalATPQty REAL);";
  // Running total stored in FTotalATPQty. It also takes in the quantity of row 17, which is stored
  // as NULL.
  double total = 0;
  for (int i = 0; i < 400; ++i) {
    // One row in seven is a large shortage, so the total keeps changing sign: after rows 0 to 2 it
    // is 123, and row 3 takes it to -127.5.
    const double atp = (i % 7 == 3) ? -250.5 : 40 + i % 5;
    total += atp;
    // Days stop at 28, so each date is valid in every month, and no date repeats. Row 27 is
    // 2026-01-28, row 28 is 2026-02-01, row 336 is 2027-01-01 and the last, row 399, is
    // 2027-03-08.
    const int day = 1 + i % 28, month = 1 + (i / 28) % 12, year = 2026 + i / 336;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    // Names in plain ASCII, then in other UTF-8 and in bytes that are no UTF-8.
    const std::string name = i < 200   ? "'Bolt, \"hex\" <M8> & nut'"
                             : i < 300 ? "'Bolt\tM10'"
                             : i < 350 ? "'Schraube \xC3\xA4 \xE3\x81\x82'"
                                       : "CAST(X'426F6C74FF20C3' AS TEXT)";
    script += "INSERT INTO t VALUES('01.02.0042'," + name + ",'" + date + "'," +
              (i == 17 ? std::string("NULL") : std::to_string(atp)) + "," + std::to_string(total) +
              ");";
  }
  const auto database = host::sqlite::Database::inMemory(script);
  const std::u16string query = u"SELECT * FROM t ORDER BY Fdate";
  // Every call opens the query anew, since reading moves a recordset forward and each reader must
  // start at the first row.
  const auto own = [&] {
    return automation::Recordset::from(Value::object(host::makeRecordset(database->open(query))));
  };
  // A fixed day number, 2027-01-13, keeps the output independent of the date of the run. It lies
  // inside the range of the test rows.
  const std::optional<double> today = 46400;

  const automation::Recordset direct = own();
  // Makes sure that the direct path is really available; without a cursor the comparison below
  // would set the automation path against itself.
  ASSERT_NE(host::ownCursor(direct), nullptr);
  const automation::Recordset forwarded = automation::Recordset::from(
      Value::object(automation::serveRecordset(std::make_unique<ForwardedRecordset>(own()))));
  // The wrapper hides the host's cursor, so its rows must come through the automation layer.
  EXPECT_EQ(host::ownCursor(forwarded), nullptr);

  // Everything except the rows is the same in each report, so a difference in the output can only
  // come from how the rows were read.
  const auto reportOf = [&](host::ReportRows rows) {
    host::Report r;
    r.caption = u"ATP cut-off date: 2027-01-31";
    r.userId = u"16394";
    r.userName = u"Demo";
    r.connection = u"Provider=SQLite;Data Source=ostrel-sample.db";
    r.rows = std::move(rows);
    r.options.today = today;
    return r;
  };
  // Gives eight texts: terminal, HTML, CSV and JSON, first narrow and then wide. It changes the
  // report passed in, whose wide option stays true afterwards.
  const auto formsOf = [](host::Report& r) {
    std::vector<std::string> forms;
    for (const bool wide : {false, true}) {
      r.options.wide = wide;
      forms.push_back(host::renderTerminal(r));
      forms.push_back(host::renderHtml(r));
      // New sinks for each width, so the second pass does not append to the first.
      host::Sink csv, json;
      host::writeCsv(r, csv);
      host::writeJson(r, json);
      forms.push_back(csv.text());
      forms.push_back(json.text());
    }
    return forms;
  };
  host::Report viaCursor = reportOf(host::readRows(direct, today));
  // The baseline: a recordset of this host, forced through the automation layer although a direct
  // cursor exists.
  host::Report viaAutomation = reportOf(host::readRows(own(), today, host::RowSource::Automation));
  host::Report viaOtherHost = reportOf(host::readRows(forwarded, today));
  // Stops here if rows are missing, as equal but incomplete reports would otherwise pass the
  // comparisons.
  ASSERT_EQ(viaCursor.rows.size(), 400u);
  const auto expected = formsOf(viaAutomation);
  EXPECT_EQ(formsOf(viaCursor), expected);
  EXPECT_EQ(formsOf(viaOtherHost), expected);
  // The rows came through: the long table has each date once.
  EXPECT_NE(expected[0].find("2026-01-01"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
