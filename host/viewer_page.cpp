// The viewer's HTML page: caption, user and connection, the table of the
// first rows, and the chart; self-contained (nothing fetched from elsewhere).
#include <algorithm>

#include "automation/text.h"
#include "host/viewer.h"
#include "host/viewer_html.h"

namespace ostrel::host {

void appendEscapedHtml(std::string& out, std::string_view text) {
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

void writeHtml(const Report& report, Sink& out) {
  const ReportRows& rows = report.rows;
  std::string html;
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + escapeHtml(report.caption) + "</title>\n";
  html +=
      "<style>\n"
      "body{font-family:sans-serif;margin:24px;color:#1d1d1d;background:#ffffff}\n"
      "h1{font-size:20px;margin:0 0 8px}\n"
      ".meta{margin:0 0 16px;color:#444444;font-size:14px}\n"
      "table{border-collapse:collapse;font-size:13px;margin-bottom:24px}\n"
      ".rows{overflow-x:auto}\n"
      "th{background:#d7e3f4;text-align:left;padding:4px 8px;border:1px solid #9aaec8;"
      "white-space:nowrap}\n"
      "td{padding:4px 8px;border:1px solid #c8c8c8;white-space:nowrap}\n"
      "td.num,th.num{text-align:right}\n"
      ".chart text{font-family:sans-serif;font-size:12px;fill:#333333}\n"
      "</style>\n</head>\n<body>\n";
  html += "<h1>" + escapeHtml(report.caption) + "</h1>\n";
  html += "<p class=\"meta\">User: <span class=\"user\">" + escapeHtml(report.userName) +
          "</span> (ID <span class=\"userid\">" + escapeHtml(report.userId) +
          "</span>) &middot; Connection: <span class=\"cnn\">" +
          escapeHtml(maskConnection(report.connection)) + "</span></p>\n";
  const std::size_t shown = std::min(rows.size(), kPageRows);
  if (shown < rows.size()) {
    html += "<p class=\"shown\">The table shows rows 1 to " + std::to_string(shown) + " of " +
            std::to_string(rows.size()) +
            "; the chart draws all of them, and the terminal report lists every row.</p>\n";
  }
  html += "<div class=\"rows\">\n<table class=\"report\">\n<thead><tr>";
  std::vector<bool> numeric;
  for (const auto& f : rows.fields()) {
    numeric.push_back(isNumericColumn(f));
    html += std::string("<th") + (numeric.back() ? " class=\"num\"" : "") + ">" +
            escapeHtml(heading(f)) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  out.append(html);

  CellBuffer buffer;
  auto reader = rows.read();
  std::string line;
  for (std::size_t r = 0; r < shown && reader.next(); ++r) {
    line = "<tr>";
    for (std::size_t c = 0; c < numeric.size(); ++c) {
      line += numeric[c] ? "<td class=\"num\">" : "<td>";
      appendEscapedHtml(line, cellText(reader[c], buffer));
      line += "</td>";
    }
    line += "</tr>\n";
    out.append(line);
  }
  if (rows.size() == 0) {
    out.append("<tr><td colspan=\"" + std::to_string(std::max<std::size_t>(1, numeric.size())) +
               "\">No rows</td></tr>\n");
  }
  out.append("</tbody>\n</table>\n</div>\n");
  out.append(renderChart(rows));
  out.append("</body>\n</html>\n");
}

std::string renderHtml(const Report& report) {
  Sink out;
  writeHtml(report, out);
  return out.text();
}

}  // namespace ostrel::host
