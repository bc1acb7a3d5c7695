// The report's export forms, every row, written as they are read: CSV (RFC
// 4180) of the columns the table shows, and JSON with the item, the caption,
// the summary and the rows.
#include <string>

#include "automation/text.h"
#include "host/export.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

// A cell as a JSON value: numbers as numbers, Empty and Null as null, the
// rest as strings.
void appendJsonCell(std::string& out, const Cell& cell, CellBuffer& buffer) {
  switch (cell.kind) {
    case Cell::Kind::Empty:
    case Cell::Kind::Null:
      out += "null";
      return;
    case Cell::Kind::I2:
    case Cell::Kind::I4:
    case Cell::Kind::R8:
      out += jsonNumber(cell.number);
      return;
    case Cell::Kind::Date:
    case Cell::Kind::Text:
      out += jsonString(automation::fromUtf8(cellText(cell, buffer)));
      return;
  }
}

std::string jsonText(const std::string& utf8) { return jsonString(automation::fromUtf8(utf8)); }

// A number when the text is one, else the text as a string.
std::string jsonNumberOrText(const std::string& utf8) {
  const std::optional<double> v = numberOf(Cell{Cell::Kind::Text, 0, utf8});
  return v ? jsonNumber(*v) : jsonText(utf8);
}

}  // namespace

void writeCsv(const Report& report, Sink& out) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  std::vector<std::u16string> record;
  for (std::size_t c : facts.columns) record.push_back(heading(rows.fields()[c]));
  out.append(csvRecord(record));
  CellBuffer buffer;
  auto reader = rows.read();
  std::string line;
  while (reader.next()) {
    line.clear();
    for (std::size_t k = 0; k < facts.columns.size(); ++k) {
      if (k > 0) line += ',';
      line += csvField(automation::fromUtf8(cellText(reader[facts.columns[k]], buffer)));
    }
    line += "\r\n";
    out.append(line);
  }
}

void writeJson(const Report& report, Sink& out) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  const AtpSummary& s = facts.summary;
  std::string head = "{\n  \"item\": ";
  if (rows.size() == 0) {
    head += "null";
  } else {
    head += "{\"number\": " + jsonText(facts.number) + ", \"name\": " + jsonText(facts.name) +
            ", \"model\": " + jsonText(facts.model) +
            ", \"shortNumber\": " + jsonText(facts.shortNumber) +
            ", \"unit\": " + jsonText(facts.unit) + ", \"bom\": ";
    head += facts.bomForm ? "{\"id\": " + jsonNumberOrText(facts.bomId) +
                                ", \"number\": " + jsonText(facts.bomNumber) + "}"
                          : std::string("null");
    head += "}";
  }
  head += ",\n  \"caption\": " + jsonString(report.caption) +
          ",\n  \"summary\": {\"rows\": " + std::to_string(rows.size());
  if (s.rows > 0) {
    head += ", \"finalCumulativeAtp\": " + jsonNumber(s.final) +
            ", \"lowestCumulativeAtp\": " + jsonNumber(s.lowest) +
            ", \"lowestDate\": " + jsonText(s.lowestDate) +
            ", \"shortFrom\": " + (s.shortFrom ? jsonText(*s.shortFrom) : std::string("null"));
  }
  head += "},\n  \"rows\": [";
  out.append(head);

  // Every column the query gives except the item's, which "item" holds.
  std::vector<std::size_t> columns;
  std::vector<std::string> keys;
  for (std::size_t c = 0; c < rows.fields().size(); ++c) {
    if (isItemColumn(rows.fields()[c])) continue;
    columns.push_back(c);
    keys.push_back(jsonString(automation::fromUtf8(jsonKey(rows.fields()[c]))) + ": ");
  }
  CellBuffer buffer;
  auto reader = rows.read();
  std::string line;
  bool first = true;
  while (reader.next()) {
    line = first ? "\n    {" : ",\n    {";
    first = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) line += ", ";
      line += keys[k];
      appendJsonCell(line, reader[columns[k]], buffer);
    }
    line += '}';
    out.append(line);
  }
  out.append(first ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace ostrel::host
