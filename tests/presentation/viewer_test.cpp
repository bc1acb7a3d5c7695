// The viewer's presentation: the terminal table, the HTML page and its SVG
// chart, and the cell texts they share.
#include "host/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "host/display.h"
#include "tests/support/test_helpers.h"

namespace ostrel::host {
namespace {

using automation::Value;

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

std::vector<double> numbersAfter(const std::string& text, const std::string& attribute) {
  std::vector<double> out;
  const std::regex re(attribute + "=\"(-?[0-9.]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.push_back(std::stod((*it)[1]));
  }
  return out;
}

using Rows = std::vector<std::vector<Value>>;

ReportRows rowsOf(std::vector<std::u16string> fields, const Rows& rows) {
  ReportRows out(std::move(fields));
  for (const auto& row : rows) out.append(row);
  return out;
}

const std::vector<std::u16string> kAtpFields = {u"FNumber", u"FName", u"Fdate", u"FATPQty",
                                                u"FTotalATPQty"};

// Dates 2026-11-01, 2026-11-02 and 2026-11-04: gaps of one and two days.
Rows atpRows() {
  return {
      {Value::text(u"01.02.0042"), Value::text(u"Hex bolt"), Value::date(46327), Value::r8(500),
       Value::r8(500)},
      {Value::text(u"01.02.0042"), Value::text(u"Hex bolt"), Value::date(46328), Value::r8(-120.5),
       Value::r8(379.5)},
      {Value::text(u"01.02.0042"), Value::text(u"Hex bolt"), Value::date(46330), Value::i4(20),
       Value::i4(399)},
  };
}

Report atpReport(const Rows& rows = atpRows()) {
  Report r;
  r.caption = u"ATP cut-off date: 2027-01-31";
  r.userId = u"16394";
  r.userName = u"Demo";
  r.connection = u"Provider=SQLite;Data Source=ostrel-sample.db";
  r.rows = rowsOf(kAtpFields, rows);
  return r;
}

// The bars of the chart's ATP paths: x, y, width, height of each.
struct Bar {
  double x, y, w, h;
};
std::vector<Bar> barsOf(const std::string& svg, const std::string& sign) {
  std::vector<Bar> out;
  const std::string start = "<path class=\"atp " + sign + "\" fill=\"#2f6fdb\" d=\"";
  const auto at = svg.find(start);
  if (at == std::string::npos) return out;
  const std::string d =
      svg.substr(at + start.size(), svg.find('"', at + start.size()) - at - start.size());
  const std::regex re("M([-0-9.]+) ([-0-9.]+)h([0-9.]+)v([0-9.]+)h-[0-9.]+Z");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return out;
}

// The levels of the cumulative ATP step line, in order: where it starts and
// each vertical step; and its x positions (where it starts and each
// horizontal run ends).
std::string totalPath(const std::string& svg) {
  const std::string start = "<path class=\"total\"";
  const auto at = svg.find(start);
  if (at == std::string::npos) return {};
  const auto d = svg.find("d=\"", at) + 3;
  return svg.substr(d, svg.find('"', d) - d);
}
// The numbers of the total line's path that `pattern` captures.
std::vector<double> totalPathNumbers(const std::string& svg, const char* pattern) {
  std::vector<double> out;
  const std::string d = totalPath(svg);
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(d.begin(), d.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1]));
  }
  return out;
}
std::vector<double> lineYs(const std::string& svg) {
  return totalPathNumbers(svg, "(?:M[-0-9.]+ |V)([-0-9.]+)");
}
std::vector<double> lineXs(const std::string& svg) {
  return totalPathNumbers(svg, "[MH]([-0-9.]+)");
}

// The y of a value on the chart's axis, from the labelled ticks 0 and `tick`.
double yOf(const std::string& svg, double value, const std::string& tick) {
  const auto label = [&svg](const std::string& text) {
    const std::regex re("y=\"([-0-9.]+)\" text-anchor=\"end\" class=\"tick\">" + text + "<");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(svg, m, re)) << text;
    return std::stod(m[1]) - 4;
  };
  const double zero = label("0"), other = label(tick);
  return zero + value / std::stod(tick) * (other - zero);
}

