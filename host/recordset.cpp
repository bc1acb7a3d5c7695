/*
 * Wraps the rows of one query in automation objects that answer like an ADO recordset. The
 * recordset, its field list and each field hold the same shared cursor, so a move through the
 * recordset shows in fields handed out earlier. makeRecordset serves the object and then enters
 * its cursor in a process-wide table under the object's handle. ownCursor looks there to give a
 * reader in this host the cursor itself, and the recordset's destructor takes the entry out again.
 */
#include "host/recordset.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "host/support.h"

namespace ostrel::host {

namespace {

// Two texts only: a number other than kAdoNoCurrentRecord gets the "Item cannot be found"
// description.
[[noreturn]] void raiseAdo(std::int32_t number, const char16_t* source) {
  automation::ErrorState state;
  state.number = number;
  state.source = source;
  state.description =
      number == kAdoNoCurrentRecord
          ? u"Either BOF or EOF is True, or the current record has been deleted. Requested "
            u"operation requires a current record."
          : u"Item cannot be found in the collection corresponding to the requested name or "
            u"ordinal.";
  automation::raise(std::move(state));
}

using automation::Object;
using automation::Value;

// The host's own recordsets by the handle of their typed interface (what
// automation::Recordset holds), each entry there from the recordset's making
// to its end.
struct OwnRecordsets {
  // Held for every insert, lookup and erase in the map; it doesn't guard the cursors themselves.
  std::mutex mutex;
  std::unordered_map<const void*, std::shared_ptr<RecordCursor>> cursors;
};
OwnRecordsets& ownRecordsets() {
  static OwnRecordsets own;
  return own;
}

class FieldImpl final : public automation::FieldServer, Counted {
 public:
  FieldImpl(std::shared_ptr<RecordCursor> cursor, std::size_t index) noexcept
      : cursor_(std::move(cursor)), index_(index) {}
  std::u16string name() override { return cursor_->fieldName(index_); }
  Value value() override { return cursor_->fieldValue(index_); }

 private:
  std::shared_ptr<RecordCursor> cursor_;
  // Fixed when the field is made, while the row is not: value() reads whichever row the cursor is
  // on at the time of the call.
  std::size_t index_;
};

class FieldsImpl final : public automation::FieldsServer, Counted {
 public:
  explicit FieldsImpl(std::shared_ptr<RecordCursor> cursor) noexcept : cursor_(std::move(cursor)) {}
  std::int32_t count() override { return cursor_->fieldCount(); }
  // The index is resolved here, so an unknown name or ordinal raises 3265 before a field object
  // exists.
  Object item(const Value& index) override {
    return automation::serveField(std::make_unique<FieldImpl>(cursor_, cursor_->fieldIndex(index)));
  }

 private:
  std::shared_ptr<RecordCursor> cursor_;
};

class RecordsetImpl final : public automation::RecordsetServer, Counted {
 public:
  explicit RecordsetImpl(std::shared_ptr<RecordCursor> cursor) noexcept
      : cursor_(std::move(cursor)) {}
  RecordsetImpl(const RecordsetImpl&) = delete;
  RecordsetImpl& operator=(const RecordsetImpl&) = delete;
  ~RecordsetImpl() override {
    if (!handle_) return;
    auto& own = ownRecordsets();
    const std::lock_guard lock(own.mutex);
    // cursor_ still holds a reference at this point, so the erase never destroys the cursor while
    // the mutex is locked.
    own.cursors.erase(handle_);
  }
  // Automation's True is -1 (all bits set), not 1.
  std::int16_t eof() override { return cursor_->eof() ? -1 : 0; }
  std::int16_t bof() override { return cursor_->bof() ? -1 : 0; }
  void moveNext() override { cursor_->moveNext(); }
  Object fields() override {
    return automation::serveFields(std::make_unique<FieldsImpl>(cursor_));
  }
  const std::shared_ptr<RecordCursor>& cursor() const noexcept { return cursor_; }
  // Once served: the key of its entry among the own recordsets.
  void own(const void* handle) noexcept { handle_ = handle; }

 private:
  std::shared_ptr<RecordCursor> cursor_;
  // Null until makeRecordset has entered the cursor; the destructor then has nothing to erase.
  const void* handle_ = nullptr;
};

}  // namespace

void RecordCursor::moveNext() {
  if (eof()) raiseAdo(kAdoNoCurrentRecord, kAdoRecordsetSource);
  rows_->next();
}

std::size_t RecordCursor::fieldIndex(const automation::Value& index) const {
  const auto& columns = rows_->columns();
  double ordinal = -1;
  switch (index.type()) {
    case automation::VarType::Text: {
      const auto name = index.asText();
      // With duplicate column names the first one wins; later ones can be reached by ordinal only.
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (sameName(columns[i], name)) return i;
      }
      raiseAdo(kAdoItemNotFound, kAdoRecordsetSource);
    }
    case automation::VarType::I2:
      ordinal = index.asI2();
      break;
    case automation::VarType::I4:
      ordinal = index.asI4();
      break;
    case automation::VarType::R8:
      ordinal = index.asR8();
      break;
    default:
      raiseAdo(kAdoItemNotFound, kAdoRecordsetSource);
  }
  // Written as a negation so that NaN is refused too. With three columns 2.0 gives field 2, while
  // -1, 1.5 and 3 raise. The upper bound is compared as double, before the cast, because
  // converting an out-of-range double to an integer is undefined.
  if (!(ordinal >= 0) || ordinal != std::floor(ordinal) ||
      ordinal >= static_cast<double>(columns.size())) {
    raiseAdo(kAdoItemNotFound, kAdoRecordsetSource);
  }
  return static_cast<std::size_t>(ordinal);
}

automation::Value RecordCursor::fieldValue(std::size_t field) const {
  if (eof()) raiseAdo(kAdoNoCurrentRecord, kAdoFieldSource);
  return rows_->value(field);
}

Object makeRecordset(std::unique_ptr<sqlite::Cursor> rows) {
  auto implementation =
      std::make_unique<RecordsetImpl>(std::make_shared<RecordCursor>(std::move(rows)));
  // Taken before the move below; the object stays where it is when its ownership passes on, so the
  // reference holds while `served` lives.
  RecordsetImpl& recordset = *implementation;
  Object served = automation::serveRecordset(std::move(implementation));
  // The handle that a client's typed view of this object holds; the view
  // itself goes at once, so the entry keeps no reference to the object.
  const void* handle = automation::Recordset::from(Value::object(served)).object().handle();
  if (handle) {
    auto& own = ownRecordsets();
    const std::lock_guard lock(own.mutex);
    own.cursors.insert_or_assign(handle, recordset.cursor());
    // Set only after the insert has succeeded, so that a recordset without an entry never tries to
    // erase one.
    recordset.own(handle);
  }
  return served;
}

// The pointer is copied under the lock and keeps the cursor alive even if the recordset ends
// meanwhile. The position is shared: rows read through it are passed for the recordset as well.
std::shared_ptr<RecordCursor> ownCursor(const automation::Recordset& recordset) noexcept {
  const void* handle = recordset.object().handle();
  if (!handle) return nullptr;
  auto& own = ownRecordsets();
  const std::lock_guard lock(own.mutex);
  const auto found = own.cursors.find(handle);
  return found == own.cursors.end() ? nullptr : found->second;
}

}  // namespace ostrel::host
