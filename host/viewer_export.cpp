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
      appendJsonString(out, cellText(cell, buffer));
      return;
  }
}

std::string jsonText(const std::string& utf8) {
  std::string out;
  appendJsonString(out, utf8);
  return out;
}

// A number when the text is one, else the text as a string.
std::string jsonNumberOrText(const std::string& utf8) {
  const std::optional<double> v = numberOf(Cell{Cell::Kind::Text, 0, utf8});
  return v ? jsonNumber(*v) : jsonText(utf8);
}

std::string jsonDay(std::int32_t day) {
  return day == kNoDay ? std::string("null") : jsonText(dayText(day));
}

// A short period as a JSON object: its first and last day (null while the
// report ends in it), how many days it lasts, its lowest balance and the
// first day on which that stands.
std::string jsonPeriod(const ShortPeriod& p) {
  const std::optional<std::int64_t> days = p.days();
  return "{\"firstDay\": " + jsonDay(p.first) + ", \"lastDay\": " + jsonDay(p.last) +
         ", \"days\": " + (days ? std::to_string(*days) : std::string("null")) +
         ", \"lowest\": " + jsonNumber(p.lowest) + ", \"lowestDay\": " + jsonDay(p.lowestDay) +
         ", \"open\": " + (p.open ? "true" : "false") + "}";
}

// Which short period each row lies in, row by row in the report's order, as
// the summary found them: a row without a cumulative ATP changes nothing.
class PeriodTrack {
 public:
  PeriodTrack(const ReportRows& rows, const AtpSummary& summary)
      : summary_(summary), periods_(summary.periods), column_(rows.totalColumn()) {}
  const ShortPeriod* next(const ReportRows::Reader& reader) {
    if (column_ >= 0) {
      if (const std::optional<double> v = numberOf(reader[static_cast<std::size_t>(column_)])) {
        if (*v < 0 && !inShort_) ++index_;
        inShort_ = *v < 0;
      }
    }
    return inShort_ && index_ > 0 && index_ <= summary_.periods.size() ? &periods_[index_ - 1]
                                                                       : nullptr;
  }
  // The place of the last row's period (from 1), as next() found it.
  std::size_t index() const noexcept { return index_; }

 private:
  const AtpSummary& summary_;
  ShortPeriods::Cursor periods_;
  int column_;
  std::size_t index_ = 0;
  bool inShort_ = false;
};

// The short period's columns that the CSV rows carry.
constexpr const char16_t* kPeriodHeadings[] = {u"Short from", u"Short until", u"Shortage lowest",
                                               u"Shortage lowest on"};

}  // namespace

void writeCsv(const Report& report, Sink& out, ChartDrawings* charts) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  std::vector<std::u16string> record;
  for (std::size_t c : facts.columns) record.push_back(heading(rows.fields()[c]));
  // Each short row names its short period (empty otherwise): its first and
  // last day (empty while the report ends in it), its lowest balance and day.
  const bool periods = rows.totalColumn() >= 0;
  if (periods) record.insert(record.end(), std::begin(kPeriodHeadings), std::end(kPeriodHeadings));
  out.append(csvRecord(record));
  CellBuffer buffer;
  auto reader = rows.read();
  PeriodTrack track(rows, *facts.summary);
  std::size_t periodIndex = 0;  // of the period whose fields periodFields holds (from 1)
  std::string periodFields;
  std::string line;
  while (reader.next()) {
    if (charts) charts->add(reader);
    line.clear();
    for (std::size_t k = 0; k < facts.columns.size(); ++k) {
      if (k > 0) line += ',';
      const Cell& cell = reader[facts.columns[k]];
      // A number's or a date's text holds nothing that CSV quotes.
      if (cell.kind == Cell::Kind::Text) {
        appendCsvField(line, cell.text);
      } else {
        line += cellText(cell, buffer);
      }
    }
    if (periods) {
      if (const ShortPeriod* p = track.next(reader)) {
        // The rows of one period carry the same four fields: written once.
        if (track.index() != periodIndex) {
          periodIndex = track.index();
          const auto day = [](std::int32_t d) { return d == kNoDay ? std::string() : dayText(d); };
          periodFields = "," + day(p->first) + "," + day(p->last) + "," + quantityText(p->lowest) +
                         "," + day(p->lowestDay);
        }
        line += periodFields;
      } else {
        line += ",,,,";
      }
    }
    line += "\r\n";
    out.append(line);
  }
}

void writeJson(const Report& report, Sink& out, ChartDrawings* charts) {
  const ReportRows& rows = report.rows;
  const ReportFacts facts = studyReport(report);
  const AtpSummary& s = *facts.summary;
  const Outlook& o = facts.outlook;
  std::string head = "{\n  \"item\": ";
  if (rows.size() == 0 && !report.requested) {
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
  if (rows.size() == 0 && !facts.emptyReason.empty())
    head += ", \"empty\": " + jsonText(facts.emptyReason);
  if (s.rows > 0) {
    head += ", \"finalCumulativeAtp\": " + jsonNumber(s.final) +
            ", \"lowestCumulativeAtp\": " + jsonNumber(s.lowest) +
            ", \"lowestDate\": " + jsonText(s.lowestDate) +
            ", \"shortFrom\": " + (s.shortFrom ? jsonText(*s.shortFrom) : std::string("null")) +
            ", \"shortRows\": " + std::to_string(s.shortRows);
  }
  // From today: where the report lies, whether the item is short now, and
  // the shortage of today or the next one (null where the dates do not tell).
  static constexpr const char* kSpans[] = {"null", "\"past\"", "\"current\"", "\"future\""};
  const bool known = o.span != Outlook::Span::Unknown;
  head += ", \"today\": " + jsonDay(o.today) + ", \"span\": " + kSpans[static_cast<int>(o.span)] +
          ", \"shortNow\": " + (known ? (o.shortNow ? "true" : "false") : "null") +
          ", \"nextShortage\": " + (o.next ? jsonPeriod(s.periods[*o.next]) : std::string("null")) +
          ", \"shortPeriods\": [";
  bool firstPeriod = true;
  s.periods.forEach([&](const ShortPeriod& p) {
    if (!firstPeriod) head += ", ";
    firstPeriod = false;
    head += jsonPeriod(p);
    if (head.size() >= (1 << 16)) {
      out.append(head);
      head.clear();
    }
  });
  head += "]";
  head += "},\n  \"rows\": [";
  out.append(head);

  // Every column the query gives except the item's, which "item" holds.
  std::vector<std::size_t> columns;
  std::vector<std::string> keys;
  for (std::size_t c = 0; c < rows.fields().size(); ++c) {
    if (isItemColumn(rows.fields()[c])) continue;
    columns.push_back(c);
    keys.push_back(jsonText(jsonKey(rows.fields()[c])) + ": ");
  }
  CellBuffer buffer;
  auto reader = rows.read();
  std::string line;
  bool first = true;
  while (reader.next()) {
    if (charts) charts->add(reader);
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