TEST(Viewer, TerminalReportNamesTheItemSummarizesAndMarksShortDays) {
  Report r = atpReport();
  // The item's columns leave the rows: the heading names the item. A daily
  // value below zero is ordinary demand: nothing marks it.
  EXPECT_EQ(renderTerminal(r),
            "ATP report: 01.02.0042 Hex bolt\n"
            "ATP cut-off date: 2027-01-31\n"
            "User: Demo (ID 16394)\n"
            "Connection: Provider=SQLite;Data Source=ostrel-sample.db\n"
            "Final cumulative ATP 399; lowest 379.5 on 2026-11-02\n"
            "Never short\n"
            "+------------+--------+----------------+\n"
            "| Date       | ATP    | Cumulative ATP |\n"
            "+------------+--------+----------------+\n"
            "| 2026-11-01 |    500 |            500 |\n"
            "| 2026-11-02 | -120.5 |          379.5 |\n"
            "| 2026-11-04 |     20 |            399 |\n"
            "+------------+--------+----------------+\n"
            "3 rows\n"
            "Initial ATP is the ATP before reservations; cumulative initial ATP is its running "
            "total.\n");

  // A day whose balance is below zero is short: the word marks it (the
  // values stay aligned), in red with colour, where the daily value is not.
  Rows rows = atpRows();
  rows[1][4] = Value::r8(-12.5);
  r = atpReport(rows);
  const std::string plain = renderTerminal(r);
  EXPECT_NE(plain.find("| 2026-11-01 |    500 |            500 |\n"
                       "| 2026-11-02 | -120.5 | short    -12.5 |\n"
                       "| 2026-11-04 |     20 |            399 |\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("\n3 rows; short: the balance (cumulative ATP) below zero on that day\n"),
            std::string::npos);
  r.options.colour = true;
  const std::string coloured = renderTerminal(r);
  EXPECT_NE(coloured.find("| -120.5 | \x1b[31mshort \x1b[0m   \x1b[31m-12.5\x1b[0m |"),
            std::string::npos)
      << coloured;
  EXPECT_EQ(countOf(coloured, "\x1b[31m"), 2u);
}

TEST(Viewer, WideTerminalTableAlignsWideCharactersAndKeepsTheItemColumns) {
  Rows rows = atpRows();
  rows[1][1] = Value::text(u"六角螺栓");
  Report r = atpReport(rows);
  r.options.wide = true;
  const std::string out = renderTerminal(r);
  // The frame is as wide as the widest cell of each column; the Chinese
  // name takes two columns per character.
  EXPECT_NE(out.find("+-------------+-----------+------------+--------+----------------+\n"
                     "| Item number | Item name | Date       | ATP    | Cumulative ATP |\n"
                     "+-------------+-----------+------------+--------+----------------+\n"
                     "| 01.02.0042  | Hex bolt  | 2026-11-01 |    500 |            500 |\n"
                     "| 01.02.0042  | 六角螺栓  | 2026-11-02 | -120.5 |          379.5 |\n"
                     "| 01.02.0042  | Hex bolt  | 2026-11-04 |     20 |            399 |\n"),
            std::string::npos)
      << out;
}

TEST(Viewer, TerminalTableKeepsOneLinePerRowAndShowsTheTwelveHeadings) {
  Report r;
  r.options.wide = true;
  std::vector<Value> row(12, Value::text(u"x"));
  row[11] = Value::text(u"two\r\nlines");
  row[10] = Value::i4(1101);
  r.rows = rowsOf(
      {u"FNumber", u"FModel", u"FShortNumber", u"FName", u"FUnitName", u"Fdate", u"FATPQty",
       u"FTotalATPQty", u"FInitiATPQty", u"FTotalInitiATPQty", u"FBomInterID", u"FBomNumber"},
      {row});
  const std::string out = renderTerminal(r);
  EXPECT_NE(
      out.find("| Item number | Model | Short number | Item name | Unit | Date | ATP | "
               "Cumulative ATP | Initial ATP | Cumulative initial ATP | BOM ID | BOM number |"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("| two  lines |"), std::string::npos);
  EXPECT_NE(out.find("\nModel x, unit x, BOM two  lines (ID 1101)\n"), std::string::npos);
  // Item, details, caption, user, connection, summary; three rules, the
  // headings, the row; the count and the note.
  EXPECT_EQ(countOf(out, "\n"), 6u + 5u + 2u);
  EXPECT_NE(out.find("\n1 row\nInitial ATP"), std::string::npos);
}

TEST(Viewer, NoControlCharacterFromTheDataReachesTheTerminal) {
  Rows rows = atpRows();
  rows[0][0] = Value::text(u"01\x1b]0;owned\x07");        // would retitle the window
  rows[1][2] = Value::text(u"2026-11-02\x1b[2K\x1b[1A");  // would erase the line above
  Report r = atpReport(rows);
  r.userName = u"De\x9bmo";
  r.options.wide = true;
  const std::string out = renderTerminal(r);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
  // The replacement keeps the columns: every framed line is as wide.
  std::vector<std::size_t> widths;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    if (line.starts_with("|") || line.starts_with("+")) {
      widths.push_back(terminalWidth(line));
    }
  }
  ASSERT_EQ(widths.size(), 7u);
  EXPECT_TRUE(std::all_of(widths.begin(), widths.end(), [&](auto w) { return w == widths[0]; }));
}

TEST(Viewer, CellTextsAndDays) {
  struct Case {
    Value v;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {Value(), u""},
      {Value::null(), u""},
      {Value::i2(-7), u"-7"},
      {Value::i4(2147483647), u"2147483647"},
      {Value::r8(12.5), u"12.5"},
      {Value::r8(-0.0), u"0"},
      {Value::r8(0.1), u"0.1"},
      {Value::date(46387), u"2026-12-31"},
      {Value::date(46387.5), u"2026-12-31 12:00"},
      {Value::date(46387.0 + 3661.0 / 86400), u"2026-12-31 01:01:01"},
      {Value::date(0), u"1899-12-30"},
      {Value::text(u"as is "), u"as is "},
  };
  for (const auto& c : cases) EXPECT_EQ(cellText(c.v), c.text) << automation::toUtf8(c.text);

  const auto textDay = [](std::string_view text) { return dayOf(Cell{Cell::Kind::Text, 0, text}); };
  EXPECT_EQ(textDay("2026-12-31"), 46387.0);
  EXPECT_EQ(textDay("2026-12-31 12:00:00"), 46387.5);
  EXPECT_EQ(textDay("2026-12-31T06:00"), 46387.25);
  // Before 1899-12-30 the day counts down and the time of day still up, as
  // in the database's dates: the time stays on its own day.
  EXPECT_EQ(textDay("1899-12-20 06:00"), -10.25);
  // What the database does not read as a date is no day.
  EXPECT_FALSE(textDay("2026-02-30").has_value());
  EXPECT_FALSE(textDay("2026-12-31 noon").has_value());
  EXPECT_EQ(dayOf(Cell{Cell::Kind::Date, 46000.5, {}}), 46000.5);
  EXPECT_FALSE(textDay("31/12/2026").has_value());
  EXPECT_FALSE(textDay("2026-13-01").has_value());
  EXPECT_FALSE(dayOf(Cell{Cell::Kind::I4, 46387, {}}).has_value());
}

TEST(Viewer, ConnectionPasswordsAreNotShown) {
  const std::string html = [] {
    Report r = atpReport();
    r.connection = u"Password='hunter2;secondpart';Jet OLEDB:Database Password=jet";
    return renderHtml(r) + renderTerminal(r);
  }();
  EXPECT_EQ(html.find("hunter2"), std::string::npos);
  EXPECT_EQ(html.find("secondpart"), std::string::npos);
  EXPECT_EQ(html.find("=jet"), std::string::npos);
}

TEST(Viewer, HtmlEscapesEveryTextAndFetchesNothing) {
  Rows rows = atpRows();
  rows[0][1] = Value::text(u"<img src=x onerror=alert(2)>");
  Report r = atpReport(rows);
  r.caption = u"<script>alert(1)</script>";
  r.userName = u"O'Brien & \"Sons\"";
  const std::string html = renderHtml(r);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("O&#39;Brien &amp; &quot;Sons&quot;"), std::string::npos);
  // Self-contained: no external script, style sheet, font or image.
  const std::string plain = renderHtml(atpReport());
  for (const char* external : {"src=", "href=", "@import", "url(", "@font-face", "<link"}) {
    EXPECT_EQ(plain.find(external), std::string::npos) << external;
  }
  EXPECT_EQ(countOf(html, "<tr>"), 1u + 3u);
  // Quantities right-aligned; a daily value below zero is plain.
  EXPECT_EQ(countOf(html, "<td class=\"num\">"), 2u * 3u);
  EXPECT_EQ(countOf(html, "<td class=\"num\">-120.5</td>"), 1u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  Rows chinese = atpRows();
  for (auto& row : chinese) row[1] = Value::text(u"六角螺栓");
  Report wide = atpReport(chinese);
  EXPECT_EQ(renderHtml(wide).find("<td>六角螺栓</td>"), std::string::npos);
  EXPECT_NE(renderHtml(wide).find("<h1>ATP report: 01.02.0042 六角螺栓</h1>"), std::string::npos);
  wide.options.wide = true;
  EXPECT_NE(renderHtml(wide).find("<td>六角螺栓</td>"), std::string::npos);
}

TEST(Viewer, ChartDrawsOneBarAndOnePointPerRowOverTheDates) {
  const std::string svg = renderChart(atpReport().rows);
  EXPECT_EQ(countOf(svg, "<circle "), 3u);
  EXPECT_EQ(countOf(svg, "<path class=\"total\""), 1u);
  // Spaced by date: the second gap (two days) is twice the first.
  const std::vector<double> cx = numbersAfter(svg, "cx");
  ASSERT_EQ(cx.size(), 3u);
  EXPECT_NEAR((cx[2] - cx[1]) / (cx[1] - cx[0]), 2.0, 0.01);
  // Cumulative ATP: a higher value is drawn higher (smaller y).
  const std::vector<double> cy = numbersAfter(svg, "cy");
  ASSERT_EQ(cy.size(), 3u);
  EXPECT_LT(cy[0], cy[1]);
  EXPECT_GT(cy[1], cy[2]);
  // A step line: each level holds until the next date, then steps; the
  // last holds to the plot's end.
  EXPECT_EQ(lineYs(svg), cy);
  const std::vector<double> lx = lineXs(svg);
  ASSERT_EQ(lx.size(), 4u);
  EXPECT_EQ(std::vector<double>(lx.begin(), lx.begin() + 3), cx);
  EXPECT_GT(lx[3], cx[2]);
  // Bars stand on the zero line in one path; the negative one hangs from it
  // in the other.
  const std::vector<Bar> up = barsOf(svg, "up"), down = barsOf(svg, "down");
  ASSERT_EQ(up.size(), 2u);
  ASSERT_EQ(down.size(), 1u);
  const double zero = yOf(svg, 0, "200");
  EXPECT_NEAR(up[0].y + up[0].h, zero, 0.11);
  EXPECT_NEAR(up[1].y + up[1].h, zero, 0.11);
  EXPECT_NEAR(down[0].y, zero, 0.11);
  EXPECT_NEAR(down[0].y + down[0].h, yOf(svg, -120.5, "200"), 0.11);
  EXPECT_GT(up[0].h, up[1].h * 10);  // 500 against 20
  EXPECT_NEAR(up[0].x + up[0].w / 2, cx[0], 0.11);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_NE(svg.find(">2026-11-01<"), std::string::npos);
  EXPECT_NE(svg.find(">Cumulative ATP<"), std::string::npos);
}

TEST(Viewer, ChartCopesWithNoRowsOneRowAndUndatedRows) {
  const Report empty = atpReport({});
  EXPECT_NE(renderChart(empty.rows).find("No ATP rows to chart"), std::string::npos);
  EXPECT_NE(renderHtml(empty).find("No rows"), std::string::npos);

  Rows one = atpRows();
  one.resize(1);
  Rows flat = atpRows();
  for (auto& row : flat) row[3] = row[4] = Value::i4(0);
  Rows undated = atpRows();
  for (auto& row : undated) row[2] = Value::text(u"soon");
  // One day for every row, so far out that half a day of padding is lost in
  // rounding: the dates span nothing.
  Rows sameFarDay = atpRows();
  for (auto& row : sameFarDay) row[2] = Value::date(9007199254740992.0);
  for (const Rows* r : {&one, &flat, &undated, &sameFarDay}) {
    const std::string svg = renderChart(rowsOf(kAtpFields, *r));
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    // Rows of one day share one point.
    EXPECT_EQ(countOf(svg, "<circle "), r == &sameFarDay ? 1u : r->size());
  }
  // Undated rows are spaced evenly.
  const std::vector<double> cx = numbersAfter(renderChart(rowsOf(kAtpFields, undated)), "cx");
  ASSERT_EQ(cx.size(), 3u);
  EXPECT_NEAR(cx[2] - cx[1], cx[1] - cx[0], 0.2);
}

// Ten years of daily rows whose cumulative ATP stays between 1000 and 1100,
// but for one day in the middle at -300.
Rows decadeWithADip(std::size_t dipAt) {
  Rows rows;
  for (std::size_t i = 0; i < 3653; ++i) {
    const double total = i == dipAt ? -300 : 1000 + static_cast<double>(i % 101);
    rows.push_back({Value::text(u"01.02.0042"), Value::text(u"Hex bolt"),
                    Value::date(46000 + static_cast<double>(i)), Value::r8(i % 7 == 0 ? -5 : 3),
                    Value::r8(total)});
  }
  return rows;
}

// The path of a class in the chart: its d.
std::string pathOf(const std::string& svg, const std::string& cls) {
  const auto at = svg.find("<path class=\"" + cls + "\"");
  if (at == std::string::npos) return {};
  const auto d = svg.find(" d=\"", at) + 4;
  return svg.substr(d, svg.find('"', d) - d);
}
std::vector<double> numbersIn(const std::string& d, const std::string& letter) {
  std::vector<double> out;
  const std::regex re(letter + "([-0-9.]+)");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1]));
  }
  return out;
}

