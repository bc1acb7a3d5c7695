// What the viewer reads of a report before it writes: the item and its BOM
// from the rows, the summary, the shown columns and their values below zero.
#include <string>

#include "host/viewer.h"

namespace ostrel::host {

ReportFacts studyReport(const Report& report) {
  const ReportRows& rows = report.rows;
  const RowsStudy& study = rows.study();
  ReportFacts facts;
  facts.bomForm = study.bomForm;
  facts.bomId = study.bomId;
  facts.bomNumber = study.bomNumber;
  facts.summary = &study.summary.summary();
  facts.outlook = outlookOf(*facts.summary, report.options.today);
  // The item as the heading names it: what its columns hold in every row.
  struct ItemText {
    const char16_t* field;
    std::string* text;
  };
  const ItemText itemTexts[] = {{u"FNumber", &facts.number},
                                {u"FName", &facts.name},
                                {u"FModel", &facts.model},
                                {u"FShortNumber", &facts.shortNumber},
                                {u"FUnitName", &facts.unit}};
  for (const ItemText& t : itemTexts) {
    const int c = rows.columnNamed(t.field);
    if (c >= 0 && !study.columns[static_cast<std::size_t>(c)].varies) {
      *t.text = study.columns[static_cast<std::size_t>(c)].firstText;
    }
  }
  // Without rows, the item that was asked for.
  if (rows.size() == 0 && report.requested) {
    const RequestedItem& r = *report.requested;
    facts.number = r.number;
    facts.name = r.name;
    facts.model = r.model;
    facts.shortNumber = r.shortNumber;
    facts.unit = r.unit;
    facts.bomForm = !r.bomId.empty();
    facts.bomId = r.bomId;
    facts.bomNumber = r.bomNumber;
    facts.emptyReason = r.reason;
  }
  // The item's columns leave the table when they hold one item (the heading
  // names it), and the BOM's when the plain form ran (0 and '' in every
  // row), unless the wide table is asked for.
  for (std::size_t c = 0; c < study.columns.size(); ++c) {
    const bool bomColumn =
        static_cast<int>(c) == rows.bomIdColumn() || static_cast<int>(c) == rows.bomNumberColumn();
    const RowsStudy::Column& k = study.columns[c];
    if (report.options.wide || (!(k.item && !k.varies) && !(bomColumn && !facts.bomForm))) {
      facts.columns.push_back(c);
      facts.negative.push_back(k.negative);
    }
  }
  return facts;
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
