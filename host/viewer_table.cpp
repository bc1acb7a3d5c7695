// The viewer's terminal table: every row of the report, one line each, in
// columns as wide as their widest cell.
#include <algorithm>
#include <cstring>

#include "automation/text.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

std::size_t lineBreaks(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
}

// One cell padded to its column: a line break inside it shown as a blank.
void putCell(std::string& line, std::string_view text, bool plain, std::size_t column, bool right) {
  const std::size_t breaks = plain ? 0 : lineBreaks(text);
  const std::size_t used = plain ? text.size() : displayWidth(text) + breaks;
  const std::size_t gap = column > used ? column - used : 0;
  line += ' ';
  if (right) line.append(gap, ' ');
  const std::size_t start = line.size();
  line += text;
  if (breaks) {
    std::replace_if(
        line.begin() + static_cast<std::ptrdiff_t>(start), line.end(),
        [](char c) { return c == '\r' || c == '\n'; }, ' ');
  }
  if (!right) line.append(gap, ' ');
  line += " |";
}

}  // namespace

void Sink::flush() {
  if (drain_ && !text_.empty()) {
    drain_(text_);
    text_.clear();
  }
}

void writeTable(const ReportRows& rows, std::span<const std::u16string> headings,
                const std::vector<bool>& right, Sink& out) {
  const std::size_t n = rows.fields().size();
  if (n == 0) return;
  std::vector<std::string> heads(n);
  std::vector<std::size_t> width(n);
  for (std::size_t c = 0; c < n; ++c) {
    heads[c] = c < headings.size() ? automation::toUtf8(headings[c]) : std::string();
    width[c] = std::max(rows.widths()[c], displayWidth(heads[c]) + lineBreaks(heads[c]));
  }
  std::string rule = "+";
  for (std::size_t c = 0; c < n; ++c) {
    rule.append(width[c] + 2, '-');
    rule += '+';
  }
  rule += '\n';

  std::string line;
  line.reserve(rule.size() * 2);
  const auto isRight = [&right](std::size_t c) { return c < right.size() && right[c]; };
  out.append(rule);
  line = "|";
  for (std::size_t c = 0; c < n; ++c) putCell(line, heads[c], false, width[c], false);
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
    for (std::size_t c = 0; c < n; ++c) {
      const Cell& cell = reader[c];
      if (cell.repeated) {
        line += shown[c];
        continue;
      }
      const std::size_t start = line.size();
      putCell(line, cellText(cell, buffer), cell.plain, width[c], isRight(c));
      shown[c].assign(line, start);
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
  Sink out;
  writeTable(rows, table.headings, table.right, out);
  return out.text();
}

void writeTerminal(const Report& report, Sink& out) {
  out.append(automation::toUtf8(report.caption) + "\n");
  out.append("User: " + automation::toUtf8(report.userName) + " (ID " +
             automation::toUtf8(report.userId) + ")\n");
  out.append("Connection: " + automation::toUtf8(maskConnection(report.connection)) + "\n");
  const ReportRows& rows = report.rows;
  if (rows.fields().empty()) {
    out.append("(the report has no columns)\n");
    return;
  }
  std::vector<std::u16string> headings;
  std::vector<bool> right;
  for (const auto& f : rows.fields()) {
    headings.push_back(heading(f));
    right.push_back(isNumericColumn(f));
  }
  writeTable(rows, headings, right, out);
  out.append(std::to_string(rows.size()) + (rows.size() == 1 ? " row\n" : " rows\n"));
}

std::string renderTerminal(const Report& report) {
  Sink out;
  writeTerminal(report, out);
  return out.text();
}

}  // namespace ostrel::host
