// The viewer's HTML page: the heading, the summary and the chart, then the
// table of the first rows, user and connection; self-contained (nothing
// fetched from elsewhere).
#include <algorithm>

#include "automation/text.h"
#include "host/connection.h"
#include "host/viewer.h"
#include "host/viewer_html.h"

namespace ostrel::host {

// Builds one self-contained HTML page from a Report and passes it to a Sink piece by piece.
// writeHtml takes the facts of studyReport first, since the heading, the summary and the choice of
// columns all rest on them, then sends the summary, the chart, the table and the user line in page
// order. Text from the data is escaped here as it joins the markup, while renderChart's result is
// appended as it stands. The table's rows come from one forward read and stop at kPageRows.
// renderHtml takes the same path and returns the gathered text.
void appendEscapedHtml(std::string& out, std::string_view text) {
  std::size_t done = 0;
  // Ordinary characters are not copied one by one: `done` marks where the pending run starts, and
  // a run is appended when a special character ends it. For a<b the match at i = 1 appends "a" and
  // the entity and sets done to 2, and the last append adds "b". Going byte by byte suits UTF-8,
  // as no byte of a multi-byte character equals one of these five.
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
        continue;
    }
    out.append(text.substr(done, i - done));
    out += entity;
    done = i + 1;
  }
  out.append(text.substr(done));
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  appendEscapedHtml(out, text);
  return out;
}

std::string escapeHtml(std::u16string_view text) { return escapeHtml(automation::toUtf8(text)); }

namespace {

// The class names and the id here must match those written by figure's callers and writeHtml, such
// as neg, short and num. In print the table's head repeats on each page and rows are not split.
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
    ".neg,#summary .short .value{color:#c62828}\n"
    ".chartbox{margin:0 0 8px}\n"
    "svg.chart{display:block;width:100%;height:auto;max-width:960px}\n"
    ".chart text{font-family:sans-serif;font-size:12px;fill:#333333}\n"
    ".note,.shown,.meta{font-size:13px;color:#444444;overflow-wrap:anywhere}\n"
    ".rows{overflow-x:auto;max-width:100%}\n"
    "table{border-collapse:collapse;font-size:13px;margin-bottom:16px}\n"
    "th{background:#d7e3f4;text-align:left;padding:4px 8px;border:1px solid #9aaec8;"
    "white-space:nowrap}\n"
    "td{padding:4px 8px;border:1px solid #c8c8c8;white-space:nowrap}\n"
    "td.num,th.num{text-align:right}\n"
    "@media print{body{margin:0;max-width:none}#summary{background:none}"
    ".rows{overflow:visible}thead{display:table-header-group}"
    "tr,svg.chart{break-inside:avoid}}\n"
    "</style>\n";

// Label, value and class go in unescaped, because a value may itself be markup (the red span of a
// negative quantity). Callers escape any data before the call.
std::string figure(std::string_view label, const std::string& value, const char* cls) {
  return std::string("<div class=\"") + cls + "\"><span class=\"label\">" + std::string(label) +
         "</span> <span class=\"value\">" + value + "</span></div>\n";
}

}  // namespace

