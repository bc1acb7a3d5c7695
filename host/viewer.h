// The report viewer's presentation: the ATP report as an aligned terminal
// table and as a self-contained HTML page with an SVG chart. Pure rendering:
// no host objects, no files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "automation/value.h"

namespace ostrel::host {

// What the viewer presents: the report data as the runner holds it, and what
// the component told the viewer.
struct Report {
  std::u16string caption;
  std::u16string userId;
  std::u16string userName;
  std::u16string connection;
  std::vector<std::u16string> fields;  // column names as the query gives them
  std::vector<std::vector<automation::Value>> rows;
};

// A cell as shown: numbers in their shortest exact form, dates as
// YYYY-MM-DD (with the time of day when it is not midnight), Empty and Null
// as nothing.
std::u16string cellText(const automation::Value& v);

// The readable heading of a query column ("FATPQty" gives "ATP"); a column
// that the report does not know keeps its own name.
std::u16string heading(std::u16string_view field);

// Whether a column holds quantities or IDs (shown right-aligned).
bool isNumericColumn(std::u16string_view field);

// Columns on a terminal: East Asian wide characters take two.
std::size_t displayWidth(std::u16string_view text);

// A connection string with the values of its password entries hidden.
std::u16string maskConnection(std::u16string_view connection);

// A table for the terminal: one heading per column, right-aligned columns
// marked, cells as text. Rendered with a ruled frame, columns padded to the
// widest cell (a line break inside a cell is shown as a blank).
struct TextTable {
  std::vector<std::u16string> headings;
  std::vector<bool> right;
  std::vector<std::vector<std::u16string>> rows;
};
std::string renderTable(const TextTable& table);

// The report as text for the terminal (UTF-8, lines ending in "\n"):
// caption, user and connection, then the table.
std::string renderTerminal(const Report& report);

// The SVG chart of ATP and cumulative ATP over the dates (UTF-8).
std::string renderChart(const Report& report);

// The whole HTML page (UTF-8): caption, user, connection, table and chart;
// everything inline, nothing fetched from elsewhere.
std::string renderHtml(const Report& report);

// A day number (days since 1899-12-30) read from a date cell: an automation
// date, or text that begins with YYYY-MM-DD (optionally followed by a time).
std::optional<double> dayOf(const automation::Value& v);

}  // namespace ostrel::host
