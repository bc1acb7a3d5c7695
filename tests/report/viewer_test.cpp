// The viewer's presentation: the terminal table, the HTML page and its SVG
// chart, and the cell texts they share.
#include "host/viewer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "automation/automation.h"

namespace ostrel::host {
namespace {

using automation::Value;

// Counts overlapping matches too, because the search resumes one character after each hit: "aa" is
// found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Returns the values in document order, so entry i belongs to the i-th matching element. The
// attribute name goes into the pattern unescaped and may match the end of a longer name: asking
// for "x" would also pick up cx="...". A value that is not plain digits, such as nan, is skipped,
// which is why callers check the size first.
std::vector<double> numbersAfter(const std::string& text, const std::string& attribute) {
  std::vector<double> out;
  const std::regex re(attribute + "=\"(-?[0-9.]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.push_back(std::stod((*it)[1]));
  }
  return out;
}

// The shared fixture. Its values are tied to the expectations below: the exact terminal text, the
// 1:2 date gaps, one negative quantity and two numeric columns. The last row holds its quantities
// as I4 while the others use R8, so both number types pass through the renderers.
Report atpReport() {
  Report r;
  r.caption = u"ATP cut-off date: 2027-01-31";
  r.userId = u"16394";
  r.userName = u"Demo";
  r.connection = u"Provider=SQLite;Data Source=ostrel-sample.db";
  r.fields = {u"FNumber", u"FName", u"Fdate", u"FATPQty", u"FTotalATPQty"};
  // Dates 2026-11-01, 2026-11-02 and 2026-11-04: gaps of one and two days.
  r.rows = {
      {Value::text(u"01.02.0042"), Value::text(u"Hex bolt"), Value::date(46327), Value::r8(500),
       Value::r8(500)},
      {Value::text(u"01.02.0042"), Value::text(u"六角螺栓"), Value::date(46328), Value::r8(-120.5),
       Value::r8(379.5)},
      {Value::text(u"01.02.0042"), Value::text(u"Hex bolt"), Value::date(46330), Value::i4(20),
       Value::i4(399)},
  };
  return r;
}

// Compares the whole output, so a change in padding, rule or count line fails here. In the name
// column the heading sets the width of 9; the Chinese name fills 8 of them and gets one space of
// padding, then the usual space before the bar.
TEST(Viewer, TerminalTableAlignsColumnsAndRightAlignsQuantities) {
  const std::string out = renderTerminal(atpReport());
  // The frame is as wide as the widest cell of each column; the Chinese
  // name takes two columns per character.
  EXPECT_EQ(out,
            "ATP cut-off date: 2027-01-31\n"
            "User: Demo (ID 16394)\n"
            "Connection: Provider=SQLite;Data Source=ostrel-sample.db\n"
            "+-------------+-----------+------------+--------+----------------+\n"
            "| Item number | Item name | Date       | ATP    | Cumulative ATP |\n"
            "+-------------+-----------+------------+--------+----------------+\n"
            "| 01.02.0042  | Hex bolt  | 2026-11-01 |    500 |            500 |\n"
            "| 01.02.0042  | 六角螺栓  | 2026-11-02 | -120.5 |          379.5 |\n"
            "| 01.02.0042  | Hex bolt  | 2026-11-04 |     20 |            399 |\n"
            "+-------------+-----------+------------+--------+----------------+\n"
            "3 rows\n");
}

// Caption, user and connection are left unset, yet their three lines are still expected. With
// short cells the headings set most widths, so the heading row can be matched as one string.
TEST(Viewer, TerminalTableKeepsOneLinePerRowAndShowsTheTwelveHeadings) {
  Report r;
  r.fields = {u"FNumber",     u"FModel",    u"FShortNumber", u"FName",        u"FUnitName",
              u"Fdate",       u"FATPQty",   u"FTotalATPQty", u"FInitiATPQty", u"FTotalInitiATPQty",
              u"FBomInterID", u"FBomNumber"};
  std::vector<Value> row(12, Value::text(u"x"));
  // A line break inside a cell would split the table row. CR and LF each become a space, hence the
  // two spaces expected below.
  row[11] = Value::text(u"two\r\nlines");
  row[10] = Value::i4(1101);
  r.rows = {row};
  const std::string out = renderTerminal(r);
  EXPECT_NE(
      out.find("| Item number | Model | Short number | Item name | Unit | Date | ATP | "
               "Cumulative ATP | Initial ATP | Cumulative initial ATP | BOM ID | BOM number |"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("two  lines"), std::string::npos);
  // Caption, user, connection; three rules, the headings, the row; the count.
  EXPECT_EQ(countOf(out, "\n"), 3u + 5u + 1u);
  // The count line uses the singular for one row; the leading digit and the line end rule out "1
  // rows".
  EXPECT_NE(out.find("1 row\n"), std::string::npos);
}

TEST(Viewer, CellTextsAndDays) {
  struct Case {
    Value v;
    std::u16string text;
  };
  // Empty and null both give empty text, and negative zero loses its sign. A date shows its time
  // only when it has one, and seconds only when they are not zero: 3661 seconds past midnight is
  // 01:01:01, while half a day is 12:00. Day 0 is 1899-12-30.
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

  // Text dates map to the same day numbers as date values, with the time as a fraction of 24
  // hours: 12:00 adds 0.5 and 06:00 adds 0.25. Either a space or a T may separate date and time.
  EXPECT_EQ(dayOf(Value::text(u"2026-12-31")), 46387.0);
  EXPECT_EQ(dayOf(Value::text(u"2026-12-31 12:00:00")), 46387.5);
  EXPECT_EQ(dayOf(Value::text(u"2026-12-31T06:00")), 46387.25);
  EXPECT_EQ(dayOf(Value::date(46000.5)), 46000.5);
  // No day comes back for day-first text, for a month of 13, or for a plain integer, even one that
  // equals a valid day number.
  EXPECT_FALSE(dayOf(Value::text(u"31/12/2026")).has_value());
  EXPECT_FALSE(dayOf(Value::text(u"2026-13-01")).has_value());
  EXPECT_FALSE(dayOf(Value::i4(46387)).has_value());
}

TEST(Viewer, ConnectionPasswordsAreNotShown) {
  EXPECT_EQ(maskConnection(u"Provider=SQLOLEDB;Password=s3cret;User ID=sa"),
            u"Provider=SQLOLEDB;Password=********;User ID=sa");
  // The key matches in lower case and with a space before the equals sign, and the masked value
  // ends at the next semicolon, so "b" stays. The mask is eight asterisks for a one-letter and a
  // six-letter password alike, so it does not show the length.
  EXPECT_EQ(maskConnection(u"Data Source=x; pwd =a;b"), u"Data Source=x; pwd =********;b");
  EXPECT_EQ(maskConnection(u"Data Source=x;"), u"Data Source=x;");
  EXPECT_EQ(maskConnection(u""), u"");
  // Both renderings are joined so that one search covers the page and the terminal text.
  const std::string html = [] {
    Report r = atpReport();
    r.connection = u"Password=hunter2";
    return renderHtml(r) + renderTerminal(r);
  }();
  EXPECT_EQ(html.find("hunter2"), std::string::npos);
}

TEST(Viewer, HtmlEscapesEveryTextAndFetchesNothing) {
  Report r = atpReport();
  r.caption = u"<script>alert(1)</script>";
  r.userName = u"O'Brien & \"Sons\"";
  r.rows[0][1] = Value::text(u"<img src=x onerror=alert(2)>");
  const std::string html = renderHtml(r);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("O&#39;Brien &amp; &quot;Sons&quot;"), std::string::npos);
  // Self-contained: no external script, style sheet, font or image.
  const std::string plain = renderHtml(atpReport());
  // This searches the unmodified report, because the escaped cell text in the other page still
  // contains "src=" as harmless characters.
  for (const char* external : {"src=", "href=", "@import", "url(", "@font-face", "<link"}) {
    EXPECT_EQ(plain.find(external), std::string::npos) << external;
  }
  // One heading row and three data rows; the two quantity columns give 2 x 3 numeric cells.
  EXPECT_EQ(countOf(html, "<tr>"), 1u + 3u);
  EXPECT_EQ(countOf(html, "<td class=\"num\">"), 2u * 3u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("六角螺栓"), std::string::npos);
}

TEST(Viewer, ChartDrawsOneBarAndOnePointPerRowOverTheDates) {
  const std::string svg = renderChart(atpReport());
  EXPECT_EQ(countOf(svg, "<rect class=\"atp\""), 3u);
  EXPECT_EQ(countOf(svg, "<circle "), 3u);
  EXPECT_EQ(countOf(svg, "<polyline class=\"total\""), 1u);
  // Spaced by date: the second gap (two days) is twice the first.
  const std::vector<double> cx = numbersAfter(svg, "cx");
  ASSERT_EQ(cx.size(), 3u);
  EXPECT_NEAR((cx[2] - cx[1]) / (cx[1] - cx[0]), 2.0, 0.01);
  // Cumulative ATP: a higher value is drawn higher (smaller y).
  const std::vector<double> cy = numbersAfter(svg, "cy");
  ASSERT_EQ(cy.size(), 3u);
  // SVG y grows downwards. The totals run 500, 379.5, 399, so the second point must be the lowest
  // on the chart.
  EXPECT_LT(cy[0], cy[1]);
  EXPECT_GT(cy[1], cy[2]);
  // Bars stand on the zero line; the negative one hangs from it.
  const std::regex bar(
      "<rect class=\"atp\" x=\"[-0-9.]+\" y=\"([-0-9.]+)\" width=\"[0-9.]+\" "
      "height=\"([0-9.]+)\"");
  // Each pair holds a bar's y, which is its top edge, and its height.
  std::vector<std::pair<double, double>> bars;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator();
       ++it) {
    bars.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  ASSERT_EQ(bars.size(), 3u);
  // The bar for -120.5 hangs down from zero, so its top edge is the zero line. The positive bars
  // must reach that same line at y plus height.
  const double zero = bars[1].first;
  EXPECT_NEAR(bars[0].first + bars[0].second, zero, 0.11);
  EXPECT_NEAR(bars[2].first + bars[2].second, zero, 0.11);
  EXPECT_GT(bars[0].second, bars[2].second * 10);  // 500 against 20
  // These look for failed divisions printed as coordinates. They search the whole SVG, so a label
  // containing either letter sequence would fail them as well.
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_NE(svg.find(">2026-11-01<"), std::string::npos);
  EXPECT_NE(svg.find(">Cumulative ATP<"), std::string::npos);
}

TEST(Viewer, ChartCopesWithNoRowsOneRowAndUndatedRows) {
  Report empty = atpReport();
  empty.rows.clear();
  EXPECT_NE(renderChart(empty).find("No ATP rows to chart"), std::string::npos);
  EXPECT_NE(renderHtml(empty).find("No rows"), std::string::npos);

  // Three reports that leave a scale without a range: a single row has no span of dates, zero
  // quantities have no span of values, and "soon" is not a date at all. Each must still draw one
  // point per row with finite coordinates.
  Report one = atpReport();
  one.rows.resize(1);
  Report flat = atpReport();
  for (auto& row : flat.rows) row[3] = row[4] = Value::i4(0);
  Report undated = atpReport();
  for (auto& row : undated.rows) row[2] = Value::text(u"soon");
  for (const Report* r : {&one, &flat, &undated}) {
    const std::string svg = renderChart(*r);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    EXPECT_EQ(countOf(svg, "<circle "), r->rows.size());
  }
  // Undated rows are spaced evenly.
  const std::vector<double> cx = numbersAfter(renderChart(undated), "cx");
  ASSERT_EQ(cx.size(), 3u);
  EXPECT_NEAR(cx[2] - cx[1], cx[1] - cx[0], 0.2);
}

}  // namespace
}  // namespace ostrel::host
