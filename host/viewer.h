// The report viewer's presentation: the ATP report as an aligned terminal
// table and as a self-contained HTML page with an SVG chart.
//
// The rows are read once from the runner's recordset (viewer_data.cpp) into a
// compact form that keeps, besides the rows, what the presentation must know
// before its first line: the width of each column and the figures of the
// chart. The terminal table (viewer_table.cpp), the page (viewer_page.cpp)
// and the chart (viewer_chart.cpp) then read the rows back in order and
// write their text in pieces to a sink, so that no presentation of the
// whole report is ever held at once.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/value.h"
#include "host/summary.h"

namespace ostrel::automation {
class Recordset;
}

namespace ostrel::host {

// ------------------------------------------------------------------- cells

// A cell of the kept rows as it is read back: its type as the recordset gave
// it, the number of a numeric or date cell and the UTF-8 text of a text cell
// (a value of another type is kept as its text).
struct Cell {
  enum class Kind : std::uint8_t { Empty, Null, I2, I4, R8, Date, Text };
  Kind kind = Kind::Empty;
  double number = 0;
  std::string_view text;
  // A text of printable ASCII only, whose width on a terminal is its length
  // (what is not a text cell shows as such a text).
  bool plain = true;
  // As read back: the same cell as in the row before.
  bool repeated = false;
};

// Whether a number's shortest exact form is the digits of its integer: a
// whole number below 10^15 (where every integer is exact) whose exponent
// form is not shorter, which it can only be with a trailing zero from
// 100000 on ("1e+05"). -0 is not one (it shows as 0 through its own path).
inline bool shownAsInteger(double v) noexcept {
  if (!(std::fabs(v) < 1e15)) return false;
  // Below 10^15 a whole number is one that its integer gives back (cheaper
  // than trunc, which every cell of a number asks for).
  const auto whole = static_cast<std::int64_t>(v);
  if (static_cast<double>(whole) != v || (v == 0 && std::signbit(v))) return false;
  return std::fabs(v) < 100000 || whole % 10 != 0;
}

// Room for the text of any cell that is not a text cell.
using CellBuffer = char[48];

// A cell as shown: numbers in their shortest exact form, dates as
// YYYY-MM-DD (with the time of day when it is not midnight), Empty and Null
// as nothing. The result lives in `buffer` or in the cell's own text.
std::string_view cellText(const Cell& cell, CellBuffer& buffer);
std::u16string cellText(const automation::Value& v);

// The number of a text (blanks around it allowed), when it is one.
std::optional<double> numberIn(std::string_view text);
// The number in a cell, for the chart: numbers and numeric texts. Inline:
// every pass over the rows asks it of several cells per row.
inline std::optional<double> numberOf(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::I2:
    case Cell::Kind::I4:
      return cell.number;
    case Cell::Kind::R8:
      return std::isfinite(cell.number) ? std::optional<double>(cell.number) : std::nullopt;
    case Cell::Kind::Text:
      return numberIn(cell.text);
    default:
      return std::nullopt;
  }
}
// A day number (days since 1899-12-30) read from a date cell: an automation
// date, or a date text (YYYY-MM-DD, optionally with a time of day) as the
// database reads one (automation::parseDateText).
std::optional<double> dayOf(const Cell& cell);

// The readable heading of a query column ("FATPQty" gives "ATP"); a column
// that the report does not know keeps its own name.
std::u16string heading(std::u16string_view field);

// Whether a column holds quantities or IDs (shown right-aligned).
bool isNumericColumn(std::u16string_view field);

// The key of a column in the JSON export ("FTotalATPQty" gives
// "cumulativeAtp"); a column that the report does not know keeps its name.
std::string jsonKey(std::u16string_view field);

// Whether a column describes the item (number, model, short number, name,
// unit): the same in every row, so the heading names it and only the wide
// table repeats it.
bool isItemColumn(std::u16string_view field);

// Whether a column is a running total (cumulative ATP, cumulative initial
// ATP): a day on which it is below zero is short.
bool isBalanceColumn(std::u16string_view field);

// ------------------------------------------------------------------- rows

// What the chart needs to know before it draws: the rows that have an ATP or
// a cumulative ATP, the span of their dates and of their values.
struct ChartFigures {
  std::size_t points = 0;
  std::size_t dated = 0;
  bool allDated = true;
  double firstDay = 0, lastDay = 0;  // of the dated points
  double low = 0, high = 0;          // of ATP, cumulative ATP and zero
};