TEST(Viewer, ALongReportKeepsEveryRowInTheTerminalAndIsChartedByMonth) {
  const Report r = atpReport(decadeWithADip(1800));
  const std::string out = renderTerminal(r);
  EXPECT_NE(out.find("\n3653 rows; short: "), std::string::npos);
  // Every day once, in order.
  std::size_t at = 0;
  for (std::size_t i = 0; i < 3653; ++i) {
    CellBuffer buffer;
    const std::string date(
        cellText(Cell{Cell::Kind::Date, 46000.0 + static_cast<double>(i), {}}, buffer));
    at = out.find("| " + date + " |", at);
    ASSERT_NE(at, std::string::npos) << date;
  }

  // Ten years are 121 months: one bar each, and the chart says so.
  const std::string svg = renderChart(r.rows);
  EXPECT_NE(svg.find("3653 rows, drawn by month: each bar is the month's net ATP"),
            std::string::npos);
  EXPECT_LE(barsOf(svg, "up").size() + barsOf(svg, "down").size(), 121u);
  EXPECT_GE(barsOf(svg, "up").size(), 100u);
  EXPECT_EQ(countOf(svg, "<circle "), 0u);
  EXPECT_NE(svg.find(">2025-12<"), std::string::npos);
  // The one short day: a band at least two pixels wide, and the balance's
  // lowest line reaches its full depth, with nothing drawn lower.
  const std::vector<double> band = numbersIn(pathOf(svg, "short"), "h");
  ASSERT_EQ(band.size(), 2u);
  EXPECT_GE(band[0], 2.0);
  const std::vector<double> lows = numbersIn(pathOf(svg, "lowest"), " ");
  ASSERT_FALSE(lows.empty());
  EXPECT_NEAR(*std::max_element(lows.begin(), lows.end()), yOf(svg, -300, "500"), 0.11);
  const std::vector<double> ys = lineYs(svg);
  EXPECT_LT(*std::max_element(ys.begin(), ys.end()), yOf(svg, 0, "500"));

  // A dip on the first day or the last is kept as well.
  for (std::size_t dipAt : {std::size_t{0}, std::size_t{3652}}) {
    const std::string edge = renderChart(rowsOf(kAtpFields, decadeWithADip(dipAt)));
    std::vector<double> edgeYs = numbersIn(pathOf(edge, "lowest"), " ");
    const std::vector<double> closing = lineYs(edge);
    edgeYs.insert(edgeYs.end(), closing.begin(), closing.end());
    EXPECT_NEAR(*std::max_element(edgeYs.begin(), edgeYs.end()), yOf(edge, -300, "500"), 0.11)
        << dipAt;
  }
}

