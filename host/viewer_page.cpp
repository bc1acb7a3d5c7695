// The viewer's HTML page: the heading, the summary and the chart, then the
// table of the first rows, user and connection; self-contained (nothing
// fetched from elsewhere).
#include <algorithm>

#include "automation/text.h"
#include "host/connection.h"
#include "host/viewer.h"
#include "host/viewer_html.h"

namespace ostrel::host {

// Builds the page as text in pieces and sends them to a Sink as they are ready. writeHtml first
// has studyReport read the item, the summary, the outlook and the shown columns; summaryFigures
// and periodsSection turn those facts into strings, and the rows then follow one by one from the
// report's page selection. The figures are put together by a helper that adds its texts as they
// come, so its callers do the escaping. Facts held per shown column go by the place in
// facts.columns, not by the report's own column number.
void appendEscapedHtml(std::string& out, std::string_view text) {
  // The first byte not yet copied: plain text goes out in whole runs. For "a<b", i = 1 copies "a",
  // adds the entity and sets done to 2; the append after the loop brings "b".
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        // This goes on with the loop, past the appends below. Bytes of a multi-byte UTF-8
        // character come here too, since none of them equals an ASCII character.
        continue;
    }
    out.append(text.substr(done, i - done));
    out += entity;
    done = i + 1;
  }
  // The rest after the last entity. done may equal the size here, which substr allows and answers
  // with an empty view.
  out.append(text.substr(done));
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  appendEscapedHtml(out, text);
  return out;
}

std::string escapeHtml(std::u16string_view text) { return escapeHtml(automation::toUtf8(text)); }

