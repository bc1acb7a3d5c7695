// The viewer's terminal report: the heading, the summary and every row of the
// report, one line each, in columns as wide as their widest cell.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "automation/text.h"
#include "host/connection.h"
#include "host/display.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

constexpr std::string_view kRed = "\x1b[31m", kReset = "\x1b[0m";
// What stands before a balance below zero: the day is short.
constexpr std::string_view kShortMark = "short ";

// Blanks to pad with, sixteen at a time: a fill may write up to fifteen
// bytes past its end, into room claimed for it (kPadRoom).
constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::size_t kPadRoom = sizeof kBlanks;

// Copies a short text in a few moves (most cells are), a longer one with
// memcpy.
inline void copyText(char* to, const char* from, std::size_t size) noexcept {
  if (size >= 8 && size <= 16) {
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head = 0, tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size != 0 && size < 4) {
    // One to three bytes: the first, the middle and the last.
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size != 0) {
    std::memcpy(to, from, size);
  }
}

// One cell padded to its column, its text as shown and `used` columns wide:
// in a column that marks short days, `mark` or blanks in the room kept for
// it at the cell's left, so that the values stay aligned; then a blank and
// the rule.
[[gnu::always_inline]] inline void putShown(ByteWriter& line, std::string_view text,
                                            std::size_t used, std::size_t column, bool right,
                                            std::string_view mark, std::size_t markRoom, bool red) {
  const std::size_t area = column > markRoom ? column - markRoom : 0;
  const std::size_t gap = area > used ? area - used : 0;
  char* at = line.claim(text.size() + gap + markRoom + 3 + kPadRoom +
                        (red ? 2 * (kRed.size() + kReset.size()) : 0));
  const auto put = [&at](std::string_view s) {
    copyText(at, s.data(), s.size());
    at += s.size();
  };
  const auto fill = [&at](std::size_t count) {
    for (std::size_t done = 0; done < count; done += sizeof kBlanks) {
      std::memcpy(at + done, kBlanks, sizeof kBlanks);
    }
    at += count;
  };
  *at++ = ' ';
  if (markRoom != 0) {
    if (red) put(kRed);
    put(mark);
    if (red) put(kReset);
    fill(markRoom - mark.size());
  }
  if (right) fill(gap);
  if (red) put(kRed);
  put(text);
  if (red) put(kReset);
  if (!right) fill(gap);
  *at++ = ' ';
  *at++ = '|';
  line.commit(at);
}

// The same for text from data, as terminalText shows it.
void putCell(ByteWriter& line, std::string_view text, std::size_t column, bool right,
             std::string_view mark, std::size_t markRoom, bool red) {
  const std::string shown = terminalText(text);
  putShown(line, shown, terminalWidth(shown), column, right, mark, markRoom, red);
}

}  // namespace

void Sink::flush() {
  // Without a drain the text is kept, which is what lets the render functions return it whole.
  if (drain_ && !text_.empty()) {
    drain_(text_);
    text_.clear();
  }
}