// What the data pass learns of the rows for the report's facts (see
// studyReport), row by row as they come: per column, what it is, whether it
// holds a value below zero and, for an item column, its text in the first
// row and whether that ever changes; the BOM of the first row that names
// one; the summary.
struct RowsStudy {
  struct Column {
    bool item = false, numeric = false;
    bool negative = false, varies = false;
    std::string firstText;
  };
  std::vector<Column> columns;
  bool bomForm = false;  // a row names a BOM
  std::string bomId, bomNumber;
  SummaryBuilder summary;
};

// A row kept apart from the rows for the page's table: its place in the
// report and its cells, their texts in storage of its own.
class RowCopy {
 public:
  RowCopy() = default;
  RowCopy(std::size_t index, std::span<const Cell> cells);
  std::size_t index() const noexcept { return index_; }
  std::size_t size() const noexcept { return cells_.size(); }
  Cell operator[](std::size_t column) const;

 private:
  friend class ReportRows;  // copies its row above into a RowCopy's storage
  // Takes the cells at(0) to at(size - 1), in the storage it has.
  template <class At>
  void assign(std::size_t index, std::size_t size, At at) {
    index_ = index;
    cells_.resize(size);
    offsets_.resize(size);
    text_.clear();
    for (std::size_t c = 0; c < size; ++c) {
      Cell& cell = cells_[c];
      cell = at(c);
      cell.repeated = false;
      offsets_[c] = text_.size();
      text_.append(cell.text);
      cell.text = {};
    }
  }
  std::size_t index_ = 0;
  std::vector<Cell> cells_;  // a text cell's text is its offset and size in text_
  std::vector<std::size_t> offsets_;
  std::string text_;
};

// How many rows of a report the page's table shows all of; a longer report's
// table shows the rows that matter (see PageRows).
inline constexpr std::size_t kPageAllRows = 100;

// The page's rows, chosen in the data pass, a bounded number of them: the
// first kPageAllRows rows (all of a short report); for a longer one, the row
// whose balance holds today, the rows of the days after today
// (kComingRows), and the first and the recovering row of the short periods
// that matter: the first kAheadPeriods not over before today and the last
// kPastPeriods over before it (without today, the first kAheadPeriods).
struct PageRows {
  static constexpr std::size_t kComingRows = 30, kAheadPeriods = 10, kPastPeriods = 3;
  struct Period {
    RowCopy start;
    std::optional<RowCopy> end;  // the row on which the balance is back at or above zero
  };
  std::vector<RowCopy> first;
  std::optional<RowCopy> today;  // once a row after today came
  std::vector<RowCopy> coming;
  std::vector<Period> ahead;
  std::vector<Period> past;       // the latest, oldest first
  std::optional<Period> current;  // the period in progress, when it may be kept
  bool passedToday = false, inShort = false;
};

// The rows the page's table shows, in the report's order, each once; `all`
// when they are every row of the report.
struct PageSelection {
  std::vector<RowCopy> rows;
  bool all = true;
};

// Text built in a buffer that is kept from one use to the next and grows
// only when room() is asked for more than it has: room() once for what a
// piece may take, then the puts write without checks of their own. A piece
// written in a stretch can take a pointer instead: claim() gives the end of
// the text with room for so many bytes, commit() the new end.
class ByteWriter {
 public:
  void clear() noexcept { used_ = 0; }
  void room(std::size_t bytes) {
    if (capacity_ - used_ < bytes) grow(bytes);
  }
  void put(char c) noexcept { data_[used_++] = c; }
  void put(std::string_view s) noexcept {
    if (!s.empty()) std::memcpy(data_.get() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void fill(std::size_t count, char c) noexcept {
    std::memset(data_.get() + used_, c, count);
    used_ += count;
  }
  char* claim(std::size_t bytes) {
    room(bytes);
    return data_.get() + used_;
  }
  void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - data_.get()); }
  std::size_t size() const noexcept { return used_; }
  std::string_view view() const noexcept { return {data_.get(), used_}; }

 private:
  void grow(std::size_t bytes);  // out of line: room() stays small enough to inline
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0, used_ = 0;
};

// How much of a report the viewer keeps in memory: the encoded rows up to
// `rowBytes` and the latest `periods` short periods; the rest goes to a
// temporary file of its own (host/spill.h), so that a report of any length
// runs in the same memory.
struct KeptMemory {
  std::size_t rowBytes = std::size_t{1} << 20;
  std::size_t periods = ShortPeriods::kKept;
};