namespace {

// The class names must match those that the functions below write (short, gap, next, num, mark).
// Of the chart's two forms the wide one shows by default and the narrow one up to 600px. The print
// rules stand last with selectors of the same weight, so they win over the 600px rules on narrow
// paper.
constexpr std::string_view kStyle =
    "<style>\n"
    "*{box-sizing:border-box}\n"
    "body{font-family:sans-serif;margin:16px;color:#1d1d1d;background:#ffffff;max-width:1200px}\n"
    "h1{font-size:20px;margin:0 0 4px;overflow-wrap:anywhere}\n"
    ".details,.caption{margin:0 0 4px;color:#444444;font-size:14px;overflow-wrap:anywhere}\n"
    "#summary{display:flex;flex-wrap:wrap;gap:8px 32px;margin:12px 0;padding:8px 12px;"
    "background:#f4f6f9;border:1px solid #d5dbe3}\n"
    "#summary .label{display:block;font-size:12px;color:#555555}\n"
    "#summary .value{font-size:18px;font-weight:bold}\n"
    "#summary .note{display:block;font-size:13px;color:#444444}\n"
    "#summary .short .value{color:#c62828}\n"
    "h2{font-size:16px;margin:16px 0 6px}\n"
    ".chartbox{margin:0 0 8px}\n"
    "svg.chart{display:block;width:100%;height:auto;max-width:960px}\n"
    ".chart text{font-family:sans-serif;font-size:12px;fill:#333333}\n"
    ".chart.narrow text{font-size:13px}\n"
    "svg.chart.narrow,.chartnote.narrow,.scrollhint{display:none}\n"
    "@media (max-width:600px){svg.chart.wide,.chartnote.wide{display:none}"
    "svg.chart.narrow,.chartnote.narrow,.scrollhint{display:block}}\n"
    ".note,.shown,.meta,.chartnote,.scrollhint{font-size:13px;color:#444444;"
    "overflow-wrap:anywhere}\n"
    ".rows{overflow-x:auto;max-width:100%;"
    "background:linear-gradient(to left,#ffffff 30%,rgba(255,255,255,0)) right/40px 100% "
    "no-repeat local,radial-gradient(farthest-side at 100% 50%,rgba(0,0,0,.25),"
    "rgba(0,0,0,0)) right/14px 100% no-repeat scroll}\n"
    "tr.short td{background:#fde8e8}\n"
    "td.short,.mark{color:#b71c1c;font-weight:bold}\n"
    "tr.gap td{text-align:center;color:#555555;font-style:italic;background:#f6f6f6}\n"
    "tr.next td{font-weight:bold}\n"
    "table{border-collapse:collapse;font-size:13px;margin-bottom:16px}\n"
    "th{background:#d7e3f4;text-align:left;padding:4px 8px;border:1px solid #9aaec8;"
    "white-space:nowrap}\n"
    "td{padding:4px 8px;border:1px solid #c8c8c8;white-space:nowrap}\n"
    "td.num,th.num{text-align:right}\n"
    "@media print{body{margin:0;max-width:none}#summary{background:none}"
    ".rows{overflow:visible;background:none}svg.chart.narrow,.chartnote.narrow,.scrollhint{display:"
    "none}"
    "svg.chart.wide,.chartnote.wide{display:block}thead{display:table-header-group}"
    "tr,svg.chart{break-inside:avoid}}\n"
    "</style>\n";

// One figure of the summary: its label, its value and a line of detail
// (texts escaped by the caller).
std::string figure(std::string_view label, const std::string& value, const char* cls,
                   const std::string& note = {}) {
  // cls goes into the attribute as it is; the callers pass fixed class names.
  std::string out = std::string("<div class=\"") + cls + "\"><span class=\"label\">" +
                    std::string(label) + "</span> <span class=\"value\">" + value + "</span>";
  if (!note.empty()) out += " <span class=\"note\">" + note + "</span>";
  return out + "</div>\n";
}

// The summary's figures: the balance at the end and its lowest, what holds
// today, the next shortage and the short periods.
std::string summaryFigures(const AtpSummary& s, const Outlook& o, const std::string& unitText,
                           const std::string& emptyReason) {
  // An empty reason leaves the figure without its note, as figure() writes no span for an empty
  // one.
  if (s.rows == 0) return figure("Summary", "No ATP rows", "figure", escapeHtml(emptyReason));
  // The unit brings its own leading blank, so it can follow a quantity directly and an empty unit
  // leaves no stray blank.
  const std::string unit = unitText.empty() ? std::string() : " " + escapeHtml(unitText);
  const auto quantity = [&unit](double v) { return escapeHtml(quantityText(v)) + unit; };
  std::string html = figure("Final cumulative ATP", quantity(s.final), "figure final");
  html += figure("Lowest cumulative ATP", quantity(s.lowest) + " on " + escapeHtml(s.lowestDate),
                 "figure lowest");
  // A copy: the period may be read back from the summary's file.
  const ShortPeriod nextPeriod = o.next ? s.periods[*o.next] : ShortPeriod{};
  // Null when no shortage holds today or lies ahead; the "Next shortage" figure below depends on
  // this test.
  const ShortPeriod* next = o.next ? &nextPeriod : nullptr;
  if (o.span != Outlook::Span::Unknown) {
    // Only a report that spans today can say "short now"; one that lies in the past says "short"
    // at most, and one in the future is "not short" whatever shortNow holds.
    const char* value = o.span == Outlook::Span::Past ? (o.shortNow ? "short" : "not short")
                        : o.span == Outlook::Span::Future
                            ? "not short"
                            : (o.shortNow ? "short now" : "not short");
    std::string note;
    if (o.span == Outlook::Span::Past) {
      note = "all in the past: the report ends on " + dayText(s.lastDay);
    } else if (o.span == Outlook::Span::Future) {
      note = "all in the future: the report begins on " + dayText(s.firstDay);
    } else if (o.shortNow) {
      // Reads next without a test, so the outlook must set next whenever shortNow is set. A
      // current report that is not short keeps an empty note.
      note = "since " + dayText(next->first);
    }
    html += figure("Today, " + dayText(o.today), value,
                   o.shortNow ? "figure today short" : "figure today", escapeHtml(note));
  }
  if (next) {
    std::string value = dayText(next->first);
    std::string note;
    // An open period has no last day to show, so its value gives only the start and its note says
    // that the shortage goes on.
    if (next->open) {
      value = "from " + value;
      note = "still short at the report's end; ";
    } else {
      value += " to " + dayText(next->last);
      // days() may have no value; the note then begins with the lowest balance.
      if (const auto days = next->days()) {
        note = std::to_string(*days) + (*days == 1 ? " day; " : " days; ");
      }
    }
    note += "lowest " + quantityText(next->lowest) + unit + " on " + dayText(next->lowestDay);
    html += figure(o.shortNow ? "This shortage" : "Next shortage", escapeHtml(value),
                   "figure shortage short", escapeHtml(note));
  } else if (o.span != Outlook::Span::Unknown) {
    // The periods may exist and all lie behind today, hence two wordings: "never short" is kept
    // for a report without any.
    html += figure("Next shortage", s.periods.empty() ? "never short" : "none ahead",
                   "figure shortage never");
  }
  if (s.periods.empty()) {
    // With a known span the "Next shortage" figure has already said "never short", so this one is
    // written only when that figure was left out.
    if (o.span == Outlook::Span::Unknown) {
      html += figure("Short periods", "never short", "figure periods never");
    }
  } else {
    // value_or evaluates its argument even when shortFrom is set, so periods[0] is read in either
    // case; this branch has made sure that there is one.
    html += figure(
        "Short periods", std::to_string(s.periods.size()), "figure periods",
        escapeHtml("the first from " + s.shortFrom.value_or(dayText(s.periods[0].first)) + "; " +
                   std::to_string(s.shortRows) + " of " + std::to_string(s.rows) + " rows short"));
  }
  return html;
}

// The short periods as a table of their own: those from today's (or the
// next) on, kListedPeriods of them at most; the JSON export has them all.
constexpr std::size_t kListedPeriods = 12;

std::string periodsSection(const AtpSummary& s, const Outlook& o, const std::string& unitText) {
  if (s.periods.empty()) return {};
  const std::size_t count = s.periods.size();
  // Starts at the next period, but no later than leaves a full list. With 30 periods and next = 4
  // the list runs from index 4 to 15; with next = 25 it starts at 30 - 12 = 18, so some periods
  // before the next one are listed too. With 12 periods or fewer it starts at 0 and holds them
  // all.
  const std::size_t from =
      o.next ? std::min(*o.next, count > kListedPeriods ? count - kListedPeriods : 0)
             : (count > kListedPeriods ? count - kListedPeriods : 0);
  const std::size_t to = std::min(count, from + kListedPeriods);
  const std::string unit = unitText.empty() ? std::string() : " " + escapeHtml(unitText);
  std::string html =
      "<section class=\"periods\" aria-label=\"Short periods\">\n<h2>Short periods</h2>\n";
  // Written only when periods are left out. from counts from 0 and to is one past the end, so from
  // = 4 and to = 16 read "Periods 5 to 16".
  if (to - from < count) {
    html += "<p class=\"shown\">Periods " + std::to_string(from + 1) + " to " + std::to_string(to) +
            " of " + std::to_string(count) +
            (o.next ? ", from today's or the next on" : ", the last ones") +
            "; the JSON export (--format json) lists them all.</p>\n";
  }
  html +=
      "<div class=\"rows\">\n<table class=\"periods\">\n<thead><tr><th>From</th><th>To</th>"
      "<th class=\"num\">Days</th><th class=\"num\">Lowest</th><th>Lowest on</th></tr>"
      "</thead>\n<tbody>\n";
  ShortPeriods::Cursor periods(s.periods);
  for (std::size_t i = from; i < to; ++i) {
    // Used only within this turn of the loop, before the cursor is asked for another period.
    const ShortPeriod& p = periods[i];
    const std::optional<std::int64_t> days = p.days();
    // The row of today's or the next period is set in bold through its class, as it need not be
    // the first one listed.
    html += std::string(o.next && *o.next == i ? "<tr class=\"next\">" : "<tr>") + "<td>" +
            dayText(p.first) + "</td><td>" + (p.open ? "still short at the end" : dayText(p.last)) +
            "</td><td class=\"num\">" + (days ? std::to_string(*days) : std::string()) +
            "</td><td class=\"num\">" + escapeHtml(quantityText(p.lowest)) + unit + "</td><td>" +
            dayText(p.lowestDay) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n</div>\n</section>\n";
}

}  // namespace

void writeHtml(const Report& report, Sink& out, ChartDrawings* charts) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  const std::string caption = escapeHtml(report.caption);
  std::string html;
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  const std::string title = escapeHtml(reportTitle(facts, rows.size()));
  html += "<title>" + title + " &middot; " + caption + "</title>\n";
  html += kStyle;
  html += "</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
  if (const std::string details = itemDetails(facts); !details.empty()) {
    html += "<p class=\"details\">" + escapeHtml(details) + "</p>\n";
  }
  html += "<p class=\"caption\">" + caption + "</p>\n</header>\n";

