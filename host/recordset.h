// The recordset that VornData.Gateway.Execute gives back: the rows of one
// query, read the way an ADO recordset is read (EOF, BOF, MoveNext, Fields,
// Fields.Count, Fields.Item(name or ordinal), Field.Name, Field.Value),
// served with the typed recordset interface of automation/recordset.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "automation/automation.h"
#include "host/sqlite.h"

namespace ostrel::host {

// ADO's error numbers and sources for what a reader can get wrong.
inline constexpr std::int32_t kAdoNoCurrentRecord = 3021;
inline constexpr std::int32_t kAdoItemNotFound = 3265;
inline constexpr char16_t kAdoRecordsetSource[] = u"ADODB.Recordset";
inline constexpr char16_t kAdoFieldSource[] = u"ADODB.Field";

// The cursor over a query's rows, shared by the recordset and its Fields and
// Field objects, so that a field read after MoveNext gives the new row's
// value, and everything stays readable when the gateway has gone.
class RecordCursor {
 public:
  explicit RecordCursor(std::unique_ptr<sqlite::Cursor> rows) noexcept : rows_(std::move(rows)) {}

  // BOF and EOF: both true for a recordset without rows; EOF after MoveNext
  // has passed the last row.
  bool bof() const noexcept { return rows_->empty(); }
  bool eof() const noexcept { return rows_->atEnd(); }
  // Raises 3021 when there is no current row.
  void moveNext();

  std::int32_t fieldCount() const noexcept {
    return static_cast<std::int32_t>(rows_->columns().size());
  }
  // The field that an ADO index names: a column name (ignoring ASCII letter
  // case) or a 0-based ordinal. Raises 3265 when there is none.
  std::size_t fieldIndex(const automation::Value& index) const;
  const std::u16string& fieldName(std::size_t field) const { return rows_->columns().at(field); }
  // The field's value in the current row; raises 3021 when there is none.
  automation::Value fieldValue(std::size_t field) const;
  // The current row and every one after it, their cells as fieldValue would
  // give them, without an automation value for each (sqlite::Cursor::readRest);
  // EOF afterwards.
  void readRest(sqlite::RowTaker& taker) { rows_->readRest(taker); }

 private:
  std::unique_ptr<sqlite::Cursor> rows_;
};

// A new recordset over the rows of a query (a cursor with columns).
automation::Object makeRecordset(std::unique_ptr<sqlite::Cursor> rows);

// The cursor behind a recordset that makeRecordset made, while that
// recordset lives, so that a reader in this host can read its cells without
// going through the automation layer; null for any other recordset (one of
// another host, or one reached through a proxy).
std::shared_ptr<RecordCursor> ownCursor(const automation::Recordset& recordset) noexcept;

}  // namespace ostrel::host
