#include "host/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "host/support.h"
#include "host/tsql.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace ostrel::host::sqlite {

namespace {

using automation::Value;

[[noreturn]] void raiseError(std::int32_t number, std::u16string description) {
  automation::ErrorState state;
  state.number = number;
  state.source = kSource;
  state.description = std::move(description);
  automation::raise(std::move(state));
}

// IsNull(check, replacement): the replacement when check is NULL.
void isNullFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2) {
    sqlite3_result_error(context, "IsNull takes two arguments", -1);
    return;
  }
  sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// How the values of a result column become automation values, from the
// declared type of the table column it reads, as the data provider of the
// ERP database types its columns: SMALLINT gives 16-bit integers, decimal
// and floating types doubles, DATE/DATETIME automation dates; computed
// columns (no declared type) follow their value.
enum Kind : unsigned {
  kPlain = 0,
  kDecimal = 1,
  kSmall = 2,
  kDate = 4,
};

bool containsWord(std::string_view key, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (key.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// Declared types are names: they match without regard to ASCII case. The
// words are ASCII, so the type is matched as narrow text: an ASCII type (the
// usual one) as SQLite gives it, any other as its UTF-16 text with each
// character beyond ASCII standing as one byte that no word holds.
unsigned kindOf(const char* declaredType) {
  if (!declaredType) return kPlain;
  const std::string_view raw(declaredType);
  std::string key;
  key.reserve(raw.size());
  const auto put = [&key](char16_t c) {
    key.push_back(c < 0x80 ? static_cast<char>(automation::foldName(c)) : '\x80');
  };
  if (automation::isAscii(raw)) {
    for (const char c : raw) put(static_cast<char16_t>(c));
  } else {
    for (const char16_t c : automation::fromUtf8(raw)) put(c);
  }
  unsigned kind = kPlain;
  if (containsWord(key, {"DEC", "NUMERIC", "FLOAT", "REAL", "DOUBLE", "MONEY"})) kind |= kDecimal;
  if (containsWord(key, {"SMALLINT", "TINYINT"})) kind |= kSmall;
  if (containsWord(key, {"DATE", "TIME"})) kind |= kDate;
  return kind;
}

// A cell by the kind of its column, as value() gives it (the type of its
// automation value and its number or text).
[[gnu::always_inline]] inline CellRead readCell(unsigned kind, int type, std::int64_t integer,
                                                double real, std::string_view text) {
  CellRead out;
  switch (type) {
    case SQLITE_NULL:
      out.type = automation::VarType::Null;
      return out;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      out.type = automation::VarType::R8;
      out.number = type == SQLITE_INTEGER ? static_cast<double>(integer) : real;
      if (type == SQLITE_INTEGER && !(kind & kDecimal)) {
        if ((kind & kSmall) && integer >= INT16_MIN && integer <= INT16_MAX) {
          out.type = automation::VarType::I2;
        } else if (integer >= INT32_MIN && integer <= INT32_MAX) {
          out.type = automation::VarType::I4;
        }
      }
      return out;
    case SQLITE_TEXT:
      if (kind & kDate) {
        if (const auto date = automation::parseDateText(text)) {
          out.type = automation::VarType::Date;
          out.number = automation::serialOf(*date);
          return out;
        }
      }
      out.type = automation::VarType::Text;
      out.text = text;
      return out;
    default:
      raiseError(kErrorsInCommand, u"Binary column values are not supported by this database");
  }
}

CellRead readCell(const RowCopy::Cell& cell, unsigned kind) {
  return readCell(kind, cell.type, cell.integer, cell.real, cell.text);
}

// A cell as an automation value, by the kind of its column.
Value cellValue(RowCopy& row, std::size_t column, unsigned kind) {
  RowCopy::Cell& cell = row.cells[column];
  const CellRead read = readCell(cell, kind);
  switch (read.type) {
    case automation::VarType::Null:
      return Value::null();
    case automation::VarType::I2:
      return Value::i2(static_cast<std::int16_t>(cell.integer));
    case automation::VarType::I4:
      return Value::i4(static_cast<std::int32_t>(cell.integer));
    case automation::VarType::R8:
      return Value::r8(read.number);
    case automation::VarType::Date:
      return Value::date(read.number);
    default:
      if (cell.textChanged) {
        cell.value = Value::text(automation::fromUtf8(cell.text));
        cell.textChanged = false;
      }
      return cell.value;
  }
}

// The cells of the row a statement stands on, not copied (under the
// database's lock: they are SQLite's until the next step).
void readRow(const Prepared& statement, std::vector<CellRead>& cells) {
  sqlite3_stmt* stmt = statement.stmt;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(c));
    const int type = sqlite3_value_type(value);
    const unsigned kind = statement.kinds[c];
    switch (type) {
      case SQLITE_INTEGER:
        cells[c] = readCell(kind, type, sqlite3_value_int64(value), 0, {});
        break;
      case SQLITE_FLOAT:
        cells[c] = readCell(kind, type, 0, sqlite3_value_double(value), {});
        break;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
        cells[c] = readCell(
            kind, type, 0, 0,
            std::string_view(bytes ? bytes : "",
                             bytes ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0));
        break;
      }
      default:
        cells[c] = readCell(kind, type, 0, 0, {});
    }
  }
}