  html += "<section id=\"summary\" aria-label=\"Summary\">\n";
  html += summaryFigures(*facts.summary, facts.outlook, facts.unit, facts.emptyReason);
  html += "</section>\n<figure class=\"chartbox\">\n";
  // Sends all that stands before the chart; html is then assigned afresh below, not appended to,
  // or the head would be written twice.
  out.append(html);
  // Nothing here feeds the rows to charts, so drawings that are passed in must have received them
  // already, as the CSV, JSON and terminal writers do with add() while they read. Without drawings
  // the chart is made from the rows here.
  out.append(charts ? charts->draw(facts.unit, report.options.today)
                    : renderCharts(rows, facts.unit, report.options.today));
  html = "</figure>\n";
  html += periodsSection(*facts.summary, facts.outlook, facts.unit);

  std::vector<bool> numeric, balance;
  std::string head;
  for (std::size_t k = 0; k < facts.columns.size(); ++k) {
    const std::u16string& f = rows.fields()[facts.columns[k]];
    numeric.push_back(isNumericColumn(f));
    // facts.negative runs parallel to facts.columns, so both take k. A balance column that never
    // falls below zero is not marked, and its cells skip the test in the row loop.
    balance.push_back(isBalanceColumn(f) && facts.negative[k]);
    head += std::string("<th") + (numeric.back() ? " class=\"num\"" : "") + ">" +
            escapeHtml(heading(f)) + "</th>";
  }
  html += "<h2>Rows</h2>\n<p class=\"note\">" + escapeHtml(kInitialAtpNote) +
          " A row is short (highlighted) when its cumulative ATP is below zero.</p>\n";
  const PageSelection selection = rows.pageSelection();
  if (!selection.all) {
    html += "<p class=\"shown\">The table shows " + std::to_string(selection.rows.size()) +
            " of the " + std::to_string(rows.size()) +
            " rows: the row whose balance holds today, the next " +
            std::to_string(PageRows::kComingRows) +
            " rows after it, and the first and the recovering row of the short periods that "
            "matter (the next " +
            std::to_string(PageRows::kAheadPeriods) + " and the last " +
            std::to_string(PageRows::kPastPeriods) +
            " before today). Every row is in the terminal report and in the exports "
            "(ostrel-host show ITEM --format csv, or --format json).</p>\n";
  }
  html +=
      "<p class=\"scrollhint\">Where the table is wider than the window, scroll it sideways "
      "for all its columns.</p>\n";
  html += "<div class=\"rows\">\n<table class=\"report\">\n<thead><tr>" + head +
          "</tr></thead>\n<tbody>\n";
  out.append(html);