class SpillFile;

// The rows of a report, kept once in a compact form: each cell encoded in a
// few bytes (a cell equal to the one above it in one byte), in blocks that
// never move; beyond KeptMemory::rowBytes the blocks go to a temporary file
// and are read back from it. Fields are the column names as the query
// gives them.
class ReportRows {
 public:
  ReportRows();
  // `today` (a day number) is what the page's choice of rows goes by.
  explicit ReportRows(std::vector<std::u16string> fields,
                      std::optional<double> today = std::nullopt, KeptMemory memory = {});
  ReportRows(ReportRows&&) noexcept;
  ReportRows& operator=(ReportRows&&) noexcept;
  ~ReportRows();

  // Adds one row (as many values as there are fields).
  void append(std::span<const automation::Value> row);
  // The same from cells (kind, number, text; `repeated` and `plain` are not
  // read): texts as a database holds them, UTF-8 that is read as
  // automation::fromUtf8 reads it where it is not valid.
  void append(std::span<const Cell> row);

  const std::vector<std::u16string>& fields() const noexcept { return fields_; }
  std::size_t size() const noexcept { return count_; }
  // The widest cell text of each column on a terminal (a line break counts
  // as one column, as it is shown as a blank).
  const std::vector<std::size_t>& widths() const noexcept { return widths_; }
  const ChartFigures& chart() const noexcept { return chart_; }
  const RowsStudy& study() const noexcept { return study_; }
  // The rows of the page's table (from what the data pass kept apart).
  PageSelection pageSelection() const;
  // The columns that the chart draws, or -1: the date, ATP and cumulative ATP.
  int dateColumn() const noexcept { return dateColumn_; }
  int atpColumn() const noexcept { return atpColumn_; }
  int totalColumn() const noexcept { return totalColumn_; }
  // The BOM's columns, or -1.
  int bomIdColumn() const noexcept { return bomIdColumn_; }
  int bomNumberColumn() const noexcept { return bomNumberColumn_; }
  // The column of a field name (ignoring ASCII letter case), or -1.
  int columnNamed(std::u16string_view name) const noexcept;

  // Reads the rows back in order: while (reader.next()) reader[column] ...
  class Reader {
   public:
    explicit Reader(const ReportRows& rows);
    bool next();
    const Cell& operator[](std::size_t column) const { return cells_[column]; }
    std::span<const Cell> cells() const noexcept { return cells_; }

   private:
    // Makes the block `block_` the one read (false past the last).
    bool load();
    const ReportRows* rows_;
    std::size_t block_ = 0;     // in reading order: kept, spilled, then the tail
    std::uint64_t offset_ = 0;  // in the file, of the next spilled block
    const unsigned char* at_ = nullptr;
    const unsigned char* end_ = nullptr;
    std::vector<Cell> cells_;
    // A block read from the file, and the texts of cells that a later row
    // repeats, once the block that held them is read over.
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::vector<std::string> held_;
  };
  Reader read() const { return Reader(*this); }

 private:
  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0, capacity = 0;
  };
  // The cell of the row above, to find the cells that repeat it (a text
  // cell's text kept in UTF-8).
  struct Last {
    Cell cell;
    std::string utf8;
    bool any = false;
  };
  // Per column, for rows of values: the text value last converted to UTF-8,
  // so that a text that repeats the row above is not converted again.
  struct Converted {
    automation::Value text;
    std::string utf8;
  };
  static std::unique_ptr<Block> newBlock(std::size_t capacity);
  // Adds a row of cells; `valid`: their texts are valid UTF-8.
  void add(std::span<const Cell> row, bool valid);
  void keep(std::string_view encoded);
  void measure(std::size_t column, std::size_t width) noexcept;
  void chartRow(std::optional<double> day);
  void studyRow(std::optional<double> day);
  void pageRow(std::optional<double> day);
  RowCopy copyOfLast() const;
  // The same into `copy`, in the storage it has.
  void copyLast(RowCopy& copy) const;

  std::vector<std::u16string> fields_;
  KeptMemory memory_;
  std::vector<std::unique_ptr<Block>> blocks_;  // kept in memory, the first rows
  // Once the kept blocks reach memory_.rowBytes, the rows fill the tail,
  // which goes to the file whenever it is full; the file's blocks come
  // after the kept ones and before what the tail holds.
  std::unique_ptr<Block> tail_;
  std::unique_ptr<SpillFile> file_;
  std::vector<std::size_t> spilled_;  // the size of each block in the file
  std::size_t keptBytes_ = 0;
  std::vector<Last> last_;  // per column: the cell of the row above
  std::vector<Converted> converted_;
  std::vector<Cell> cells_;  // the row of values being added, as cells
  std::vector<std::size_t> widths_;
  ByteWriter scratch_;  // the row being encoded
  std::size_t count_ = 0;
  ChartFigures chart_;
  RowsStudy study_;
  std::vector<std::size_t> watched_;  // the columns that studyRow still looks at
  PageRows page_;
  PageRows::Period spare_;  // the storage of a period the page let go, for the next one
  std::int32_t today_ = kNoDay;
  int dateColumn_ = -1, atpColumn_ = -1, totalColumn_ = -1;
  int bomIdColumn_ = -1, bomNumberColumn_ = -1;
};