// Copies the cells of the row a statement stands on (under the database's
// lock, which is what makes reading the column values this way safe).
void copyRow(sqlite3_stmt* stmt, RowCopy& row) {
  const auto count = static_cast<std::size_t>(sqlite3_column_count(stmt));
  row.cells.resize(count);
  for (std::size_t c = 0; c < count; ++c) {
    RowCopy::Cell& cell = row.cells[c];
    sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(c));
    const int type = sqlite3_value_type(value);
    switch (type) {
      case SQLITE_INTEGER:
        cell.integer = sqlite3_value_int64(value);
        break;
      case SQLITE_FLOAT:
        cell.real = sqlite3_value_double(value);
        break;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const std::string_view text(
            bytes ? bytes : "", bytes ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0);
        if (cell.type != SQLITE_TEXT || cell.text != text) {
          cell.text.assign(text);
          cell.textChanged = true;
        }
        break;
      }
      default:
        break;
    }
    cell.type = type;
  }
}

// The name of a result column as SQL Server gives it: a column reference
// without an alias is named as the query spells the column ("t1.Fdate" gives
// "Fdate", where SQLite would give the declared "FDate"). The connection
// names columns by their text (short_column_names off), so the name of a
// column reference is its last part, unquoted; aliases and other
// expressions keep the name that SQLite gives them.
std::u16string columnName(sqlite3_stmt* stmt, int column) {
  const char* raw = sqlite3_column_name(stmt, column);
  auto name = automation::fromUtf8(raw ? raw : "");
  const char* origin = sqlite3_column_origin_name(stmt, column);
  if (!origin) return name;
  // The part after the last '.' outside quotes.
  std::size_t start = 0;
  char16_t close = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (close) {
      if (c == close) close = 0;
    } else if (c == u'"' || c == u'`') {
      close = c;
    } else if (c == u'[') {
      close = u']';
    } else if (c == u'.') {
      start = i + 1;
    }
  }
  std::u16string last = name.substr(start);
  while (!last.empty() && last.front() == u' ') last.erase(0, 1);
  while (!last.empty() && last.back() == u' ') last.pop_back();
  if (last.size() >= 2 && (last.front() == u'"' || last.front() == u'`' || last.front() == u'[')) {
    const char16_t quote = last.front() == u'[' ? u']' : last.front();
    if (last.back() == quote) {
      std::u16string inner;
      for (std::size_t i = 1; i + 1 < last.size(); ++i) {
        inner.push_back(last[i]);
        if (last[i] == quote && i + 2 < last.size() && last[i + 1] == quote) ++i;
      }
      last = std::move(inner);
    }
  }
  return automation::sameName(last, automation::fromUtf8(origin)) ? last : name;
}

// True when what is left of a text after a statement is no statement at all.
bool onlyBlanks(const char* rest, const char* end) noexcept {
  return std::all_of(rest, end, [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
  });
}

// How many prepared statements a database keeps for texts that come again.
constexpr std::size_t kKeptStatements = 16;

}  // namespace