  CellBuffer buffer;
  const int total = rows.totalColumn();
  // At least 1 even when no column is shown, since a colspan of 0 is not valid in HTML.
  const std::size_t span = std::max<std::size_t>(1, facts.columns.size());
  std::string line;
  std::size_t next = 0;  // the index of the row after the one written last
  for (const RowCopy& row : selection.rows) {
    line.clear();
    // Rows left out between two shown ones become one line. After row 1 next is 2; if row 7
    // follows, 7 - 2 = 5 rows are reported. The selection must be in ascending order, as the
    // unsigned difference would wrap otherwise.
    if (row.index() != next) {
      const std::size_t gap = row.index() - next;
      line += "<tr class=\"gap\"><td colspan=\"" + std::to_string(span) + "\">&#8942; " +
              std::to_string(gap) + (gap == 1 ? " row" : " rows") + " not shown</td></tr>\n";
    }
    next = row.index() + 1;
    // A cell without a number is not below zero, and neither is zero itself.
    const auto below = [](const Cell& cell) {
      const std::optional<double> v = numberOf(cell);
      return v && *v < 0;
    };
    // Tests the cumulative ATP in the row itself, whether or not that column is among those shown.
    // total is negative when the report has no such column, so it is checked before the cast.
    const bool isShort = total >= 0 && below(row[static_cast<std::size_t>(total)]);
    line += isShort ? "<tr class=\"short\">" : "<tr>";
    for (std::size_t k = 0; k < facts.columns.size(); ++k) {
      const Cell cell = row[facts.columns[k]];
      const bool mark = balance[k] && below(cell);
      line += numeric[k] ? (mark ? "<td class=\"num short\">" : "<td class=\"num\">") : "<td>";
      // The text is copied into the line at once, before buffer serves the next cell.
      appendEscapedHtml(line, cellText(cell, buffer));
      // The word stands beside the value, so that a short balance can be told without its colour.
      if (mark) line += " <span class=\"mark\">short</span>";
      line += "</td>";
    }
    line += "</tr>\n";
    // Each row is sent as soon as it is built, so line holds one row at most, with the gap line
    // before it.
    out.append(line);
  }
  if (rows.size() == 0) {
    out.append("<tr><td colspan=\"" + std::to_string(span) + "\">No rows</td></tr>\n");
  }
  out.append("</tbody>\n</table>\n</div>\n");
  // The connection string is masked before it is escaped: escaping rewrites quotes and ampersands,
  // and the masking has to read the string as it was given.
  out.append("<p class=\"meta\">User: <span class=\"user\">" + escapeHtml(report.userName) +
             "</span> (ID <span class=\"userid\">" + escapeHtml(report.userId) +
             "</span>) &middot; Connection: <span class=\"cnn\">" +
             escapeHtml(maskConnectionSecrets(report.connection)) + "</span></p>\n");
  out.append("</body>\n</html>\n");
}

// Gathers the page in a Sink of its own and returns it whole. Sink::flush clears the text only
// when there is a drain to take it.
std::string renderHtml(const Report& report) {
  Sink out;
  writeHtml(report, out);
  return out.text();
}

}  // namespace ostrel::host
