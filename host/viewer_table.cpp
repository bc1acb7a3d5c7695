// The viewer's terminal report: the heading, the summary and every row of the
// report, one line each, in columns as wide as their widest cell.
#include <algorithm>
#include <cstring>

#include "automation/text.h"
#include "host/connection.h"
#include "host/display.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

constexpr std::string_view kRed = "\x1b[31m", kReset = "\x1b[0m";

// One cell padded to its column (text from data as terminalText shows it),
// then `after` (a blank, or the marker of a value below zero) and the rule.
void putCell(std::string& line, std::string_view text, bool plain, std::size_t column, bool right,
             char after, bool red) {
  const std::string shown = plain ? std::string() : terminalText(text);
  if (!plain) text = shown;
  const std::size_t used = plain ? text.size() : terminalWidth(text);
  const std::size_t gap = column > used ? column - used : 0;
  line += ' ';
  if (right) line.append(gap, ' ');
  if (red) line += kRed;
  line += text;
  if (red) line += kReset;
  if (!right) line.append(gap, ' ');
  line += after;
  line += '|';
}

}  // namespace

void Sink::flush() {
  if (drain_ && !text_.empty()) {
    drain_(text_);
    text_.clear();
  }
}

void writeTable(const ReportRows& rows, const TableLayout& layout, Sink& out) {
  const std::size_t n = layout.columns.size();
  if (n == 0) return;
  const auto at = [](const std::vector<bool>& flags, std::size_t k) {
    return k < flags.size() && flags[k];
  };
  std::vector<std::string> heads(n);
  std::vector<std::size_t> width(n);
  for (std::size_t k = 0; k < n; ++k) {
    heads[k] = k < layout.headings.size() ? automation::toUtf8(layout.headings[k]) : std::string();
    width[k] = std::max(rows.widths()[layout.columns[k]], terminalWidth(heads[k]));
  }
  std::string rule = "+";
  for (std::size_t k = 0; k < n; ++k) {
    rule.append(width[k] + 2, '-');
    rule += '+';
  }
  rule += '\n';

  std::string line;
  line.reserve(rule.size() * 2);
  out.append(rule);
  line = "|";
  for (std::size_t k = 0; k < n; ++k) putCell(line, heads[k], false, width[k], false, ' ', false);
  line += '\n';
  out.append(line);
  out.append(rule);

  CellBuffer buffer;
  // Each column's cell of the row before as it was written, for a cell that
  // repeats it.
  std::vector<std::string> shown(n);
  auto reader = rows.read();
  while (reader.next()) {
    line.assign(1, '|');
    for (std::size_t k = 0; k < n; ++k) {
      const Cell& cell = reader[layout.columns[k]];
      if (cell.repeated) {
        line += shown[k];
        continue;
      }
      bool negative = false;
      if (at(layout.marked, k)) {
        const std::optional<double> v = numberOf(cell);
        negative = v && *v < 0;
      }
      const std::size_t start = line.size();
      // Without colour the marker takes the blank after the value.
      putCell(line, cellText(cell, buffer), cell.plain, width[k], at(layout.right, k),
              negative && !layout.colour ? '*' : ' ', negative && layout.colour);
      shown[k].assign(line, start);
    }
    line += '\n';
    out.append(line);
  }
  out.append(rule);
}

std::string renderTable(const TextTable& table) {
  ReportRows rows(table.headings);
  std::vector<automation::Value> values;
  for (const auto& row : table.rows) {
    values.clear();
    for (const auto& text : row) values.push_back(automation::Value::text(text));
    rows.append(values);
  }
  TableLayout layout;
  for (std::size_t c = 0; c < table.headings.size(); ++c) layout.columns.push_back(c);
  layout.headings = table.headings;
  layout.right = table.right;
  Sink out;
  writeTable(rows, layout, out);
  return out.text();
}

void writeTerminal(const Report& report, Sink& out) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  const bool colour = report.options.colour;
  out.append(terminalText(reportTitle(facts, rows.size())) + "\n");
  if (const std::string details = itemDetails(facts); !details.empty()) {
    out.append(terminalText(details) + "\n");
  }
  out.append(terminalText(automation::toUtf8(report.caption)) + "\n");
  out.append(terminalText("User: " + automation::toUtf8(report.userName) + " (ID " +
                          automation::toUtf8(report.userId) + ")") +
             "\n");
  out.append(
      terminalText("Connection: " + automation::toUtf8(maskConnectionSecrets(report.connection))) +
      "\n");
  if (rows.fields().empty()) {
    out.append("(the report has no columns)\n");
    return;
  }
  std::string summary = terminalText(summaryText(facts.summary, facts.unit));
  if (colour && facts.summary.shortFrom) {
    const std::size_t at = summary.rfind("short from");
    summary = summary.substr(0, at) + std::string(kRed) + summary.substr(at) + std::string(kReset);
  }
  out.append(summary + "\n");

  TableLayout layout;
  layout.columns = facts.columns;
  layout.colour = colour;
  bool marks = false;
  for (std::size_t k = 0; k < facts.columns.size(); ++k) {
    const std::u16string& field = rows.fields()[facts.columns[k]];
    layout.headings.push_back(heading(field));
    layout.right.push_back(isNumericColumn(field));
    layout.marked.push_back(facts.negative[k]);
    marks = marks || facts.negative[k];
  }
  writeTable(rows, layout, out);
  std::string foot = std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows");
  if (marks && !colour) foot += "; * below zero";
  out.append(foot + "\n" + std::string(kInitialAtpNote) + "\n");
}

std::string renderTerminal(const Report& report) {
  Sink out;
  writeTerminal(report, out);
  return out.text();
}

}  // namespace ostrel::host