Prepared::~Prepared() { sqlite3_finalize(stmt); }

void Prepared::describe() {
  const int count = sqlite3_column_count(stmt);
  columns.clear();
  kinds.clear();
  for (int c = 0; c < count; ++c) {
    columns.push_back(columnName(stmt, c));
    kinds.push_back(kindOf(sqlite3_column_decltype(stmt, c)));
  }
}

// ------------------------------------------------------------------- Cursor

Cursor::Cursor(std::shared_ptr<Database> database, std::unique_ptr<Prepared> live, Table rows)
    : database_(std::move(database)), live_(std::move(live)), rows_(std::move(rows)) {
  if (live_) {
    // The first step: the errors of a query that cannot run (a locked or
    // damaged database) come with the query, not with its first row.
    try {
      atEnd_ = !database_->step(live_->stmt, row_);
    } catch (...) {
      database_->giveBack(std::move(live_));
      throw;
    }
  } else {
    atEnd_ = rows_.rows.empty();
  }
  empty_ = atEnd_;
}

Cursor::~Cursor() {
  if (live_) database_->giveBack(std::move(live_));
}

bool Cursor::hasColumns() const noexcept { return live_ || rows_.hasColumns; }

const std::vector<std::u16string>& Cursor::columns() const noexcept {
  return live_ ? live_->columns : rows_.columns;
}

Value Cursor::value(std::size_t column) {
  if (live_) {
    if (atEnd_ || column >= live_->kinds.size()) {
      raiseError(kErrorsInCommand, u"There is no such cell in the current row.");
    }
    return cellValue(row_, column, live_->kinds[column]);
  }
  return rows_.rows.at(position_).at(column);
}

void Cursor::readRest(RowTaker& taker) {
  if (atEnd_) return;
  try {
    std::vector<CellRead> cells(columns().size());
    if (live_) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        cells[c] = readCell(row_.cells[c], live_->kinds[c]);
      }
      taker.take(cells);
      while (database_->step(*live_, cells, taker)) {
      }
    } else {
      // Read out: the values as value() gives them, texts back in UTF-8.
      std::vector<std::string> texts(cells.size());
      for (; position_ < rows_.rows.size(); ++position_) {
        const std::vector<Value>& row = rows_.rows[position_];
        for (std::size_t c = 0; c < cells.size() && c < row.size(); ++c) {
          const Value& v = row[c];
          CellRead& cell = cells[c];
          cell = {v.type(), 0, {}};
          switch (v.type()) {
            case automation::VarType::I2:
              cell.number = v.asI2();
              break;
            case automation::VarType::I4:
              cell.number = v.asI4();
              break;
            case automation::VarType::R8:
              cell.number = v.asR8();
              break;
            case automation::VarType::Date:
              cell.number = v.asDate();
              break;
            case automation::VarType::Text:
              texts[c] = automation::toUtf8(v.textView());
              cell.text = texts[c];
              break;
            default:
              break;
          }
        }
        taker.take(cells);
      }
    }
  } catch (...) {
    atEnd_ = true;
    throw;
  }
  atEnd_ = true;
}

void Cursor::next() {
  if (atEnd_) return;
  if (live_) {
    atEnd_ = !database_->step(live_->stmt, row_);
  } else {
    ++position_;
    atEnd_ = position_ >= rows_.rows.size();
  }
}

// ----------------------------------------------------------------- Database

Database::~Database() {
  kept_.clear();
  sqlite3_close(db_);
}

void Database::fail() { raiseError(kErrorsInCommand, automation::fromUtf8(sqlite3_errmsg(db_))); }

namespace {

// One step of `statement`, under the database's lock that the caller holds:
// true for a row, which `onRow` then reads. Done resets the statement, so
// that it lets go of the database's read lock now; a failure resets it too
// and raises kErrorsInCommand with SQLite's message.
template <class OnRow>
bool stepStatement(sqlite3* db, sqlite3_stmt* statement, OnRow&& onRow) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    onRow();
    return true;
  }
  if (rc == SQLITE_DONE) {
    sqlite3_reset(statement);
    return false;
  }
  auto message = automation::fromUtf8(sqlite3_errmsg(db));
  sqlite3_reset(statement);
  raiseError(kErrorsInCommand, std::move(message));
}

}  // namespace

