// The stand-in host's database: SQLite, loaded with the sample schema and
// seed data or opened from a file, queried with the Transact-SQL texts the
// component writes (adapted by host/tsql.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.h"
#include "automation/civil_date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel::host::sqlite {

// The rows of one statement, read out completely.
struct Table {
  // False for a statement that gives no rows at all (CREATE, UPDATE, ...);
  // a query that finds nothing has columns and no rows.
  bool hasColumns = false;
  std::vector<std::u16string> columns;
  std::vector<std::vector<automation::Value>> rows;
};

// The source and numbers of the errors the database raises: a statement that
// fails is reported as the data provider reports an error in a command.
inline constexpr char16_t kSource[] = u"VornData.Gateway";
inline constexpr std::int32_t kErrorsInCommand = -2147217900;  // 0x80040E14
inline constexpr std::int32_t kCannotOpen = -2147467259;       // 0x80004005

class Database;

// A prepared statement with what is known of its result columns: their names
// and how their values become automation values (both worked out once, when
// the statement is prepared).
struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  std::u16string text;  // the Transact-SQL it was prepared for; empty: not kept
  std::vector<std::u16string> columns;
  std::vector<unsigned> kinds;
  std::uint64_t lastUse = 0;

  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ~Prepared();
  void describe();
};

// The cells of the row in hand, copied out of SQLite when the row is stepped
// to, so that reading them needs neither the database nor its lock. A text
// that repeats the same column of the row above is neither copied nor
// converted again: its cell keeps the bytes and the value given before.
struct RowCopy {
  struct Cell {
    int type = 0;  // SQLite's fundamental type
    std::int64_t integer = 0;
    double real = 0;
    std::string text;         // of a text cell: its UTF-8 bytes
    bool textChanged = true;  // since `value` was made from them
    automation::Value value;  // the text as last given
  };
  std::vector<Cell> cells;
};

// A cell as value() would give it, without the automation value: its type,
// the number of an I2, I4, R8 or Date cell, the text of a Text cell as its
// UTF-8 bytes (as the database holds them: value() gives them as
// automation::fromUtf8 reads them).
struct CellRead {
  automation::VarType type = automation::VarType::Empty;
  double number = 0;
  std::string_view text;
};

// What takes the rows of Cursor::readRest: one row's cells, valid during the
// call only.
class RowTaker {
 public:
  virtual void take(std::span<const CellRead> cells) = 0;

 protected:
  ~RowTaker() = default;
};

// The rows of a query, read forward one at a time straight from SQLite; the
// row in hand is read cell by cell. A text of several statements is read out
// completely instead (the statements after the first one with columns have
// run when the cursor is made). A cursor keeps its database open.
class Cursor {
 public:
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();

  // False for a statement that gives no rows at all (see Table).
  bool hasColumns() const noexcept;
  const std::vector<std::u16string>& columns() const noexcept;
  // True when the query found no rows at all.
  bool empty() const noexcept { return empty_; }
  // True after the last row.
  bool atEnd() const noexcept { return atEnd_; }
  // A cell of the current row; only while !atEnd().
  automation::Value value(std::size_t column);
  // On to the next row; errors raise kErrorsInCommand with SQLite's message.
  void next();
  // The current row and every one after it, each handed to `taker` as it is
  // stepped to (under the database's lock, not copied); the cursor is at its
  // end afterwards, also when `taker` or a step raises. `taker` must not read
  // this cursor.
  void readRest(RowTaker& taker);

 private:
  friend class Database;
  Cursor(std::shared_ptr<Database> database, std::unique_ptr<Prepared> live, Table rows);
  std::shared_ptr<Database> database_;
  std::unique_ptr<Prepared> live_;  // streamed
  RowCopy row_;                     // its current row
  Table rows_;                      // or read out
  std::size_t position_ = 0;
  bool empty_ = true;
  bool atEnd_ = true;
};

// One SQLite connection; every call into SQLite is made under its lock (the
// connection itself is opened without SQLite's own locking). A file is
// opened read-only: the host never writes to a user's database.
class Database : public std::enable_shared_from_this<Database> {
 public:
  // An in-memory database loaded with `script` (SQL statements, UTF-8).
  static std::shared_ptr<Database> inMemory(std::string_view script);
  // An in-memory database that starts as a copy of `image` (the bytes of a
  // database file); it may be written to like any other.
  static std::shared_ptr<Database> fromImage(std::span<const unsigned char> image);
  // An existing database file (it is not created when missing). A file that
  // is no database, or one that another program holds locked, fails here.
  static std::shared_ptr<Database> openFile(const std::string& path);

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Run one Transact-SQL text. Statements run in order; the result is that
  // of the first statement that has columns, or of the last one when none
  // has. The statement of a text that is one query is kept prepared for the
  // next time the same text comes. Errors raise kErrorsInCommand with the
  // message of SQLite.
  std::unique_ptr<Cursor> open(std::u16string_view transactSql);
  // The same, read out completely.
  Table query(std::u16string_view transactSql);

 private:
  friend class Cursor;
  struct Key {};

 public:
  Database(Key, sqlite3* db) noexcept : db_(db) {}

 private:
  static std::shared_ptr<Database> prepare(sqlite3* db);
  [[noreturn]] void fail();
  // Steps a statement of the cursor under the lock: true for a row, whose
  // cells are then copied to `row`.
  bool step(sqlite3_stmt* statement, RowCopy& row);
  // The same, the row read into `cells` and handed to `taker` under the lock.
  bool step(const Prepared& statement, std::vector<CellRead>& cells, RowTaker& taker);
  void giveBack(std::unique_ptr<Prepared> statement) noexcept;

  std::mutex mutex_;
  sqlite3* db_;
  // Prepared statements by their Transact-SQL text, each either here or in
  // the hands of one cursor; the oldest go when there are too many.
  std::map<std::u16string, std::unique_ptr<Prepared>, std::less<>> kept_;
  std::uint64_t uses_ = 0;
};

// The process's sample database, loaded at first use: the file that
// OSTREL_DATABASE names when it is set, the embedded sample otherwise. A load
// that fails raises kCannotOpen and is tried again at the next use.
std::shared_ptr<Database> sampleDatabase();
// A new load of the same, as sampleDatabase() makes it at first use.
std::shared_ptr<Database> loadSampleDatabase();

// The embedded sample database: the bytes of the file that host/sql/*.sql
// make (generated at build time).
std::span<const unsigned char> sampleImage();

}  // namespace ostrel::host::sqlite
