// What the viewer reads of a report before it writes: the item and its BOM
// from the rows, the summary, the shown columns and their values below zero.
#include <string>

#include "automation/text.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

int columnNamed(const ReportRows& rows, std::u16string_view name) {
  const auto& fields = rows.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (automation::sameName(fields[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ReportFacts studyReport(const Report& report) {
  const ReportRows& rows = report.rows;
  const auto& fields = rows.fields();
  ReportFacts facts;
  const int bomId = columnNamed(rows, u"FBomInterID");
  const int bomNumber = columnNamed(rows, u"FBomNumber");
  // Per field: what the column is (from its name, once, not for every row),
  // a value below zero, an item column whose text changes and that text in
  // the first row.
  struct Column {
    bool item = false, numeric = false;
    bool negative = false, varies = false;
    std::string firstText;
  };
  std::vector<Column> column(fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c) {
    column[c].item = isItemColumn(fields[c]);
    column[c].numeric = isNumericColumn(fields[c]);
  }

  struct ItemText {
    const char16_t* field;
    std::string* text;
  };
  const ItemText itemTexts[] = {{u"FNumber", &facts.number},
                                {u"FName", &facts.name},
                                {u"FModel", &facts.model},
                                {u"FShortNumber", &facts.shortNumber},
                                {u"FUnitName", &facts.unit}};

  CellBuffer buffer;
  SummaryBuilder summary;
  bool first = true;
  auto reader = rows.read();
  while (reader.next()) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      // A cell that repeats the row above changes nothing here.
      Column& k = column[c];
      if (!k.item || k.varies || reader[c].repeated) continue;
      const std::string_view text = cellText(reader[c], buffer);
      if (first) {
        k.firstText = std::string(text);
      } else {
        k.varies = text != k.firstText;
      }
    }
    first = false;
    // The plain form selects 0 and '' as its BOM; the BOM form the row's.
    if (!facts.bomForm && bomId >= 0) {
      const std::optional<double> id = numberOf(reader[static_cast<std::size_t>(bomId)]);
      const std::string number =
          bomNumber >= 0
              ? std::string(cellText(reader[static_cast<std::size_t>(bomNumber)], buffer))
              : std::string();
      if ((id && *id != 0) || !number.empty()) {
        facts.bomForm = true;
        facts.bomId = std::string(cellText(reader[static_cast<std::size_t>(bomId)], buffer));
        facts.bomNumber = number;
      }
    }
    for (std::size_t c = 0; c < fields.size(); ++c) {
      Column& k = column[c];
      if (!k.negative && k.numeric && !reader[c].repeated) {
        const std::optional<double> v = numberOf(reader[c]);
        k.negative = v && *v < 0;
      }
    }
    if (rows.totalColumn() >= 0) {
      const std::optional<double> total =
          numberOf(reader[static_cast<std::size_t>(rows.totalColumn())]);
      const bool dated = total && rows.dateColumn() >= 0 && summary.keepsDate(*total);
      summary.add(
          dated ? cellText(reader[static_cast<std::size_t>(rows.dateColumn())], buffer) : "",
          total);
    }
  }
  facts.summary = summary.summary();
  // The item as the heading names it: what its columns hold in every row.
  for (const ItemText& t : itemTexts) {
    const int c = columnNamed(rows, t.field);
    if (c >= 0 && !column[static_cast<std::size_t>(c)].varies) {
      *t.text = column[static_cast<std::size_t>(c)].firstText;
    }
  }
  // The item's columns leave the table when they hold one item (the heading
  // names it), and the BOM's when the plain form ran (0 and '' in every
  // row), unless the wide table is asked for.
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const bool bomColumn = static_cast<int>(c) == bomId || static_cast<int>(c) == bomNumber;
    const Column& k = column[c];
    if (report.options.wide || (!(k.item && !k.varies) && !(bomColumn && !facts.bomForm))) {
      facts.columns.push_back(c);
      facts.negative.push_back(k.negative);
    }
  }
  return facts;
}

ReportFacts factsOf(const Report& report) {
  return report.facts ? *report.facts : studyReport(report);
}

std::string reportTitle(const ReportFacts& facts, std::size_t rows) {
  std::string item = facts.number;
  if (!facts.name.empty()) item += (item.empty() ? "" : " ") + facts.name;
  if (!item.empty()) return "ATP report: " + item;
  return rows == 0 ? "ATP report: no rows" : "ATP report";
}

std::string itemDetails(const ReportFacts& facts) {
  std::string out;
  const auto add = [&out](const std::string& text) {
    if (!out.empty()) out += ", ";
    out += text;
  };
  if (!facts.model.empty()) add("model " + facts.model);
  if (!facts.unit.empty()) add("unit " + facts.unit);
  if (facts.bomForm) {
    add(facts.bomNumber.empty() ? "BOM ID " + facts.bomId
                                : "BOM " + facts.bomNumber + " (ID " + facts.bomId + ")");
  }
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace ostrel::host