bool Database::step(sqlite3_stmt* statement, RowCopy& row) {
  std::lock_guard lock(mutex_);
  return stepStatement(db_, statement, [&] { copyRow(statement, row); });
}

bool Database::step(const Prepared& statement, std::vector<CellRead>& cells, RowTaker& taker) {
  std::lock_guard lock(mutex_);
  return stepStatement(db_, statement.stmt, [&] {
    readRow(statement, cells);
    taker.take(cells);
  });
}

void Database::giveBack(std::unique_ptr<Prepared> statement) noexcept {
  std::lock_guard lock(mutex_);
  sqlite3_reset(statement->stmt);
  if (!statement->text.empty() && !kept_.count(statement->text)) {
    statement->lastUse = ++uses_;
    try {
      const std::u16string text = statement->text;
      kept_.emplace(text, std::move(statement));
    } catch (...) {
      // Not kept: it is prepared again next time.
    }
    if (kept_.size() > kKeptStatements) {
      const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](auto& a, auto& b) {
        return a.second->lastUse < b.second->lastUse;
      });
      kept_.erase(oldest);
    }
  }
  // A statement that is not kept is finalized here, under the lock: the
  // connection has no locking of its own, and the argument would otherwise
  // be destroyed by the caller, after the lock is gone, while another
  // thread may be preparing or stepping on the same connection.
  statement.reset();
}

std::shared_ptr<Database> Database::prepare(sqlite3* db) {
  std::shared_ptr<Database> database;
  try {
    database = std::make_shared<Database>(Key{}, db);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  const int rc = sqlite3_create_function_v2(db, "IsNull", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                            nullptr, &isNullFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    raiseError(kCannotOpen,
               u"Cannot prepare the database: " + automation::fromUtf8(sqlite3_errmsg(db)));
  }
  // Result columns named by their text (see columnName).
  if (sqlite3_exec(db, "PRAGMA short_column_names = OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
    raiseError(kCannotOpen,
               u"Cannot prepare the database: " + automation::fromUtf8(sqlite3_errmsg(db)));
  }
  return database;
}

namespace {

// Reads and parses the schema, as the first query would: a file that is no
// database, or one that another program holds locked, fails here, before any
// query runs, and the first query then finds the schema ready.
bool readSchema(sqlite3* db) {
  return sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

// A new, empty in-memory connection.
sqlite3* openInMemory() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    auto message = automation::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    raiseError(kCannotOpen, u"Cannot open the sample database: " + message);
  }
  return db;
}

}  // namespace

std::shared_ptr<Database> Database::inMemory(std::string_view script) {
  sqlite3* db = openInMemory();
  auto database = prepare(db);
  char* error = nullptr;
  const std::string text(script);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    auto message = automation::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    raiseError(kCannotOpen, u"Cannot load the sample database: " + message);
  }
  return database;
}

std::shared_ptr<Database> Database::fromImage(std::span<const unsigned char> image) {
  sqlite3* db = openInMemory();
  auto database = prepare(db);
  // SQLite takes over a copy of its own allocation, which it may grow and
  // frees with the connection: the image itself stays as it is.
  const auto size = static_cast<sqlite3_int64>(image.size());
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (!copy) raiseError(kCannotOpen, u"Cannot load the sample database: out of memory");
  std::copy(image.begin(), image.end(), copy);
  if (sqlite3_deserialize(db, "main", copy, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
          SQLITE_OK ||
      !readSchema(db)) {
    raiseError(kCannotOpen,
               u"Cannot load the sample database: " + automation::fromUtf8(sqlite3_errmsg(db)));
  }
  return database;
}

std::shared_ptr<Database> Database::openFile(const std::string& path) {
  sqlite3* db = nullptr;
  const auto failed = [&path](std::u16string message) {
    raiseError(kCannotOpen, u"Cannot open the database '" + automation::fromUtf8(path) + u"': " +
                                std::move(message));
  };
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    auto message = automation::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    failed(std::move(message));
  }
  auto database = prepare(db);
  if (!readSchema(db)) failed(automation::fromUtf8(sqlite3_errmsg(db)));
  return database;
}

