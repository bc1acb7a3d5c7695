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

#include "automation/recordset.h"
#include "automation/text.h"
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

constexpr std::size_t kBlockSize = 1 << 16;

void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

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
  return std::fabs(v) < 9.0e15 && v == std::trunc(v) && !(v == 0 && std::signbit(v));
}

void putDouble(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// A terminal column for each line break: the table shows it as a blank.
std::size_t tableWidth(std::string_view utf8) {
  return displayWidth(utf8) +
         static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(),
                                                [](char c) { return c == '\r' || c == '\n'; }));
}

int columnNamed(const std::vector<std::u16string>& fields, std::u16string_view name) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (automation::sameName(fields[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ReportRows::ReportRows(std::vector<std::u16string> fields)
    : fields_(std::move(fields)), last_(fields_.size()), widths_(fields_.size(), 0) {
  dateColumn_ = columnNamed(fields_, u"FDate");
  atpColumn_ = columnNamed(fields_, u"FATPQty");
  totalColumn_ = columnNamed(fields_, u"FTotalATPQty");
}

ReportRows::ReportRows(ReportRows&&) noexcept = default;
ReportRows& ReportRows::operator=(ReportRows&&) noexcept = default;
ReportRows::~ReportRows() = default;

void ReportRows::measure(std::size_t column, std::size_t width) noexcept {
  widths_[column] = std::max(widths_[column], width);
}

void ReportRows::keep(const std::string& encoded) {
  if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->size < encoded.size()) {
    auto block = std::make_unique<Block>();
    block->capacity = std::max(kBlockSize, encoded.size());
    block->bytes = std::make_unique_for_overwrite<unsigned char[]>(block->capacity);
    blocks_.push_back(std::move(block));
  }
  Block& block = *blocks_.back();
  std::memcpy(block.bytes.get() + block.size, encoded.data(), encoded.size());
  block.size += encoded.size();
}

void ReportRows::append(std::span<const Value> row) {
  scratch_.clear();
  CellBuffer buffer;
  for (std::size_t c = 0; c < fields_.size(); ++c) {
    static const Value kMissing;
    const Value& v = c < row.size() ? row[c] : kMissing;
    Last& last = last_[c];
    VarType type = v.type();
    double number = 0;
    switch (type) {
      case VarType::I2:
        number = v.asI2();
        break;
      case VarType::I4:
        number = v.asI4();
        break;
      case VarType::R8:
        number = v.asR8();
        break;
      case VarType::Date:
        number = v.asDate();
        break;
      case VarType::Empty:
      case VarType::Null:
        break;
      default:
        type = VarType::Text;
    }
    if (type == VarType::Text) {
      std::u16string text = v.type() == VarType::Text ? v.asText() : cellText(v);
      if (last.any && last.type == VarType::Text && last.text == text) {
        scratch_.push_back(static_cast<char>(kSame));
        continue;
      }
      const std::string utf8 = automation::toUtf8(text);
      scratch_.push_back(static_cast<char>(kText));
      putVarint(scratch_, utf8.size());
      scratch_ += utf8;
      measure(c, tableWidth(utf8));
      last.text = std::move(text);
    } else {
      // Same type and the same bits (so -0 is not 0 and NaN is not NaN's).
      if (last.any && last.type == type && std::memcmp(&last.number, &number, sizeof number) == 0) {
        scratch_.push_back(static_cast<char>(kSame));
        continue;
      }
      Cell cell;
      switch (type) {
        case VarType::Empty:
          scratch_.push_back(static_cast<char>(kEmpty));
          break;
        case VarType::Null:
          scratch_.push_back(static_cast<char>(kNull));
          break;
        case VarType::I2:
        case VarType::I4:
          scratch_.push_back(static_cast<char>(type == VarType::I2 ? kI2 : kI4));
          putVarint(scratch_, zigzag(static_cast<std::int64_t>(number)));
          cell = {type == VarType::I2 ? Cell::Kind::I2 : Cell::Kind::I4, number, {}};
          break;
        default: {
          const bool date = type == VarType::Date;
          if (isWhole(number)) {
            scratch_.push_back(static_cast<char>(date ? kWholeDate : kWholeR8));
            putVarint(scratch_, zigzag(static_cast<std::int64_t>(number)));
          } else {
            scratch_.push_back(static_cast<char>(date ? kDate : kR8));
            putDouble(scratch_, number);
          }
          cell = {date ? Cell::Kind::Date : Cell::Kind::R8, number, {}};
        }
      }
      measure(c, cellText(cell, buffer).size());
      last.number = number;
      last.text.clear();
    }
    last.type = type;
    last.any = true;
  }
  keep(scratch_);
  ++count_;
  chartRow(row);
}

void ReportRows::chartRow(std::span<const Value> row) {
  const auto cellOf = [&row](int column) -> std::optional<double> {
    if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return std::nullopt;
    const Value& v = row[static_cast<std::size_t>(column)];
    switch (v.type()) {
      case VarType::I2:
        return v.asI2();
      case VarType::I4:
        return v.asI4();
      case VarType::R8:
        return std::isfinite(v.asR8()) ? std::optional<double>(v.asR8()) : std::nullopt;
      case VarType::Text: {
        const std::string text = automation::toUtf8(v.asText());
        return numberOf(Cell{Cell::Kind::Text, 0, text});
      }
      default:
        return std::nullopt;
    }
  };
  const std::optional<double> atp = cellOf(atpColumn_), total = cellOf(totalColumn_);
  if (!atp && !total) return;
  const std::optional<double> day =
      dateColumn_ >= 0 && static_cast<std::size_t>(dateColumn_) < row.size()
          ? dayOf(row[static_cast<std::size_t>(dateColumn_)])
          : std::nullopt;
  ChartFigures& f = chart_;
  if (!day) {
    f.allDated = false;
  } else if (f.dated++ == 0) {
    f.firstDay = f.lastDay = *day;
  } else {
    f.firstDay = std::min(f.firstDay, *day);
    f.lastDay = std::max(f.lastDay, *day);
  }
  f.low = std::min({f.low, atp.value_or(0), total.value_or(0)});
  f.high = std::max({f.high, atp.value_or(0), total.value_or(0)});
  ++f.points;
}

ReportRows::Reader::Reader(const ReportRows& rows) : rows_(&rows), cells_(rows.fields_.size()) {
  if (!rows.blocks_.empty()) {
    at_ = rows.blocks_[0]->bytes.get();
    end_ = at_ + rows.blocks_[0]->size;
  }
}

bool ReportRows::Reader::next() {
  if (at_ == end_) {
    if (block_ + 1 >= rows_->blocks_.size()) return false;
    const Block& block = *rows_->blocks_[++block_];
    at_ = block.bytes.get();
    end_ = at_ + block.size;
  }
  for (Cell& cell : cells_) {
    const auto tag = static_cast<Tag>(*at_++);
    switch (tag) {
      case kSame:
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
        cell = {kind, static_cast<double>(unzigzag(getVarint(at_))), {}};
        break;
      }
      case kR8:
      case kDate: {
        double v = 0;
        std::memcpy(&v, at_, sizeof v);
        at_ += sizeof v;
        cell = {tag == kR8 ? Cell::Kind::R8 : Cell::Kind::Date, v, {}};
        break;
      }
      case kText: {
        const auto size = static_cast<std::size_t>(getVarint(at_));
        cell = {Cell::Kind::Text, 0, {reinterpret_cast<const char*>(at_), size}};
        cell.plain =
            std::all_of(at_, at_ + size, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
        at_ += size;
        break;
      }
    }
  }
  return true;
}

ReportRows readRows(const automation::Recordset& recordset) {
  if (!recordset) return ReportRows();
  const automation::Fields fields = recordset.fields();
  const std::int32_t count = fields.count();
  std::vector<automation::Field> columns;
  std::vector<std::u16string> names;
  for (std::int32_t i = 0; i < count; ++i) {
    columns.push_back(fields.item(i));
    names.push_back(columns.back().name());
  }
  ReportRows rows(std::move(names));
  std::vector<Value> row(columns.size());
  while (!recordset.eof()) {
    for (std::size_t i = 0; i < columns.size(); ++i) row[i] = columns[i].value();
    rows.append(row);
    recordset.moveNext();
  }
  return rows;
}

}  // namespace ostrel::host
