#include "host/sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include "host/support.h"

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

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

bool containsWord(std::string_view declared, std::initializer_list<std::string_view> words) {
  std::string upper(declared);
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (auto w : words) {
    if (upper.find(w) != std::string::npos) return true;
  }
  return false;
}

// A column value as an automation value. The declared type of a table column
// decides, as the data provider of the ERP database types its columns:
// SMALLINT gives 16-bit integers, decimal and floating types doubles,
// DATE/DATETIME automation dates; computed columns follow their value.
Value columnValue(sqlite3_stmt* stmt, int column) {
  const char* declaredType = sqlite3_column_decltype(stmt, column);
  const std::string_view declared = declaredType ? declaredType : "";
  const int type = sqlite3_column_type(stmt, column);
  if (type == SQLITE_NULL) return Value::null();

  if (containsWord(declared, {"DEC", "NUMERIC", "FLOAT", "REAL", "DOUBLE", "MONEY"}) &&
      (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
    return Value::r8(sqlite3_column_double(stmt, column));
  }
  switch (type) {
    case SQLITE_INTEGER: {
      const auto v = sqlite3_column_int64(stmt, column);
      if (containsWord(declared, {"SMALLINT", "TINYINT"}) && v >= INT16_MIN && v <= INT16_MAX) {
        return Value::i2(static_cast<std::int16_t>(v));
      }
      if (v >= INT32_MIN && v <= INT32_MAX) return Value::i4(static_cast<std::int32_t>(v));
      return Value::r8(static_cast<double>(v));
    }
    case SQLITE_FLOAT:
      return Value::r8(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      auto text = automation::fromUtf8(std::string_view(bytes ? bytes : "", size));
      CivilDate date;
      if (containsWord(declared, {"DATE", "TIME"}) && parseDateText(text, date)) {
        return Value::date(serialFromDate(date));
      }
      return Value::text(text);
    }
    default:
      raiseError(kErrorsInCommand, u"Binary column values are not supported by this database");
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

// Civil dates (proleptic Gregorian) and day numbers counted from 1970-01-01.
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) noexcept {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, CivilDate& out) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2));
}

// Day 0 of the automation dates, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kSerialEpoch = daysFromCivil(1899, 12, 30);
static_assert(kSerialEpoch == -25569);

int daysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool readDigits(std::u16string_view text, std::size_t at, std::size_t count, int& out) noexcept {
  if (at + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
  }
  out = v;
  return true;
}

bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) noexcept {
  return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isAsciiLetter(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// Characters that may continue a name in T-SQL.
bool isNameChar(char16_t c) noexcept {
  return isAsciiLetter(c) || isDigit(c) || c == u'_' || c == u'@' || c == u'#' || c == u'$' ||
         c >= 0x80;
}
// Characters that SQLite would read as part of a number that they follow.
bool joinsNumber(char16_t c) noexcept {
  return isAsciiLetter(c) || c == u'_' || c == u'$' || c >= 0x80;
}

// End of a quoted part that starts at `at` and closes with `close` (doubled
// to stand for itself); the whole rest when it is not closed.
std::size_t endOfQuoted(std::u16string_view s, std::size_t at, char16_t close) noexcept {
  std::size_t i = at + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// End of the number that starts at `at`: digits with an optional fraction and
// exponent, or a 0x hexadecimal literal.
std::size_t endOfNumber(std::u16string_view s, std::size_t at) noexcept {
  std::size_t i = at;
  if (s[i] == u'0' && i + 2 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
      isHexDigit(s[i + 2])) {
    i += 2;
    while (i < s.size() && isHexDigit(s[i])) ++i;
    return i;
  }
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      i = j;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  return i;
}

}  // namespace

std::u16string adaptTransactSql(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    const char16_t next = i + 1 < s.size() ? s[i + 1] : u'\0';
    std::size_t end = i + 1;
    if (c == u'\'' || c == u'"') {
      end = endOfQuoted(s, i, c);
    } else if (c == u'[') {
      end = endOfQuoted(s, i, u']');
    } else if (c == u'-' && next == u'-') {
      end = s.find(u'\n', i);
      end = end == std::u16string_view::npos ? s.size() : end;
    } else if (c == u'/' && next == u'*') {
      end = s.find(u"*/", i + 2);
      end = end == std::u16string_view::npos ? s.size() : end + 2;
    } else if ((isDigit(c) || (c == u'.' && isDigit(next))) && (i == 0 || !isNameChar(s[i - 1]))) {
      end = endOfNumber(s, i);
      out.append(s.substr(i, end - i));
      if (end < s.size() && joinsNumber(s[end])) out.push_back(u' ');
      i = end;
      continue;
    } else if (isNameChar(c) && !isDigit(c)) {
      while (end < s.size() && isNameChar(s[end])) ++end;
      const auto name = s.substr(i, end - i);
      if (automation::sameName(name, u"IsNull")) {
        auto k = end;
        while (k < s.size() && (s[k] == u' ' || s[k] == u'\t' || s[k] == u'\r' || s[k] == u'\n')) {
          ++k;
        }
        if (k < s.size() && s[k] == u'(') {
          out.push_back(u'"');
          out.append(name);
          out.push_back(u'"');
          i = end;
          continue;
        }
      }
    }
    out.append(s.substr(i, end - i));
    i = end;
  }
  return out;
}

bool parseDateText(std::u16string_view text, CivilDate& out) noexcept {
  CivilDate d;
  if (text.size() < 10 || text[4] != u'-' || text[7] != u'-') return false;
  if (!readDigits(text, 0, 4, d.year) || !readDigits(text, 5, 2, d.month) ||
      !readDigits(text, 8, 2, d.day)) {
    return false;
  }
  if (d.year < 100 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > daysInMonth(d.year, d.month)) {
    return false;
  }
  d.seconds = 0;
  if (text.size() > 10) {
    int h = 0, m = 0, sec = 0;
    if ((text[10] != u' ' && text[10] != u'T') || !readDigits(text, 11, 2, h) || text.size() < 16 ||
        text[13] != u':' || !readDigits(text, 14, 2, m)) {
      return false;
    }
    if (text.size() > 16) {
      if (text.size() != 19 || text[16] != u':' || !readDigits(text, 17, 2, sec)) return false;
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    d.seconds = h * 3600 + m * 60 + sec;
  }
  out = d;
  return true;
}

std::int64_t dayFromCivil(int year, int month, int day) noexcept {
  return daysFromCivil(year, month, day) - kSerialEpoch;
}

void civilFromDay(std::int64_t day, CivilDate& out) noexcept {
  civilFromDays(day + kSerialEpoch, out);
}

double serialFromDate(const CivilDate& date) noexcept {
  const auto days = static_cast<double>(dayFromCivil(date.year, date.month, date.day));
  const double fraction = date.seconds / 86400.0;
  return days >= 0 ? days + fraction : days - fraction;
}

bool dateFromSerial(double serial, CivilDate& out) noexcept {
  // The automation dates run from 100-01-01 to 9999-12-31 23:59:59.
  if (!std::isfinite(serial) || serial <= -657435.0 || serial >= 2958466.0) return false;
  double whole = std::trunc(serial);
  auto days = static_cast<std::int64_t>(whole);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(serial - whole) * 86400.0));
  if (seconds >= 86400) {
    // Rounded up to the next midnight, unless that leaves the range.
    if (days == 2958465) {
      seconds = 86399;
    } else {
      seconds -= 86400;
      ++days;
    }
  }
  CivilDate d;
  civilFromDays(days + kSerialEpoch, d);
  d.seconds = static_cast<int>(seconds);
  if (d.year < 100 || d.year > 9999) return false;
  out = d;
  return true;
}