TEST(Viewer, ALongChartCopesWithTheCalendarsEdges) {
  // Many rows to the last day of the year 9999, and one beyond the days
  // the viewer shows as dates: drawn by period, or row by row.
  for (const double beyond : {0.0, 2958465.0 + 4e6}) {
    Rows rows;
    for (int i = 0; i < 400; ++i) {
      rows.push_back({Value::text(u"01.02.0042"), Value::text(u"Hex bolt"),
                      Value::date(2958465.0 - 399 * 9 + i * 9), Value::r8(i % 3 - 1),
                      Value::r8(i % 5 - 2)});
    }
    if (beyond != 0) rows.back()[2] = Value::date(beyond);
    const Report r = atpReport(rows);
    const std::string svg = renderCharts(r.rows);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(svg.find("drawn by") != std::string::npos, beyond == 0) << beyond;
    EXPECT_FALSE(renderHtml(r).empty());
  }
}

TEST(Viewer, ThePageOfALongReportLeadsWithTheRowsThatMatter) {
  // Today 2027-01-01 (day 46388) falls in the history; it is short once,
  // on day 46000 + 1800 (2030-11-13), after today.
  Report r = atpReport(decadeWithADip(1800));
  r.rows = ReportRows(kAtpFields, 46388.0);
  for (const auto& row : decadeWithADip(1800)) r.rows.append(row);
  r.options.today = 46388.0;
  const std::string html = renderHtml(r);
  const auto table = html.find("<table class=\"report\"");
  const std::string rowsPart = html.substr(table);
  // Today's row, the next 30, the short day and the one after it.
  EXPECT_EQ(countOf(rowsPart, "<tr>") + countOf(rowsPart, "<tr class=\"short\">"),
            1u + 1u + 30u + 2u);
  EXPECT_NE(rowsPart.find("<td>2027-01-01</td>"), std::string::npos);  // today's balance
  EXPECT_NE(rowsPart.find("<td>2027-01-31</td>"), std::string::npos);  // the 30th after it
  EXPECT_EQ(rowsPart.find("<td>2027-02-01</td>"), std::string::npos);
  EXPECT_NE(rowsPart.find("<tr class=\"short\"><td>2030-11-13</td>"), std::string::npos);
  EXPECT_NE(rowsPart.find("<td>2030-11-14</td>"), std::string::npos);  // back above zero
  EXPECT_EQ(rowsPart.find("<td>2025-12-09</td>"), std::string::npos);  // the first row
  // The rows left out are counted, and the page says where all of them are.
  EXPECT_NE(rowsPart.find("&#8942; 388 rows not shown"), std::string::npos);
  EXPECT_NE(html.find("The table shows 33 of the 3653 rows"), std::string::npos);
  EXPECT_NE(html.find("--format csv"), std::string::npos);
  // A short report shows every row, and says nothing of the kind.
  EXPECT_EQ(renderHtml(atpReport()).find("The table shows"), std::string::npos);
  EXPECT_EQ(countOf(renderHtml(atpReport()), "<tr>"), 1u + 3u);
}

