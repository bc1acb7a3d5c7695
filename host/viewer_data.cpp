// The viewer's data pass: the rows of the runner's recordset read once, kept
// in a compact form, with the column widths and the chart's figures worked
// out on the way.
//
// Each cell is a tag byte and its payload: a cell equal to the one above it
// is the tag alone; integers and whole dates are zigzag varints; other
// numbers their eight bytes; texts a varint length and their UTF-8 bytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "automation/civil_date.h"
#include "automation/recordset.h"
#include "automation/text.h"
#include "host/display.h"
#include "host/recordset.h"
#include "host/spill.h"
#include "host/viewer.h"

namespace ostrel::host {

using automation::Value;
using automation::VarType;

namespace {

enum Tag : unsigned char {
  kSame,
  kEmpty,
  kNull,
  kI2,
  kI4,
  kWholeR8,
  kR8,
  kWholeDate,
  kDate,
  kText,
};

// Blocks grow from a few KiB (a short report needs no more) to 64 KiB; a
// small memory for rows (KeptMemory) makes them smaller, down to 256 bytes.
constexpr std::size_t kSmallestBlock = 1 << 8, kFirstBlock = 1 << 12, kLargestBlock = 1 << 16;

char* putVarint(char* at, std::uint64_t v) noexcept {
  while (v >= 0x80) {
    *at++ = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  *at++ = static_cast<char>(v);
  return at;
}

// Whether two texts have the same bytes: a short one (most of a report's
// are) compared in two overlapping words, without a call.
inline bool sameBytes(std::string_view a, std::string_view b) noexcept {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size >= 8 && size <= 16) {
    std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + size - 8, 8);
    std::memcpy(&b1, b.data() + size - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  return size == 0 || std::memcmp(a.data(), b.data(), size) == 0;
}

// The most a cell that is no text takes: its tag and eight bytes (a varint
// of 64 bits takes ten).
constexpr std::size_t kCellRoom = 11;

std::uint64_t getVarint(const unsigned char*& at) noexcept {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return v;
  }
}

std::uint64_t zigzag(std::int64_t v) noexcept {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t unzigzag(std::uint64_t v) noexcept {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// A number that a varint keeps exactly (not -0).
bool isWhole(double v) noexcept {
  return std::fabs(v) < 9.0e15 && static_cast<double>(static_cast<std::int64_t>(v)) == v &&
         !(v == 0 && std::signbit(v));
}

// The width of a cell that is no text: its text's length, worked out
// without writing it for whole numbers and dates of the years 1000 to 9999.
std::size_t widthOf(const Cell& cell, CellBuffer& buffer) {
  static constexpr double kFirstDay = automation::dayNumber(1000, 1, 1);
  static constexpr double kLastDay = automation::dayNumber(9999, 12, 31);
  const double v = cell.number;
  if (cell.kind == Cell::Kind::Date && v >= kFirstDay && v <= kLastDay && v == std::trunc(v)) {
    return 10;
  }
  if (cell.kind != Cell::Kind::Date && (v == 0 || shownAsInteger(v))) {
    const auto whole = static_cast<std::int64_t>(v);
    std::size_t width = whole < 0 ? 2 : 1;
    for (std::uint64_t rest = whole < 0 ? 0 - static_cast<std::uint64_t>(whole)
                                        : static_cast<std::uint64_t>(whole);
         rest >= 10; rest /= 10) {
      ++width;
    }
    return width;
  }
  return cellText(cell, buffer).size();
}

// What a cell that does not repeat the row above tells of its column: an
// item column's text in the first row and whether it ever changes, whether a
// numeric column holds a value below zero.
void studyCell(RowsStudy::Column& k, const Cell& cell, bool first, CellBuffer& buffer) {
  if (k.item && !k.varies) {
    const std::string_view text = cellText(cell, buffer);
    if (first) {
      k.firstText = std::string(text);
    } else {
      k.varies = text != k.firstText;
    }
  }
  if (k.numeric && !k.negative) {
    const std::optional<double> v = numberOf(cell);
    k.negative = v && *v < 0;
  }
}

}  // namespace

void ByteWriter::grow(std::size_t bytes) {
  const std::size_t capacity = std::max(2 * capacity_, used_ + bytes);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (used_ != 0) std::memcpy(data.get(), data_.get(), used_);
  data_ = std::move(data);
  capacity_ = capacity;
}

RowCopy::RowCopy(std::size_t index, std::span<const Cell> cells) {
  assign(index, cells.size(), [cells](std::size_t c) { return cells[c]; });
}

Cell RowCopy::operator[](std::size_t column) const {
  Cell cell = cells_[column];
  if (cell.kind == Cell::Kind::Text) {
    const std::size_t end = column + 1 < offsets_.size() ? offsets_[column + 1] : text_.size();
    cell.text = std::string_view(text_).substr(offsets_[column], end - offsets_[column]);
  }
  return cell;
}

ReportRows::ReportRows(std::vector<std::u16string> fields, std::optional<double> today,
                       KeptMemory memory)
    : fields_(std::move(fields)),
      memory_(memory),
      last_(fields_.size()),
      widths_(fields_.size(), 0),
      today_(wholeDay(today)) {
  dateColumn_ = columnNamed(u"FDate");
  atpColumn_ = columnNamed(u"FATPQty");
  totalColumn_ = columnNamed(u"FTotalATPQty");
  bomIdColumn_ = columnNamed(u"FBomInterID");
  bomNumberColumn_ = columnNamed(u"FBomNumber");
  study_.summary = SummaryBuilder(memory.periods);
  // What each column is comes from its name, once, not for every row.
  study_.columns.resize(fields_.size());
  for (std::size_t c = 0; c < fields_.size(); ++c) {
    study_.columns[c].item = isItemColumn(fields_[c]);
    study_.columns[c].numeric = isNumericColumn(fields_[c]);
    if (study_.columns[c].item || study_.columns[c].numeric) watched_.push_back(c);
  }
}

int ReportRows::columnNamed(std::u16string_view name) const noexcept {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (automation::sameName(fields_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

ReportRows::ReportRows() = default;
ReportRows::ReportRows(ReportRows&&) noexcept = default;
ReportRows& ReportRows::operator=(ReportRows&&) noexcept = default;
ReportRows::~ReportRows() = default;

void ReportRows::measure(std::size_t column, std::size_t width) noexcept {
  widths_[column] = std::max(widths_[column], width);
}

std::unique_ptr<ReportRows::Block> ReportRows::newBlock(std::size_t capacity) {
  auto block = std::make_unique<Block>();
  block->capacity = capacity;
  block->bytes = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  return block;
}

void ReportRows::keep(std::string_view encoded) {
  const auto fits = [&encoded](const Block& b) { return b.capacity - b.size >= encoded.size(); };
  if (!tail_ && (blocks_.empty() || !fits(*blocks_.back()))) {
    const std::size_t next = blocks_.empty()
                                 ? std::clamp(memory_.rowBytes, kSmallestBlock, kFirstBlock)
                                 : std::min(kLargestBlock, 2 * blocks_.back()->capacity);
    if (blocks_.empty() || keptBytes_ + next <= memory_.rowBytes) {
      blocks_.push_back(newBlock(std::max(next, encoded.size())));
      keptBytes_ += blocks_.back()->capacity;
    } else {
      // The memory for rows is used up: the rest goes through the tail (a
      // sixteenth of that memory, within the sizes of blocks).
      const std::size_t tail = std::clamp(memory_.rowBytes / 16, kSmallestBlock, kLargestBlock);
      tail_ = newBlock(std::max(tail, encoded.size()));
    }
  }
  if (tail_ && !fits(*tail_)) {
    if (!file_) file_ = std::make_unique<SpillFile>();
    file_->append(tail_->bytes.get(), tail_->size);
    spilled_.push_back(tail_->size);
    tail_->size = 0;
    if (!fits(*tail_)) tail_ = newBlock(encoded.size());
  }
  Block& block = tail_ ? *tail_ : *blocks_.back();
  std::memcpy(block.bytes.get() + block.size, encoded.data(), encoded.size());
  block.size += encoded.size();
}

void ReportRows::append(std::span<const Value> row) {
  cells_.resize(fields_.size());
  converted_.resize(fields_.size());
  for (std::size_t c = 0; c < fields_.size(); ++c) {
    static const Value kMissing;
    const Value& v = c < row.size() ? row[c] : kMissing;
    Cell& cell = cells_[c];
    const VarType type = v.type();
    switch (type) {
      case VarType::Empty:
        cell = {};
        break;
      case VarType::Null:
        cell = {Cell::Kind::Null, 0, {}};
        break;
      case VarType::I2:
        cell = {Cell::Kind::I2, static_cast<double>(v.asI2()), {}};
        break;
      case VarType::I4:
        cell = {Cell::Kind::I4, static_cast<double>(v.asI4()), {}};
        break;
      case VarType::R8:
        cell = {Cell::Kind::R8, v.asR8(), {}};
        break;
      case VarType::Date:
        cell = {Cell::Kind::Date, v.asDate(), {}};
        break;
      default: {
        // A value of another type is kept as its text.
        Converted& converted = converted_[c];
        if (type != VarType::Text) {
          converted.text = Value();
          converted.utf8 = automation::toUtf8(cellText(v));
        } else {
          // The same characters (a copy of the value above shares them) or
          // equal ones.
          const std::u16string_view text = v.textView();
          const auto same = [&text](std::u16string_view before) {
            return (before.data() == text.data() && before.size() == text.size()) || before == text;
          };
          if (converted.text.type() != VarType::Text || !same(converted.text.textView())) {
            converted.utf8 = automation::toUtf8(text);
            converted.text = v;
          }
        }
        cell = {Cell::Kind::Text, 0, converted.utf8};
      }
    }
  }
  add(cells_, true);
}

void ReportRows::append(std::span<const Cell> row) { add(row, false); }

void ReportRows::add(std::span<const Cell> row, bool valid) {
  const std::optional<double> day =
      dateColumn_ >= 0 && static_cast<std::size_t>(dateColumn_) < row.size()
          ? dayOf(row[static_cast<std::size_t>(dateColumn_)])
          : std::nullopt;
  // The row above holds today's balance when this one is the first after
  // today: it is kept for the page before this row takes its place.
  if (today_ != kNoDay && !page_.passedToday && count_ > kPageAllRows) {
    const std::int32_t whole = wholeDay(day);
    if (whole != kNoDay && whole > today_) page_.today = copyOfLast();
  }
  // The row is encoded through one pointer, in room claimed for every cell
  // that is no text (and again before each text).
  const std::size_t n = fields_.size();
  ByteWriter& out = scratch_;
  out.clear();
  char* at = out.claim(n * kCellRoom);
  CellBuffer buffer;
  for (std::size_t c = 0; c < n; ++c) {
    static const Cell kMissing;
    const Cell& in = c < row.size() ? row[c] : kMissing;
    Last& last = last_[c];
    if (in.kind == Cell::Kind::Text) {
      const bool afterText = last.any && last.cell.kind == Cell::Kind::Text;
      const std::string_view text = in.text;
      bool same = afterText && sameBytes(last.utf8, text);
      if (!same && !valid && !automation::isAscii(text)) {
        // Read as the automation layer reads it (invalid bytes as U+FFFD).
        std::string read = automation::toUtf8(automation::fromUtf8(text));
        same = afterText && sameBytes(last.utf8, read);
        if (!same) last.utf8 = std::move(read);
      } else if (!same) {
        last.utf8.assign(text);
      }
      if (same) {
        *at++ = static_cast<char>(kSame);
        last.cell.repeated = true;
        continue;
      }
      const std::string& utf8 = last.utf8;
      out.commit(at);
      at = out.claim(utf8.size() + (n - c) * kCellRoom);
      *at++ = static_cast<char>(kText);
      at = putVarint(at, utf8.size());
      if (!utf8.empty()) std::memcpy(at, utf8.data(), utf8.size());
      at += utf8.size();
      measure(c, terminalWidth(utf8));  // as terminalText shows it
      last.cell = {Cell::Kind::Text, 0, utf8};
    } else {
      // Same kind and the same bits (so -0 is not 0 and NaN is not NaN's).
      if (last.any && last.cell.kind == in.kind &&
          std::memcmp(&last.cell.number, &in.number, sizeof in.number) == 0) {
        *at++ = static_cast<char>(kSame);
        last.cell.repeated = true;
        continue;
      }
      switch (in.kind) {
        case Cell::Kind::Empty:
          *at++ = static_cast<char>(kEmpty);
          break;
        case Cell::Kind::Null:
          *at++ = static_cast<char>(kNull);
          break;
        case Cell::Kind::I2:
        case Cell::Kind::I4:
          *at++ = static_cast<char>(in.kind == Cell::Kind::I2 ? kI2 : kI4);
          at = putVarint(at, zigzag(static_cast<std::int64_t>(in.number)));
          break;
        default: {
          const bool date = in.kind == Cell::Kind::Date;
          if (isWhole(in.number)) {
            *at++ = static_cast<char>(date ? kWholeDate : kWholeR8);
            at = putVarint(at, zigzag(static_cast<std::int64_t>(in.number)));
          } else {
            *at++ = static_cast<char>(date ? kDate : kR8);
            std::memcpy(at, &in.number, sizeof in.number);
            at += sizeof in.number;
          }
        }
      }
      last.cell = {in.kind, in.number, {}};
      measure(c, widthOf(last.cell, buffer));
    }
    last.any = true;
  }
  out.commit(at);
  keep(out.view());
  ++count_;
  chartRow(day);
  studyRow(day);
  pageRow(day);
}

RowCopy ReportRows::copyOfLast() const {
  RowCopy copy;
  copyLast(copy);
  return copy;
}

void ReportRows::copyLast(RowCopy& copy) const {
  copy.assign(count_ - 1, last_.size(), [this](std::size_t c) { return last_[c].cell; });
}

// The page's choice of rows, from the row just added (see PageRows).
void ReportRows::pageRow(std::optional<double> dayNumber) {
  PageRows& page = page_;
  if (count_ <= kPageAllRows) page.first.push_back(copyOfLast());
  const std::int32_t day = wholeDay(dayNumber);
  const bool afterToday = today_ != kNoDay && day != kNoDay && day > today_;
  if (afterToday && !page.passedToday) {
    page.passedToday = true;
    // A short report's rows are all kept; the row above is among them.
    if (count_ > 1 && count_ <= kPageAllRows + 1) page.today = page.first[count_ - 2];
  }
  if (afterToday && page.coming.size() < PageRows::kComingRows) {
    page.coming.push_back(copyOfLast());
  }
  if (totalColumn_ < 0) return;
  const std::optional<double> total = numberOf(last_[static_cast<std::size_t>(totalColumn_)].cell);
  if (!total) return;
  const bool isShort = *total < 0;
  if (isShort && !page.inShort) {
    // Kept only when it may be shown: while there is room ahead, or as one of
    // the latest over before today.
    const bool beforeToday = today_ != kNoDay && day != kNoDay && day <= today_;
    if (page.ahead.size() < PageRows::kAheadPeriods || beforeToday) {
      if (!page.current) page.current = std::move(spare_);
      copyLast(page.current->start);
      if (page.current->end) spare_.end = std::move(page.current->end);
      page.current->end.reset();
    }
  } else if (!isShort && page.inShort && page.current) {
    PageRows::Period period = std::move(*page.current);
    page.current.reset();
    if (!period.end) period.end = std::move(spare_.end);
    if (!period.end) period.end.emplace();
    copyLast(*period.end);
    // Over before today: the recovering row is of today or before.
    if (today_ != kNoDay && day != kNoDay && day <= today_) {
      page.past.push_back(std::move(period));
      if (page.past.size() > PageRows::kPastPeriods) {
        spare_ = std::move(page.past.front());
        page.past.erase(page.past.begin());
      }
    } else if (page.ahead.size() < PageRows::kAheadPeriods) {
      page.ahead.push_back(std::move(period));
    }
  }
  page.inShort = isShort;
}

PageSelection ReportRows::pageSelection() const {
  PageSelection out;
  if (count_ <= kPageAllRows) {
    out.rows = page_.first;
    return out;
  }
  out.all = false;
  std::vector<const RowCopy*> chosen;
  std::optional<RowCopy> last;
  if (page_.today) {
    chosen.push_back(&*page_.today);
  } else if (today_ != kNoDay && !page_.passedToday) {
    // No row after today: the last row's balance holds today.
    last = copyOfLast();
    chosen.push_back(&*last);
  }
  for (const RowCopy& r : page_.coming) chosen.push_back(&r);
  const auto add = [&chosen](const PageRows::Period& p) {
    chosen.push_back(&p.start);
    if (p.end) chosen.push_back(&*p.end);
  };
  for (const PageRows::Period& p : page_.past) add(p);
  for (const PageRows::Period& p : page_.ahead) add(p);
  if (page_.current) add(*page_.current);
  // Without today and without a period, the first rows lead.
  if (chosen.empty()) {
    for (const RowCopy& r : page_.first) chosen.push_back(&r);
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const RowCopy* a, const RowCopy* b) { return a->index() < b->index(); });
  for (const RowCopy* r : chosen) {
    if (out.rows.empty() || out.rows.back().index() != r->index()) out.rows.push_back(*r);
  }
  return out;
}

// The study of the rows, from the row just added (the cells in last_, each
// marked when it repeats the row above: such a cell changes nothing here).
void ReportRows::studyRow(std::optional<double> day) {
  CellBuffer buffer;
  // Only the columns that may still change what is known of them.
  std::size_t watched = 0;
  for (const std::size_t c : watched_) {
    RowsStudy::Column& k = study_.columns[c];
    const Cell& cell = last_[c].cell;
    if (!cell.repeated) studyCell(k, cell, count_ == 1, buffer);
    if ((k.item && !k.varies) || (k.numeric && !k.negative)) watched_[watched++] = c;
  }
  watched_.resize(watched);
  const auto at = [this](int column) -> const Cell& {
    return last_[static_cast<std::size_t>(column)].cell;
  };
  // The plain form selects 0 and '' as its BOM; the BOM form the row's.
  if (!study_.bomForm && bomIdColumn_ >= 0 &&
      !(at(bomIdColumn_).repeated && (bomNumberColumn_ < 0 || at(bomNumberColumn_).repeated))) {
    const std::optional<double> id = numberOf(at(bomIdColumn_));
    const std::string number =
        bomNumberColumn_ >= 0 ? std::string(cellText(at(bomNumberColumn_), buffer)) : std::string();
    if ((id && *id != 0) || !number.empty()) {
      study_.bomForm = true;
      study_.bomId = std::string(cellText(at(bomIdColumn_), buffer));
      study_.bomNumber = number;
    }
  }
  if (totalColumn_ >= 0) {
    study_.summary.add(day, numberOf(at(totalColumn_)), [&]() -> std::string_view {
      return dateColumn_ >= 0 ? cellText(at(dateColumn_), buffer) : std::string_view();
    });
  }
}

// The chart's figures from the row just added (the cells in last_).
void ReportRows::chartRow(std::optional<double> day) {
  const auto at = [this](int column) -> const Cell* {
    return column >= 0 ? &last_[static_cast<std::size_t>(column)].cell : nullptr;
  };
  const Cell *atpCell = at(atpColumn_), *totalCell = at(totalColumn_);
  const std::optional<double> atp = atpCell ? numberOf(*atpCell) : std::nullopt;
  const std::optional<double> total = totalCell ? numberOf(*totalCell) : std::nullopt;
  if (!atp && !total) return;
  ChartFigures& f = chart_;
  if (!day) {
    f.allDated = false;
  } else if (f.dated++ == 0) {
    f.firstDay = f.lastDay = *day;
  } else {
    f.firstDay = std::min(f.firstDay, *day);
    f.lastDay = std::max(f.lastDay, *day);
  }
  // Read once into plain values: GCC's -Os build otherwise warns that the
  // optionals may be read uninitialised inside std::min/std::max.
  const double atpValue = atp.value_or(0);
  const double totalValue = total.value_or(0);
  f.low = std::min({f.low, atpValue, totalValue});
  f.high = std::max({f.high, atpValue, totalValue});
  ++f.points;
}

ReportRows::Reader::Reader(const ReportRows& rows)
    : rows_(&rows), cells_(rows.fields_.size()), held_(rows.fields_.size()) {
  load();
}

bool ReportRows::Reader::load() {
  const ReportRows& rows = *rows_;
  const std::size_t kept = rows.blocks_.size(), spilled = rows.spilled_.size();
  if (block_ < kept) {
    at_ = rows.blocks_[block_]->bytes.get();
    end_ = at_ + rows.blocks_[block_]->size;
  } else if (block_ < kept + spilled) {
    // The buffer is read over: a text that a later row may repeat is kept
    // apart first.
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      Cell& cell = cells_[c];
      if (cell.kind != Cell::Kind::Text || cell.text.data() == held_[c].data()) continue;
      held_[c].assign(cell.text);
      cell.text = held_[c];
    }
    const std::size_t size = rows.spilled_[block_ - kept];
    if (size > bufferSize_) {
      buffer_ = std::make_unique_for_overwrite<unsigned char[]>(size);
      bufferSize_ = size;
    }
    rows.file_->read(offset_, buffer_.get(), size);
    offset_ += size;
    at_ = buffer_.get();
    end_ = at_ + size;
  } else if (block_ == kept + spilled && rows.tail_) {
    at_ = rows.tail_->bytes.get();
    end_ = at_ + rows.tail_->size;
  } else {
    at_ = end_ = nullptr;
    return false;
  }
  return true;
}

bool ReportRows::Reader::next() {
  while (at_ == end_) {
    ++block_;
    if (!load()) return false;
  }
  // Read through a local pointer: the cells' stores cannot move the member.
  const unsigned char* at = at_;
  for (Cell& cell : cells_) {
    const auto tag = static_cast<Tag>(*at++);
    switch (tag) {
      case kSame:
        cell.repeated = true;
        break;
      case kEmpty:
        cell = {Cell::Kind::Empty, 0, {}};
        break;
      case kNull:
        cell = {Cell::Kind::Null, 0, {}};
        break;
      case kI2:
      case kI4:
      case kWholeR8:
      case kWholeDate: {
        const Cell::Kind kind = tag == kI2        ? Cell::Kind::I2
                                : tag == kI4      ? Cell::Kind::I4
                                : tag == kWholeR8 ? Cell::Kind::R8
                                                  : Cell::Kind::Date;
        cell = {kind, static_cast<double>(unzigzag(getVarint(at))), {}};
        break;
      }
      case kR8:
      case kDate: {
        double v = 0;
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        cell = {tag == kR8 ? Cell::Kind::R8 : Cell::Kind::Date, v, {}};
        break;
      }
      case kText: {
        const auto size = static_cast<std::size_t>(getVarint(at));
        cell = {Cell::Kind::Text, 0, {reinterpret_cast<const char*>(at), size}};
        cell.plain =
            std::all_of(at, at + size, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
        at += size;
        break;
      }
    }
  }
  at_ = at;
  return true;
}

namespace {

// The rows of the host's own recordset, read from its cursor: the same
// cells, in the same order, as its Fields give, without an automation value
// for each.
static_assert(static_cast<int>(Cell::Kind::Null) == static_cast<int>(VarType::Null) &&
              static_cast<int>(Cell::Kind::I2) == static_cast<int>(VarType::I2) &&
              static_cast<int>(Cell::Kind::I4) == static_cast<int>(VarType::I4) &&
              static_cast<int>(Cell::Kind::R8) == static_cast<int>(VarType::R8) &&
              static_cast<int>(Cell::Kind::Date) == static_cast<int>(VarType::Date) &&
              static_cast<int>(Cell::Kind::Text) == static_cast<int>(VarType::Text));

class OwnRows final : public sqlite::RowTaker {
 public:
  OwnRows(ReportRows& rows, std::size_t count) : rows_(rows), cells_(count) {}
  void take(std::span<const sqlite::CellRead> row) override {
    for (std::size_t c = 0; c < cells_.size() && c < row.size(); ++c) {
      const sqlite::CellRead& read = row[c];
      Cell& cell = cells_[c];
      cell.number = read.number;
      cell.text = read.text;
      // The kinds of cells are the automation types up to Text, in their order.
      cell.kind =
          read.type <= VarType::Text ? static_cast<Cell::Kind>(read.type) : Cell::Kind::Empty;
    }
    rows_.append(std::span<const Cell>(cells_));
  }

 private:
  ReportRows& rows_;
  std::vector<Cell> cells_;
};

ReportRows readOwnRows(RecordCursor& cursor, std::optional<double> today) {
  const auto count = static_cast<std::size_t>(cursor.fieldCount());
  std::vector<std::u16string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.push_back(cursor.fieldName(i));
  ReportRows rows(std::move(names), today);
  OwnRows taker(rows, count);
  cursor.readRest(taker);
  return rows;
}

}  // namespace

ReportRows readRows(const automation::Recordset& recordset, std::optional<double> today,
                    RowSource source) {
  if (!recordset) return ReportRows();
  if (source == RowSource::Any) {
    if (const auto cursor = ownCursor(recordset)) return readOwnRows(*cursor, today);
  }
  const automation::Fields fields = recordset.fields();
  const std::int32_t count = fields.count();
  std::vector<automation::Field> columns;
  std::vector<std::u16string> names;
  for (std::int32_t i = 0; i < count; ++i) {
    columns.push_back(fields.item(i));
    names.push_back(columns.back().name());
  }
  ReportRows rows(std::move(names), today);
  std::vector<Value> row(columns.size());
  while (!recordset.eof()) {
    for (std::size_t i = 0; i < columns.size(); ++i) row[i] = columns[i].value();
    rows.append(row);
    recordset.moveNext();
  }
  return rows;
}

}  // namespace ostrel::host
