// The stand-in host's database: SQLite, loaded with the sample schema and
// seed data, queried with the Transact-SQL texts the component writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.h"

struct sqlite3;

namespace ostrel::host::sqlite {

// The rows of one statement, read out completely (a snapshot: it stays
// readable after the database has moved on).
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

// One SQLite connection; every call is serialised on it.
class Database {
 public:
  // An in-memory database loaded with `script` (SQL statements, UTF-8).
  static std::unique_ptr<Database> inMemory(std::string_view script);
  // An existing database file (it is not created when missing).
  static std::unique_ptr<Database> openFile(const std::string& path);

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Run one Transact-SQL text (adapted by adaptTransactSql). Statements run in
  // order; the result is that of the first statement that has columns, or of
  // the last one when none has. Errors raise kErrorsInCommand with the
  // message of SQLite.
  Table query(std::u16string_view transactSql);

 private:
  explicit Database(sqlite3* db) noexcept : db_(db) {}
  static std::unique_ptr<Database> prepare(sqlite3* db);
  std::mutex mutex_;
  sqlite3* db_;
};

// The process's sample database, loaded at first use: the file that
// OSTREL_DATABASE names when it is set, the embedded sample otherwise. A load
// that fails raises kCannotOpen and is tried again at the next use.
Database& sampleDatabase();
// A new load of the same, as sampleDatabase() makes it at first use.
std::unique_ptr<Database> loadSampleDatabase();

// The embedded schema and seed data (generated from host/sql/*.sql).
std::string_view sampleSchemaSql();
std::string_view sampleSeedSql();

// Transact-SQL read the way SQL Server reads it, written for SQLite. Outside
// quoted literals, quoted names and comments:
// - a number directly followed by a letter is separated from it with a blank
//   (T-SQL ends the number token there: "42order" reads as "42 order", which
//   SQLite rejects as a malformed number);
// - the name IsNull in front of "(" is quoted ("IsNull"), because SQLite reads
//   the bare word as its own postfix operator; the quoted name calls the
//   two-argument function that the database registers under that name.
// Everything else is kept character for character.
std::u16string adaptTransactSql(std::u16string_view sql);

// Dates as the database keeps them: 'YYYY-MM-DD' text, optionally followed by
// ' HH:MM' or ' HH:MM:SS' (or 'T' in place of the blank).
struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  int seconds = 0;  // of the day
};
// Parse the database's text form; false when it is not one.
bool parseDateText(std::u16string_view text, CivilDate& out) noexcept;
// Automation date (days since 1899-12-30) from a civil date and back. The
// fraction's absolute value is the time of day; dateFromSerial rounds to the
// nearest second and fails (false) outside the years 100 to 9999.
double serialFromDate(const CivilDate& date) noexcept;
bool dateFromSerial(double serial, CivilDate& out) noexcept;
// Whole days only, without a range check: the day number (days since
// 1899-12-30) of a civil date of the proleptic Gregorian calendar, and the
// year, month and day of a day number (`seconds` is left as it is).
std::int64_t dayFromCivil(int year, int month, int day) noexcept;
void civilFromDay(std::int64_t day, CivilDate& out) noexcept;

}  // namespace ostrel::host::sqlite