TEST(Viewer, KeptRowsReadBackAsTheyCame) {
  // Every type a cell may have, repeated and changing, with values that a
  // compact form could lose: -0, NaN, large and fractional numbers, long and
  // empty texts.
  const std::u16string longText(300, u'x');
  const Rows rows = {
      {Value(), Value::i2(-7), Value::r8(-0.0), Value::date(46387.5), Value::text(u"")},
      {Value::null(), Value::i2(-7), Value::r8(0.0), Value::date(46387.5), Value::text(longText)},
      {Value::null(), Value::i4(-2147483647 - 1), Value::r8(1e300), Value::date(-1.25),
       Value::text(u"六")},
      {Value::i4(5), Value::i4(-2147483647 - 1), Value::r8(0.1), Value::date(2958465),
       Value::boolean(true)},
  };
  const ReportRows kept = rowsOf({u"a", u"b", u"c", u"d", u"e"}, rows);
  EXPECT_EQ(kept.size(), rows.size());
  auto reader = kept.read();
  for (const auto& row : rows) {
    ASSERT_TRUE(reader.next());
    for (std::size_t c = 0; c < row.size(); ++c) {
      CellBuffer buffer;
      EXPECT_EQ(std::string(cellText(reader[c], buffer)), automation::toUtf8(cellText(row[c])))
          << c;
    }
    EXPECT_EQ(std::signbit(reader[2].number), std::signbit(row[2].asR8()));
  }
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(kept.widths(), (std::vector<std::size_t>{1, 11, 6, 16, 300}));
}