void writeHtml(const Report& report, Sink& out) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  const std::string caption = escapeHtml(report.caption);
  // The leading blank lets the unit follow a number directly, and a missing unit leaves no
  // trailing blank.
  const std::string unit = facts.unit.empty() ? std::string() : " " + escapeHtml(facts.unit);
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

  const AtpSummary& s = facts.summary;
  html += "<section id=\"summary\" aria-label=\"Summary\">\n";
  // Rows can exist without summary figures: a recordset with no FTotalATPQty column adds nothing
  // to the summary.
  if (s.rows == 0) {
    html += figure("Summary", "No ATP rows", "figure");
  } else {
    // Returns markup, with the unit inside the span so that it turns red with its number. Zero is
    // not marked.
    const auto quantity = [&unit](double v) {
      const std::string text = quantityText(v) + unit;
      return v < 0 ? "<span class=\"neg\">" + text + "</span>" : text;
    };
    html += figure("Final cumulative ATP", quantity(s.final), "figure final");
    html += figure("Lowest cumulative ATP", quantity(s.lowest) + " on " + escapeHtml(s.lowestDate),
                   "figure lowest");
    html += s.shortFrom ? figure("Shortage", "short from " + escapeHtml(*s.shortFrom),
                                 "figure shortage short")
                        : figure("Shortage", "never short", "figure shortage never");
  }
  html += "</section>\n<figure class=\"chartbox\">\n";
  out.append(html);
  // The chart gets the plain facts.unit, not the escaped `unit` with its leading blank.
  out.append(renderChart(rows, facts.unit, report.options.today));
  html = "</figure>\n";

  // Both lists go by position among the shown columns, not by recordset column: with facts.columns
  // {2, 5}, entry 1 describes column 5.
  std::vector<bool> numeric, negative;
  std::string head;
  for (std::size_t k = 0; k < facts.columns.size(); ++k) {
    const std::u16string& f = rows.fields()[facts.columns[k]];
    numeric.push_back(isNumericColumn(f));
    negative.push_back(facts.negative[k]);
    head += std::string("<th") + (numeric.back() ? " class=\"num\"" : "") + ">" +
            escapeHtml(heading(f)) + "</th>";
  }
  html += "<p class=\"note\">" + escapeHtml(kInitialAtpNote) + "</p>\n";
  const std::size_t shown = std::min(rows.size(), kPageRows);
  if (shown < rows.size()) {
    html += "<p class=\"shown\">The table shows rows 1 to " + std::to_string(shown) + " of " +
            std::to_string(rows.size()) +
            "; the chart draws all of them, and the terminal report and the CSV and JSON "
            "exports (--format) have every row.</p>\n";
  }
  html += "<div class=\"rows\">\n<table class=\"report\">\n<thead><tr>" + head +
          "</tr></thead>\n<tbody>\n";
  out.append(html);

  CellBuffer buffer;
  auto reader = rows.read();
  std::string line;
  // The count is tested before next(), so the reader never decodes a row that will not be shown.
  for (std::size_t r = 0; r < shown && reader.next(); ++r) {
    line = "<tr>";
    for (std::size_t k = 0; k < facts.columns.size(); ++k) {
      const Cell& cell = reader[facts.columns[k]];
      bool below = false;
      // The flag covers the whole report, so it can be set though no shown row is negative. Where
      // it is clear, no cell needs parsing. It is set for numeric columns only, so the plain td
      // branch below never drops a mark.
      if (negative[k]) {
        const std::optional<double> v = numberOf(cell);
        below = v && *v < 0;
      }
      line += numeric[k] ? (below ? "<td class=\"num neg\">" : "<td class=\"num\">") : "<td>";
      appendEscapedHtml(line, cellText(cell, buffer));
      line += "</td>";
    }
    line += "</tr>\n";
    out.append(line);
  }
  if (rows.size() == 0) {
    // With no columns either, the span is still 1, as a colspan of 0 is not valid.
    out.append("<tr><td colspan=\"" +
               std::to_string(std::max<std::size_t>(1, facts.columns.size())) +
               "\">No rows</td></tr>\n");
  }
  out.append("</tbody>\n</table>\n</div>\n");
  // Masking comes before escaping, so it works on the connection text as given, with its quotes
  // not yet turned into entities.
  out.append("<p class=\"meta\">User: <span class=\"user\">" + escapeHtml(report.userName) +
             "</span> (ID <span class=\"userid\">" + escapeHtml(report.userId) +
             "</span>) &middot; Connection: <span class=\"cnn\">" +
             escapeHtml(maskConnectionSecrets(report.connection)) + "</span></p>\n");
  out.append("</body>\n</html>\n");
}

std::string renderHtml(const Report& report) {
  Sink out;
  writeHtml(report, out);
  return out.text();
}

}  // namespace ostrel::host