// How readRows reaches the cells: Any reads the host's own recordset from
// its cursor directly (and any other through the automation layer);
// Automation always goes through the automation layer.
enum class RowSource { Any, Automation };

// The rows of a recordset, read once to its end: Fields and each Field are
// fetched once, then every row is read through them (or, for the host's own
// recordset, straight from its cursor: the same values).
ReportRows readRows(const automation::Recordset& recordset,
                    std::optional<double> today = std::nullopt, RowSource source = RowSource::Any);

// ------------------------------------------------------------------ output

// Where the presentation goes: text collected in pieces and handed to
// `drain` whenever a good amount has gathered (and at flush). Without a
// drain the sink keeps everything (text()).
class Sink {
 public:
  using Drain = std::function<void(std::string_view)>;
  Sink() = default;
  explicit Sink(Drain drain) : drain_(std::move(drain)) {}

  void append(std::string_view s) {
    text_.append(s);
    if (drain_ && text_.size() >= kChunk) flush();
  }
  void append(std::size_t count, char c) { text_.append(count, c); }
  void flush();
  const std::string& text() const noexcept { return text_; }

 private:
  static constexpr std::size_t kChunk = 1 << 18;
  Drain drain_;
  std::string text_;
};

// How the viewer presents a report.
struct ViewOptions {
  bool wide = false;            // the tables keep the item's columns in every row
  bool colour = false;          // the terminal takes colour: values below zero in red
  std::optional<double> today;  // day number of today, for the chart's marker
};

// The item that a report without rows was asked for, as the host's
// database has it (UTF-8), and why the report has no rows.
struct RequestedItem {
  std::string number, name, model, shortNumber, unit;
  std::string bomId, bomNumber;  // a BOM asked for, of an item reported by BOM
  std::string reason;            // "No rows: the item has no ATP rows at all", ...
};
// Looks the item up through a VornData.Gateway: `item` and `bom` are the IDs
// as the command line gave them (decimal; anything else is not looked up),
// `cutOff` whether the report has a cut-off date. Nothing when the item is
// not found or the lookup fails.
std::optional<RequestedItem> lookUpRequestedItem(std::u16string_view item, std::u16string_view bom,
                                                 bool cutOff);

// What the viewer presents: the report's rows, and what the component told
// the viewer.
struct Report {
  std::u16string caption;
  std::u16string userId;
  std::u16string userName;
  std::u16string connection;
  ReportRows rows;
  ViewOptions options;
  std::optional<RequestedItem> requested;  // for a report without rows
};

// What the viewer knows of a report before it writes anything (from what
// the data pass learnt, RowsStudy): the item (from the first row), the BOM
// when the BOM form of the query ran, the summary, the columns that the
// tables show (all but the item's columns that hold one item, or all when
// wide), and which of those hold a value below zero. Texts are UTF-8.
struct ReportFacts {
  std::string number, name, model, shortNumber, unit;
  bool bomForm = false;  // a row names a BOM
  std::string bomId, bomNumber;
  std::string emptyReason;              // of a report without rows, when it is known
  const AtpSummary* summary = nullptr;  // the rows' own (not copied: it may hold many periods)
  Outlook outlook;                      // from the view's today
  std::vector<std::size_t> columns;     // indices into the rows' fields
  std::vector<bool> negative;           // per shown column
};
ReportFacts studyReport(const Report& report);