// A long history with many short periods, its dates as text and as dates,
// and texts that repeat the row above across many blocks of rows.
Report historyReport(KeptMemory memory) {
  Report r = atpReport({});
  r.options.today = 46388.0;
  r.rows = ReportRows(kAtpFields, r.options.today, memory);
  double total = 0;
  for (int i = 0; i < 3000; ++i) {
    const double day = 46000.0 + i;
    const double atp = (i * 7919) % 101 - 50;
    total += atp;
    CellBuffer buffer;
    const std::string date(cellText(Cell{Cell::Kind::Date, day, {}}, buffer));
    r.rows.append(std::vector<Value>{
        Value::text(u"01.02.0042"), Value::text(i < 1500 ? u"Hex bolt" : u"Hex bolt, zinc"),
        i % 2 ? Value::date(day) : Value::text(automation::fromUtf8(date)), Value::r8(atp),
        Value::r8(total)});
  }
  return r;
}

TEST(Viewer, ARowsFileReadsBackAsTheRowsKeptInMemory) {
  // Everything beyond the first block and the last short period goes to
  // the file: every form comes out byte for byte as from memory.
  const auto forms = [](Report r) {
    std::vector<std::string> out{renderTerminal(r), renderHtml(r)};
    r.options.wide = true;
    Sink csv, json;
    writeCsv(r, csv);
    writeJson(r, json);
    out.push_back(csv.text());
    out.push_back(json.text());
    return out;
  };
  const std::vector<std::string> kept = forms(historyReport({}));
  const std::vector<std::string> spilled = forms(historyReport({0, 1}));
  ASSERT_EQ(kept.size(), spilled.size());
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == spilled[i]) << i;
  EXPECT_NE(kept[0].find("3000 rows; short"), std::string::npos);
  EXPECT_GT(historyReport({0, 1}).rows.study().summary.summary().periods.size(), 100u);

  // Without a temporary folder the report fails and says why.
  std::vector<std::string> saved;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(value ? value : "");
    testing::setEnv(name, "/nonexistent-ostrel-folder/tmp");
  }
  try {
    historyReport({0, 1});
    ADD_FAILURE() << "no error";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), 75);
    EXPECT_NE(automation::toUtf8(e.state().description).find("temporary file"), std::string::npos);
  }
  std::size_t i = 0;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) testing::setEnv(name, saved[i++]);
}

TEST(Viewer, ThePageLeadsWithTheItemTheSummaryAndTheChart) {
  Rows rows = atpRows();
  rows[1][4] = Value::r8(-12.5);  // short on the second day
  Report r = atpReport(rows);
  const std::string html = renderHtml(r);
  EXPECT_NE(html.find("<title>ATP report: 01.02.0042 Hex bolt &middot; ATP cut-off date: "
                      "2027-01-31</title>"),
            std::string::npos);
  EXPECT_NE(html.find("<h1>ATP report: 01.02.0042 Hex bolt</h1>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"value\">-12.5 on 2026-11-02</span>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"label\">Short periods</span> <span class=\"value\">1</span>"),
            std::string::npos);
  // The short row is highlighted and its balance says so; the daily value
  // below zero is plain.
  EXPECT_NE(html.find("<tr class=\"short\"><td>2026-11-02</td><td class=\"num\">-120.5</td>"
                      "<td class=\"num short\">-12.5 <span class=\"mark\">short</span></td></tr>"),
            std::string::npos);
  EXPECT_EQ(countOf(html, "<tr class=\"short\">"), 1u);
  // Heading, summary and chart come before the table, and Initial ATP is
  // explained.
  const auto summary = html.find("id=\"summary\""), chart = html.find("<svg"),
             table = html.find("<table class=\"report\"");
  EXPECT_LT(html.find("<h1>"), summary);
  EXPECT_LT(summary, chart);
  EXPECT_LT(chart, table);
  EXPECT_NE(html.find("Initial ATP is the ATP before reservations"), std::string::npos);
  // It scales with the page, in a drawing for a wide window and one for a
  // phone, and prints.
  EXPECT_NE(html.find("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart wide\" "
                      "width=\"100%\" viewBox=\"0 0 860.0 340.0\""),
            std::string::npos);
  EXPECT_EQ(countOf(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart narrow\""), 1u);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_NE(renderHtml(atpReport()).find("never short"), std::string::npos);
}

TEST(Viewer, ChartMarksTodayWithinTheDatesAndNamesTheUnit) {
  const ReportRows rows = rowsOf(kAtpFields, atpRows());
  const std::string svg = renderChart(rows, "Pcs", 46329.0);  // 2026-11-03
  EXPECT_NE(svg.find(">Quantity (Pcs)</text>"), std::string::npos);
  const std::vector<double> cx = numbersAfter(svg, "cx");
  ASSERT_EQ(countOf(svg, "<line class=\"today\""), 1u);
  // Between the second date and the third, a third of the way (one day of two).
  const std::string start = "<line class=\"today\" x1=\"";
  const double x = std::stod(svg.substr(svg.find(start) + start.size()));
  EXPECT_NEAR((x - cx[1]) / (cx[2] - cx[1]), 0.5, 0.01);
  EXPECT_EQ(countOf(renderChart(rows, "Pcs", 46400.0), "class=\"today\""), 0u);
  EXPECT_EQ(countOf(renderChart(rows), "class=\"today\""), 0u);
  EXPECT_EQ(countOf(svg, "<line class=\"zero\""), 1u);
}