Database::~Database() { sqlite3_close(db_); }

std::unique_ptr<Database> Database::prepare(sqlite3* db) {
  const int rc = sqlite3_create_function_v2(db, "IsNull", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                            nullptr, &isNullFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    auto message = automation::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    raiseError(kCannotOpen, u"Cannot prepare the database: " + message);
  }
  // Result columns named by their text (see columnName).
  if (sqlite3_exec(db, "PRAGMA short_column_names = OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
    auto message = automation::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    raiseError(kCannotOpen, u"Cannot prepare the database: " + message);
  }
  return std::unique_ptr<Database>(new Database(db));
}

std::unique_ptr<Database> Database::inMemory(std::string_view script) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    auto message = automation::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    raiseError(kCannotOpen, u"Cannot open the sample database: " + message);
  }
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

std::unique_ptr<Database> Database::openFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    auto message = automation::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    raiseError(kCannotOpen,
               u"Cannot open the database '" + automation::fromUtf8(path) + u"': " + message);
  }
  return prepare(db);
}

Table Database::query(std::u16string_view transactSql) {
  const std::string text = automation::toUtf8(adaptTransactSql(transactSql));
  std::lock_guard lock(mutex_);
  Table result;
  bool haveResult = false;
  const char* rest = text.c_str();
  const char* const end = text.c_str() + text.size();
  const auto fail = [this]() {
    raiseError(kErrorsInCommand, automation::fromUtf8(sqlite3_errmsg(db_)));
  };
  while (rest < end) {
    Statement statement;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &statement.stmt, &tail) !=
        SQLITE_OK) {
      fail();
    }
    rest = tail ? tail : end;
    if (!statement.stmt) continue;  // blanks or a comment
    const int columns = sqlite3_column_count(statement.stmt);
    const bool keep = !haveResult && columns > 0;
    Table table;
    if (keep) {
      table.hasColumns = true;
      for (int c = 0; c < columns; ++c) {
        table.columns.push_back(columnName(statement.stmt, c));
      }
    }
    for (;;) {
      const int rc = sqlite3_step(statement.stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail();
      if (!keep) continue;
      auto& row = table.rows.emplace_back();
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(columnValue(statement.stmt, c));
    }
    if (keep) {
      result = std::move(table);
      haveResult = true;
    }
  }
  return result;
}

std::unique_ptr<Database> loadSampleDatabase() {
  const auto path = setting("OSTREL_DATABASE");
  if (!path.empty()) return Database::openFile(automation::toUtf8(path));
  std::string script(sampleSchemaSql());
  script += '\n';
  script += sampleSeedSql();
  return Database::inMemory(script);
}

Database& sampleDatabase() {
  static std::mutex mutex;
  static std::unique_ptr<Database> database;
  std::lock_guard lock(mutex);
  if (!database) database = loadSampleDatabase();
  return *database;
}

}  // namespace ostrel::host::sqlite