// The heading's two lines: "ATP report: 01.02.0042 Hex bolt" ("ATP report:
// no rows" without rows) and "Model M8x30 grade 8.8 zinc, unit Pcs, BOM
// BOM000057-01 (ID 1101)".
std::string reportTitle(const ReportFacts& facts, std::size_t rows);
std::string itemDetails(const ReportFacts& facts);

// What "Initial ATP" means, where the report shows it.
inline constexpr std::string_view kInitialAtpNote =
    "Initial ATP is the ATP before reservations; cumulative initial ATP is its running total.";

// Which columns a framed table shows, their headings and alignment, and
// which of them mark the days on which their balance is below zero: the
// word "short" after the value (in room kept for it), red with colour.
struct TableLayout {
  std::vector<std::size_t> columns;  // indices into the rows' fields
  std::vector<std::u16string> headings;
  std::vector<bool> right;
  std::vector<bool> marked;
  bool colour = false;
};

class ChartDrawings;

// A framed table with one heading per column, cells padded to the widest of
// each column (text from data as terminalText shows it).
void writeTable(const ReportRows& rows, const TableLayout& layout, Sink& out,
                ChartDrawings* charts = nullptr);

// A table of text cells, as writeTable writes it.
struct TextTable {
  std::vector<std::u16string> headings;
  std::vector<bool> right;
  std::vector<std::vector<std::u16string>> rows;
};
std::string renderTable(const TextTable& table);

// The report as text for the terminal (UTF-8, lines ending in "\n"): the
// heading (item, caption), user and connection, the summary, then the table
// of every row and what Initial ATP means.
void writeTerminal(const Report& report, Sink& out, ChartDrawings* charts = nullptr);
std::string renderTerminal(const Report& report);

// The SVG chart of ATP and cumulative ATP over the dates (UTF-8): at most one
// point per horizontal pixel, each keeping the lowest and the highest value
// of the rows that fall on it.
// The cumulative ATP is a step line (the balance changes on the listed dates
// only), with the zero line, a marker for `today` when it falls within the
// dates, date labels that never overlap and `unit` on the y axis.
// A dated report of more rows than the plot has room for bars is drawn by
// calendar periods (week, month, quarter, years), each bar the period's net
// ATP and the line the balance at its end (and, thinner, its lowest); a
// paragraph after the drawing says so. The short days are shaded.
std::string renderChart(const ReportRows& rows, std::string_view unit = {},
                        std::optional<double> today = std::nullopt);
// The page's two drawings from one pass over the rows: for a wide window
// (class "chart wide") and for a phone ("chart narrow"), whose text is as
// large as the table's.
std::string renderCharts(const ReportRows& rows, std::string_view unit = {},
                         std::optional<double> today = std::nullopt);

// The page's two drawings (renderCharts; only the wide one with `wideOnly`,
// renderChart), fed the rows by a pass that reads them for something else,
// so that a long report is read back once for the terminal table or an
// export and the chart together. Drawn without being fed every row once,
// they read the rows themselves.
class ChartDrawings {
 public:
  explicit ChartDrawings(const ReportRows& rows, bool wideOnly = false);
  ~ChartDrawings();
  ChartDrawings(const ChartDrawings&) = delete;
  ChartDrawings& operator=(const ChartDrawings&) = delete;
  void add(const ReportRows::Reader& row);
  std::string draw(std::string_view unit, std::optional<double> today);

 private:
  struct Plots;
  std::unique_ptr<Plots> plots_;
};

// The whole HTML page (UTF-8): the heading, the summary and the chart first,
// then the short periods and the table (every row of a short report; of a
// longer one the rows that matter, ReportRows::pageSelection), user and
// connection; it fits a narrow window (only the tables' boxes scroll
// sideways, and say so) and prints; everything inline, nothing fetched from
// elsewhere.
// `charts`: the report's drawings, when a pass before fed them its rows.
void writeHtml(const Report& report, Sink& out, ChartDrawings* charts = nullptr);
std::string renderHtml(const Report& report);

// The export forms, every row: CSV as RFC 4180 (a header row of the
// headings, CRLF line ends) of the columns the table shows; JSON with the
// item, the caption, the summary and the rows (the item's columns in "item").
// Each form feeds every row it reads to `charts` when given.
void writeCsv(const Report& report, Sink& out, ChartDrawings* charts = nullptr);
void writeJson(const Report& report, Sink& out, ChartDrawings* charts = nullptr);

}  // namespace ostrel::host