TEST(Viewer, ChartDateLabelsNeverOverlap) {
  for (std::size_t count : {std::size_t{3}, std::size_t{40}, std::size_t{3653}}) {
    Rows rows = decadeWithADip(1);
    rows.resize(count);
    const std::string svg = renderChart(rowsOf(kAtpFields, rows));
    const std::regex re("<text x=\"([-0-9.]+)\" [^>]*class=\"tick date\">([^<]*)<");
    std::vector<std::pair<double, std::size_t>> labels;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator();
         ++it) {
      labels.emplace_back(std::stod((*it)[1]), (*it)[2].length());
    }
    ASSERT_GE(labels.size(), std::min<std::size_t>(count, 3u)) << count;
    for (std::size_t i = 1; i < labels.size(); ++i) {
      // Half of each text apart, at most 7 px a character.
      EXPECT_GE(labels[i].first - labels[i - 1].first,
                3.5 * static_cast<double>(labels[i].second + labels[i - 1].second))
          << count;
    }
  }
}

TEST(Viewer, ExportsHaveEveryRow) {
  Rows rows = atpRows();
  for (auto& row : rows) row[1] = Value::text(u"Bolt, \"hex\"");
  Report r = atpReport(rows);
  Sink csv;
  writeCsv(r, csv);
  EXPECT_EQ(csv.text(),
            "Date,ATP,Cumulative ATP,Short from,Short until,Shortage lowest,Shortage lowest on\r\n"
            "2026-11-01,500,500,,,,\r\n"
            "2026-11-02,-120.5,379.5,,,,\r\n"
            "2026-11-04,20,399,,,,\r\n");
  r.options.wide = true;
  Sink wide;
  writeCsv(r, wide);
  EXPECT_NE(wide.text().find("01.02.0042,\"Bolt, \"\"hex\"\"\",2026-11-01,500,500,,,,\r\n"),
            std::string::npos)
      << wide.text();

  Sink json;
  writeJson(r, json);
  EXPECT_NE(
      json.text().find("\"item\": {\"number\": \"01.02.0042\", \"name\": \"Bolt, \\\"hex\\\"\""),
      std::string::npos)
      << json.text();
  EXPECT_NE(
      json.text().find("\"summary\": {\"rows\": 3, \"finalCumulativeAtp\": 399, "
                       "\"lowestCumulativeAtp\": 379.5, \"lowestDate\": \"2026-11-02\", "
                       "\"shortFrom\": null, \"shortRows\": 0, \"today\": null, \"span\": null, "
                       "\"shortNow\": null, \"nextShortage\": null, \"shortPeriods\": []}"),
      std::string::npos);
  EXPECT_NE(
      json.text().find("{\"date\": \"2026-11-02\", \"atp\": -120.5, \"cumulativeAtp\": 379.5}"),
      std::string::npos);
  // A long report: every row, in order.
  const Report longer = atpReport(decadeWithADip(5));
  Sink all;
  writeCsv(longer, all);
  EXPECT_EQ(countOf(all.text(), "\r\n"), 1u + 3653u);
  EXPECT_NE(all.text().find("\r\n2025-12-14,3,-300,2025-12-14,2025-12-14,-300,2025-12-14\r\n"),
            std::string::npos);
}

TEST(Viewer, AReportWithoutRowsKeepsItsHeading) {
  Report r = atpReport({});
  EXPECT_NE(renderTerminal(r).find("ATP report: no rows\n"), std::string::npos);
  r.requested = RequestedItem{"02.05.0063",
                              "Motor flange cover",
                              "FC-90 cast iron",
                              "0063",
                              "Pcs",
                              "",
                              "",
                              "No rows: the item has no ATP rows at all"};
  const std::string terminal = renderTerminal(r);
  EXPECT_EQ(terminal.substr(0, terminal.find("User:")),
            "ATP report: 02.05.0063 Motor flange cover\n"
            "Model FC-90 cast iron, unit Pcs\n"
            "ATP cut-off date: 2027-01-31\n");
  EXPECT_NE(terminal.find("\nNo rows: the item has no ATP rows at all\n"), std::string::npos);
  const std::string html = renderHtml(r);
  EXPECT_NE(html.find("<h1>ATP report: 02.05.0063 Motor flange cover</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"details\">Model FC-90 cast iron, unit Pcs</p>"),
            std::string::npos);
  EXPECT_NE(html.find("No rows: the item has no ATP rows at all"), std::string::npos);
  Sink json;
  writeJson(r, json);
  EXPECT_NE(
      json.text().find("\"item\": {\"number\": \"02.05.0063\", \"name\": \"Motor flange cover\""),
      std::string::npos);
  EXPECT_NE(json.text().find("\"summary\": {\"rows\": 0, \"empty\": \"No rows: the item has no ATP "
                             "rows at all\""),
            std::string::npos);
}