std::unique_ptr<Cursor> Database::open(std::u16string_view transactSql) {
  std::unique_lock lock(mutex_);
  if (const auto kept = kept_.find(transactSql); kept != kept_.end()) {
    std::unique_ptr<Prepared> statement = std::move(kept->second);
    kept_.erase(kept);
    lock.unlock();
    return std::unique_ptr<Cursor>(new Cursor(shared_from_this(), std::move(statement), {}));
  }

  const std::string text = automation::toUtf8(adaptTransactSql(transactSql));
  Table result;
  RowCopy copy;
  bool haveResult = false;
  bool ranBefore = false;
  const char* rest = text.c_str();
  const char* const end = text.c_str() + text.size();
  while (rest < end) {
    auto statement = std::make_unique<Prepared>();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &statement->stmt, &tail) !=
        SQLITE_OK) {
      fail();
    }
    rest = tail ? tail : end;
    if (!statement->stmt) continue;  // blanks or a comment
    const bool keep = !haveResult && sqlite3_column_count(statement->stmt) > 0;
    if (keep) statement->describe();
    if (keep && !ranBefore && onlyBlanks(rest, end)) {
      // One query: its rows are read as they are asked for.
      statement->text = std::u16string(transactSql);
      lock.unlock();
      return std::unique_ptr<Cursor>(new Cursor(shared_from_this(), std::move(statement), {}));
    }
    Table table;
    if (keep) {
      table.hasColumns = true;
      table.columns = statement->columns;
    }
    for (;;) {
      const int rc = sqlite3_step(statement->stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail();
      if (!keep) continue;
      copyRow(statement->stmt, copy);
      auto& row = table.rows.emplace_back();
      row.reserve(statement->kinds.size());
      for (std::size_t c = 0; c < statement->kinds.size(); ++c) {
        row.push_back(cellValue(copy, c, statement->kinds[c]));
      }
    }
    ranBefore = true;
    if (keep) {
      result = std::move(table);
      haveResult = true;
    }
  }
  lock.unlock();
  return std::unique_ptr<Cursor>(new Cursor(shared_from_this(), nullptr, std::move(result)));
}

Table Database::query(std::u16string_view transactSql) {
  const auto cursor = open(transactSql);
  Table table;
  table.hasColumns = cursor->hasColumns();
  table.columns = cursor->columns();
  for (; !cursor->atEnd(); cursor->next()) {
    auto& row = table.rows.emplace_back();
    for (std::size_t c = 0; c < table.columns.size(); ++c) row.push_back(cursor->value(c));
  }
  return table;
}

namespace {

// A database file is a file: a FIFO or a device would leave the open
// waiting or read something else, so they are refused before SQLite opens
// them. A file that is not there is left to SQLite to report.
void requireRegularFile(const std::u16string& path) {
  bool other = false;
#ifdef _WIN32
  const std::wstring wide(path.begin(), path.end());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  other = attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
#else
  struct stat st;
  other = ::stat(automation::toUtf8(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
#endif
  if (other) {
    raiseError(kCannotOpen, u"Cannot open the database '" + path +
                                u"': it is not a regular file (a folder, a FIFO or a device).");
  }
}

}  // namespace

std::shared_ptr<Database> loadSampleDatabase() {
  const auto path = setting("OSTREL_DATABASE");
  if (!settingIsPathText("OSTREL_DATABASE")) {
    raiseError(kCannotOpen,
               u"Cannot open the database: OSTREL_DATABASE is not a path in the system's "
               u"encoding (or holds NUL).");
  }
  if (!path.empty()) {
    requireRegularFile(path);
    return Database::openFile(automation::toUtf8(path));
  }
  return Database::fromImage(sampleImage());
}

std::shared_ptr<Database> sampleDatabase() {
  static std::mutex mutex;
  static std::shared_ptr<Database> database;
  std::lock_guard lock(mutex);
  if (!database) database = loadSampleDatabase();
  return database;
}

}  // namespace ostrel::host::sqlite