void writeTable(const ReportRows& rows, const TableLayout& layout, Sink& out,
                ChartDrawings* charts) {
  const std::size_t n = layout.columns.size();
  if (n == 0) return;
  const auto at = [](const std::vector<bool>& flags, std::size_t k) {
    return k < flags.size() && flags[k];
  };
  // The flags of each column as plain bytes, read for every cell.
  std::vector<unsigned char> marks(n), rights(n);
  for (std::size_t k = 0; k < n; ++k) {
    marks[k] = at(layout.marked, k);
    rights[k] = at(layout.right, k);
  }
  std::vector<std::string> heads(n);
  std::vector<std::size_t> width(n);
  for (std::size_t k = 0; k < n; ++k) {
    heads[k] = k < layout.headings.size() ? automation::toUtf8(layout.headings[k]) : std::string();
    const std::size_t markRoom = at(layout.marked, k) ? kShortMark.size() : 0;
    width[k] = std::max(rows.widths()[layout.columns[k]] + markRoom, terminalWidth(heads[k]));
  }
  std::string rule = "+";
  for (std::size_t k = 0; k < n; ++k) {
    rule.append(width[k] + 2, '-');
    rule += '+';
  }
  rule += '\n';

  ByteWriter line;
  out.append(rule);
  line.room(1);
  line.put('|');
  for (std::size_t k = 0; k < n; ++k) putCell(line, heads[k], width[k], false, {}, 0, false);
  line.room(1);
  line.put('\n');
  out.append(line.view());
  out.append(rule);

  CellBuffer buffer;
  // Where each column's cell is in the line of the row before, as it was
  // written, for a cell that repeats it.
  ByteWriter before;
  std::vector<std::pair<std::size_t, std::size_t>> written(n);
  auto reader = rows.read();
  while (reader.next()) {
    if (charts) charts->add(reader);
    line.clear();
    line.room(1);
    line.put('|');
    for (std::size_t k = 0; k < n; ++k) {
      const Cell& cell = reader[layout.columns[k]];
      const std::size_t start = line.size();
      if (cell.repeated) {
        const auto [from, size] = written[k];
        line.room(size);
        line.put(before.view().substr(from, size));
      } else {
        const bool marked = marks[k] != 0;
        bool isShort = false;
        if (marked) {
          const std::optional<double> v = numberOf(cell);
          isShort = v && *v < 0;
        }
        const std::string_view mark = isShort ? kShortMark : std::string_view();
        const std::size_t markRoom = marked ? kShortMark.size() : 0;
        if (cell.plain) {
          // Text that shows as it is (all that is not a text cell).
          const std::string_view text = cellText(cell, buffer);
          putShown(line, text, text.size(), width[k], rights[k] != 0, mark, markRoom,
                   isShort && layout.colour);
        } else {
          putCell(line, cell.text, width[k], rights[k] != 0, mark, markRoom,
                  isShort && layout.colour);
        }
      }
      written[k] = {start, line.size() - start};
    }
    line.room(1);
    line.put('\n');
    out.append(line.view());
    std::swap(line, before);
  }
  out.append(rule);
}

std::string renderTable(const TextTable& table) {
  ReportRows rows(table.headings);
  // A row shorter than the headings is filled with Empty cells by append, and texts past the last
  // heading are ignored.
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

void writeTerminal(const Report& report, Sink& out, ChartDrawings* charts) {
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
  std::vector<std::string> summary = summaryLines(*facts.summary, facts.outlook, facts.unit);
  if (rows.size() == 0 && !facts.emptyReason.empty()) summary = {facts.emptyReason};
  for (const std::string& text : summary) {
    std::string line = terminalText(text);
    // With colour, what says the item is short now is red.
    if (const std::size_t at = line.find("short now"); colour && at != std::string::npos) {
      line.insert(at + 9, kReset);
      line.insert(at, kRed);
    }
    out.append(line + "\n");
  }

  TableLayout layout;
  layout.columns = facts.columns;
  layout.colour = colour;
  bool anyMarks = false;
  for (std::size_t k = 0; k < facts.columns.size(); ++k) {
    const std::u16string& field = rows.fields()[facts.columns[k]];
    layout.headings.push_back(heading(field));
    layout.right.push_back(isNumericColumn(field));
    // A balance column marks the days on which it is below zero.
    const bool marks = isBalanceColumn(field) && facts.negative[k];
    layout.marked.push_back(marks);
    anyMarks = anyMarks || marks;
  }
  writeTable(rows, layout, out, charts);
  std::string foot = std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows");
  if (anyMarks) foot += "; short: the balance (cumulative ATP) below zero on that day";
  out.append(foot + "\n" + std::string(kInitialAtpNote) + "\n");
}

std::string renderTerminal(const Report& report) {
  Sink out;
  writeTerminal(report, out);
  return out.text();
}

}  // namespace ostrel::host