// The short periods and what holds today, over histories of each kind,
// through the terminal, the page and both exports.
TEST(Viewer, EveryFormCarriesTheShortPeriodsAndWhatHoldsToday) {
  struct Day {
    int offset;  // from 2026-11-01 (day 46327)
    double total;
  };
  struct Case {
    const char* name;
    std::vector<Day> days;
    int today;
    const char* terminal;  // a phrase of the summary
    const char* span;      // in JSON
    const char* shortNow;
    const char* next;  // the next shortage's first day, or null
    std::size_t periods, shortRows;
  };
  const std::vector<Case> cases = {
      {"never short",
       {{0, 10}, {3, 5}, {6, 8}},
       4,
       "\nToday (2026-11-05): not short; no shortage ahead\nNever short\n",
       "\"current\"",
       "false",
       "null",
       0,
       0},
      {"short now",
       {{0, 10}, {3, -5}, {6, 8}},
       4,
       "Today (2026-11-05): short now, from 2026-11-04 to 2026-11-06 (3 days)",
       "\"current\"",
       "true",
       "\"2026-11-04\"",
       1,
       1},
      {"short later",
       {{0, 10}, {3, 5}, {6, -2}, {9, 4}},
       4,
       "Today (2026-11-05): not short; next shortage from 2026-11-07 to 2026-11-09 (3 days)",
       "\"current\"",
       "false",
       "\"2026-11-07\"",
       1,
       1},
      {"several periods",
       {{0, -1}, {2, 3}, {4, -2}, {6, 5}, {8, -3}},
       6,
       "next shortage from 2026-11-09, still short at the report's end",
       "\"current\"",
       "false",
       "\"2026-11-09\"",
       3,
       3},
      {"all past",
       {{0, 10}, {3, -5}},
       30,
       "All in the past: its last day 2026-11-04",
       "\"past\"",
       "true",
       "\"2026-11-04\"",
       1,
       1},
      {"all future",
       {{0, 10}, {3, -5}, {5, 1}},
       -10,
       "All in the future: its first day 2026-11-01",
       "\"future\"",
       "false",
       "\"2026-11-04\"",
       1,
       1},
      {"empty", {}, 4, "\nNo ATP rows\n", "null", "null", "null", 0, 0},
  };
  for (const Case& c : cases) {
    Rows rows;
    for (const Day& d : c.days) {
      rows.push_back({Value::text(u"01.02.0042"), Value::text(u"Hex bolt"),
                      Value::date(46327.0 + d.offset), Value::r8(1), Value::r8(d.total)});
    }
    Report r = atpReport(rows);
    r.options.today = 46327.0 + c.today;
    const std::string terminal = renderTerminal(r);
    EXPECT_NE(terminal.find(c.terminal), std::string::npos) << c.name << "\n" << terminal;
    EXPECT_EQ(countOf(terminal, "| short "), c.shortRows) << c.name;

    const std::string html = renderHtml(r);
    EXPECT_EQ(countOf(html, "<tr class=\"short\">"), c.shortRows) << c.name;
    const auto periods = html.find("<table class=\"periods\">");
    EXPECT_EQ(periods != std::string::npos, c.periods > 0) << c.name;
    if (periods != std::string::npos) {
      const std::string list = html.substr(periods, html.find("</table>", periods) - periods);
      EXPECT_EQ(countOf(list, "<tr"), 1 + c.periods) << c.name;
    }
    EXPECT_EQ(html.find("figure today short") != std::string::npos,
              std::string(c.shortNow) == "true")
        << c.name;
    if (std::string(c.next) != "null") {
      const std::string day = std::string(c.next).substr(1, 10);
      EXPECT_NE(html.find("shortage short\"><span class=\"label\">"), std::string::npos) << c.name;
      const bool named = html.find("<span class=\"value\">" + day) != std::string::npos ||
                         html.find("<span class=\"value\">from " + day) != std::string::npos;
      EXPECT_TRUE(named) << c.name;
    }

    Sink json;
    writeJson(r, json);
    const std::string j = json.text();
    EXPECT_NE(j.find(std::string("\"span\": ") + c.span + ", \"shortNow\": " + c.shortNow),
              std::string::npos)
        << c.name << "\n"
        << j;
    EXPECT_NE(
        j.find(std::string("\"nextShortage\": ") +
               (std::string(c.next) == "null" ? "null" : std::string("{\"firstDay\": ") + c.next)),
        std::string::npos)
        << c.name << "\n"
        << j;
    const std::string list = j.substr(j.find("\"shortPeriods\": ["));
    EXPECT_EQ(countOf(list.substr(0, list.find(']')), "\"firstDay\""), c.periods) << c.name;

    Sink csv;
    writeCsv(r, csv);
    const std::string text = csv.text();
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Date,ATP,Cumulative ATP,Short from,Short until,Shortage lowest,Shortage lowest on")
        << c.name;
    // Each short row names its period; the others leave the columns empty.
    EXPECT_EQ(countOf(text, ",,,,\r\n"), c.days.size() - c.shortRows) << c.name;
  }
}

}  // namespace
}  // namespace ostrel::host
