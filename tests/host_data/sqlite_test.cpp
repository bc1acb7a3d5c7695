// The stand-in database below the gateway: how Transact-SQL texts are
// adapted for SQLite and what a statement gives back (column types, dates,
// statements without rows, errors). The date text itself is the automation
// layer's (tests/automation/civil_date_test.cpp).
#include "host/sqlite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/civil_date.h"
#include "automation/text.h"
#include "host/tsql.h"
#include "tests/host_data/sample_sql.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::VarType;
struct AdaptCase {
  const char16_t* in;
  const char16_t* out;
};

void PrintTo(const AdaptCase& c, std::ostream* os) { *os << automation::toUtf8(c.in); }

class AdaptTransactSql : public ::testing::TestWithParam<AdaptCase> {};

TEST_P(AdaptTransactSql, SeparatesNumbersFromLettersOutsideQuotesOnly) {
  EXPECT_EQ(automation::toUtf8(host::sqlite::adaptTransactSql(GetParam().in)),
            automation::toUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdaptTransactSql,
    ::testing::Values(
        // T-SQL ends a number where a letter follows it.
        AdaptCase{u"where t1.FItemID=42order by t1.FDate\r\n",
                  u"where t1.FItemID=42 order by t1.FDate\r\n"},
        AdaptCase{u"where t1.FItemID=42AND t1.FDate<='2026-12-31'\r\n",
                  u"where t1.FItemID=42 AND t1.FDate<='2026-12-31'\r\n"},
        AdaptCase{u"where t1.FItemID=-42order by x", u"where t1.FItemID=-42 order by x"},
        AdaptCase{u"42order", u"42 order"},
        AdaptCase{u"select 1.5e3x, 2.5y, 0x1Fz, 7_a", u"select 1.5e3 x, 2.5 y, 0x1F z, 7 _a"},
        // Nothing inside literals, quoted names or comments is touched.
        AdaptCase{u"select '42order' as a", u"select '42order' as a"},
        AdaptCase{u"select 'it''s 42order' as a, 42b", u"select 'it''s 42order' as a, 42 b"},
        AdaptCase{u"select N'42order'", u"select N'42order'"},
        AdaptCase{u"select \"42order\", [42order], [a]]42b]",
                  u"select \"42order\", [42order], [a]]42b]"},
        AdaptCase{u"select 1 -- 42order\r\n, 2x", u"select 1 -- 42order\r\n, 2 x"},
        AdaptCase{u"select /* 42order */ 1", u"select /* 42order */ 1"},
        AdaptCase{u"select 'unclosed 42order", u"select 'unclosed 42order"},
        // Digits inside names and numbers followed by other characters stay.
        AdaptCase{u"from ICItemATP t1 left join ICBom b1 on t1.FBomInterID=b1.FInterID",
                  u"from ICItemATP t1 left join ICBom b1 on t1.FBomInterID=b1.FInterID"},
        AdaptCase{u"where a = 42\r\nand b=7)", u"where a = 42\r\nand b=7)"},
        AdaptCase{u"select 1e5, 2E+3, 3.0", u"select 1e5, 2E+3, 3.0"},
        AdaptCase{u"where t1.FDate<='2026-12-31'", u"where t1.FDate<='2026-12-31'"},
        // IsNull calls are quoted so that SQLite reads them as calls.
        AdaptCase{
            u" ,IsNull(b1.FInterID,0) as FBomInterID , IsNull(b1.FBomNumber,'') as x",
            u" ,\"IsNull\"(b1.FInterID,0) as FBomInterID , \"IsNull\"(b1.FBomNumber,'') as x"},
        AdaptCase{u"select ISNULL (a, 1), isnull\r\n(b,2)",
                  u"select \"ISNULL\" (a, 1), \"isnull\"\r\n(b,2)"},
        AdaptCase{u"select 'IsNull(a,1)', IsNullable(a), IsNull",
                  u"select 'IsNull(a,1)', IsNullable(a), IsNull"}));

class SampleDatabase : public ::testing::Test {
 protected:
  static std::shared_ptr<host::sqlite::Database> load() {
    return host::sqlite::Database::fromImage(host::sqlite::sampleImage());
  }
};

// Every table of a database with its definition, and its rows in their
// order: a type and a text per cell.
std::vector<std::string> contentsOf(host::sqlite::Database& db) {
  const auto text = [](const automation::Value& cell) {
    return std::to_string(static_cast<int>(cell.type())) + " " +
           (cell.isNull() ? std::string() : testing::u8(automation::toText(cell))) + "|";
  };
  std::vector<std::string> lines;
  const auto schema =
      db.query(u"select type, name, tbl_name, sql from sqlite_schema order by type, name");
  for (const auto& entry : schema.rows) {
    std::string line;
    for (const auto& cell : entry) line += text(cell);
    lines.push_back(line);
    if (entry[0].asText() != u"table") continue;
    const auto table = db.query(u"select * from \"" + entry[1].asText() + u"\" order by rowid");
    for (const auto& row : table.rows) {
      line = testing::u8(entry[1].asText()) + ":";
      for (const auto& cell : row) line += text(cell);
      lines.push_back(line);
    }
  }
  return lines;
}

// The embedded image is what the schema and seed data make: the same tables,
// definitions and rows as running them gives.
TEST_F(SampleDatabase, TheImageHoldsWhatTheSqlMakes) {
  std::string script(testing::sampleSchemaSql());
  script += testing::sampleSeedSql();
  const auto fromSql = host::sqlite::Database::inMemory(script);
  const auto image = contentsOf(*load());
  EXPECT_GT(image.size(), 20u);
  EXPECT_EQ(image, contentsOf(*fromSql));
  // What a connection writes stays in its own copy of the image.
  load()->query(u"delete from ICItemATP");
  EXPECT_EQ(contentsOf(*load()), image);
  // An image that is no database fails when it is loaded.
  const auto bytes = host::sqlite::sampleImage();
  std::vector<unsigned char> damaged(bytes.begin(), bytes.end());
  damaged[0] = 'X';
  const auto e = testing::errorOf([&] { host::sqlite::Database::fromImage(damaged); });
  EXPECT_EQ(e.number, host::sqlite::kCannotOpen);
  EXPECT_EQ(testing::u8(e.description), "Cannot load the sample database: file is not a database");
}

TEST_F(SampleDatabase, ColumnsTakeTheTypesOfTheirDeclarations) {
  auto db = load();
  const auto table = db->query(
      u"select i.FErpClsID, i.FItemID, a.FDate, a.FATPQty, i.fname, IsNull(NULL, 5) as n, "
      u"IsNull(a.FATPQty, 0) as q, '' as e, NULL as z "
      u"from t_ICItem i inner join ICItemATP a on a.FItemID = i.FItemID "
      u"where i.FItemID = 71 and a.FDate = '2026-12-20'");
  ASSERT_TRUE(table.hasColumns);
  ASSERT_EQ(table.rows.size(), 1u);
  const auto& row = table.rows[0];
  EXPECT_EQ(row[0].type(), VarType::I2);
  EXPECT_EQ(row[0].asI2(), 2);
  EXPECT_EQ(row[1].type(), VarType::I4);
  EXPECT_EQ(row[1].asI4(), 71);
  EXPECT_EQ(row[2].type(), VarType::Date);
  EXPECT_DOUBLE_EQ(row[2].asDate(), 46376.0);  // 2026-12-20
  EXPECT_EQ(row[3].type(), VarType::R8);
  EXPECT_DOUBLE_EQ(row[3].asR8(), -12.5);
  EXPECT_EQ(row[4].asText(), u"Drive shaft");
  EXPECT_EQ(row[5].type(), VarType::I4);
  EXPECT_EQ(row[5].asI4(), 5);
  EXPECT_EQ(row[6].type(), VarType::R8);  // a computed value follows its own type
  EXPECT_EQ(row[7].type(), VarType::Text);
  EXPECT_EQ(row[7].asText(), u"");
  EXPECT_TRUE(row[8].isNull());
  // Columns are named as the query spells them.
  std::vector<std::string> names;
  for (const auto& c : table.columns) names.push_back(automation::toUtf8(c));
  EXPECT_EQ(names, (std::vector<std::string>{"FErpClsID", "FItemID", "FDate", "FATPQty", "fname",
                                             "n", "q", "e", "z"}));
  const auto spelled = db->query(
      u"select t.fitemid, t.\"FNumber\", [FModel] as \"a.b\", t.[fshortNumber], t.FItemID + 1, u.* "
      u"from t_ICItem t inner join t_MeasureUnit u on u.FItemID = t.FUnitID where t.FItemID = 42");
  names.clear();
  for (const auto& c : spelled.columns) names.push_back(automation::toUtf8(c));
  EXPECT_EQ(names, (std::vector<std::string>{"fitemid", "FNumber", "a.b", "fshortNumber",
                                             "t.FItemID + 1", "FItemID", "FNumber", "FName"}));
}

// A text that repeats the row above is handed out again without being
// converted again: every row still reads its own cell, also when the type
// of a column changes from row to row and back.
TEST_F(SampleDatabase, RepeatedTextsReadAsTheirOwnRows) {
  auto db = load();
  const auto shown = [](const automation::Value& v) -> std::string {
    if (v.isNull()) return "null";
    if (v.type() == VarType::I4) return "i4 " + std::to_string(v.asI4());
    return "text " + automation::toUtf8(v.asText());
  };
  const std::vector<std::string> expected{"text a", "text a", "i4 1",   "text a",  "text b",
                                          "null",   "text b", "text b", "text bé", "text "};
  const std::u16string query =
      u"select column1 as c from (values ('a'), ('a'), (1), ('a'), ('b'), (NULL), ('b'), ('b'), "
      u"('bé'), (''))";
  std::vector<std::string> read;
  for (auto cursor = db->open(query); !cursor->atEnd(); cursor->next()) {
    read.push_back(shown(cursor->value(0)));
    EXPECT_EQ(shown(cursor->value(0)), read.back());  // the same cell twice
  }
  EXPECT_EQ(read, expected);
  // Read out as a whole (a text of several statements), the same.
  read.clear();
  for (const auto& row : db->query(query + u"; select 0").rows) read.push_back(shown(row[0]));
  EXPECT_EQ(read, expected);
}

// A column's declared type gives its kind as a name (ASCII case only)
// anywhere in the type, also beside characters beyond ASCII, which never
// stand for a letter of it (U+0144 is no "D").
TEST_F(SampleDatabase, DeclaredTypesGiveKindsInAnyCaseBesideOtherCharacters) {
  auto db = load();
  struct Case {
    const char16_t* type;
    VarType integer;   // what 5 becomes
    VarType dateText;  // what '2026-12-20' becomes
  };
  const Case cases[] = {
      {u"smallint", VarType::I2, VarType::Text},
      {u"Decimal(10,2)", VarType::R8, VarType::Text},
      {u"datetime", VarType::I4, VarType::Date},
      {u"blob", VarType::I4, VarType::Text},
      {u"\u00C4date", VarType::I4, VarType::Date},
      {u"\u0144ate", VarType::I4, VarType::Text},
      {u"r\u00EBal tinyint", VarType::I2, VarType::Text},
      {u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9 money", VarType::R8, VarType::Text},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::u16string table = u"k" + automation::fromUtf8(std::to_string(n++));
    SCOPED_TRACE(automation::toUtf8(c.type));
    db->query(u"create table " + table + u"(a " + c.type + u"); insert into " + table +
              u" values (5), ('2026-12-20')");
    auto cursor = db->open(u"select a from " + table);
    ASSERT_FALSE(cursor->atEnd());
    EXPECT_EQ(cursor->value(0).type(), c.integer);
    cursor->next();
    ASSERT_FALSE(cursor->atEnd());
    EXPECT_EQ(cursor->value(0).type(), c.dateText);
  }
}

// readRest hands out each cell as value() gives it (type, number, the text
// as UTF-8 that fromUtf8 reads as the value's text), from the current row
// on, for a streamed cursor and for one read out as a whole; the cursor is at
// its end afterwards, also when the taker fails, and lets go of the database.
TEST_F(SampleDatabase, ReadRestGivesTheCellsThatValueGives) {
  auto db = load();
  db->query(
      u"create table k(s SMALLINT, d DECIMAL(10,2), t DATETIME, x TEXT, i INTEGER);"
      u"insert into k values (1, 2, '2026-12-20', 'a', 3000000000),"
      u" (70000, 2.5, 'not a date', CAST(X'41FF42C3' AS TEXT), NULL),"
      u" (NULL, 'abc', 46000.5, 'b\u00E9\u3042', -1),"
      u" ('x', NULL, '2026-12-20T06:30', '', 7), (-3, -0.5, 12, 'a', 0)");
  struct Taken final : host::sqlite::RowTaker {
    std::vector<std::vector<host::sqlite::CellRead>> rows;
    std::vector<std::vector<std::string>> texts;
    std::size_t failAt = SIZE_MAX;
    void take(std::span<const host::sqlite::CellRead> cells) override {
      if (rows.size() == failAt) throw std::runtime_error("taker failed");
      rows.emplace_back(cells.begin(), cells.end());
      texts.emplace_back();
      for (auto& cell : rows.back()) {
        texts.back().emplace_back(cell.text);  // the cell's text lives only during the call
        cell.text = {};
      }
    }
  };
  for (const std::u16string text : {u"select * from k", u"select * from k; select 1"}) {
    SCOPED_TRACE(automation::toUtf8(text));
    // What value() gives, row by row.
    std::vector<std::vector<automation::Value>> values;
    for (auto cursor = db->open(text); !cursor->atEnd(); cursor->next()) {
      auto& row = values.emplace_back();
      for (std::size_t c = 0; c < 5; ++c) row.push_back(cursor->value(c));
    }
    ASSERT_EQ(values.size(), 5u);
    auto cursor = db->open(text);
    cursor->next();  // from the second row on
    Taken taken;
    cursor->readRest(taken);
    EXPECT_TRUE(cursor->atEnd());
    ASSERT_EQ(taken.rows.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t c = 0; c < 5; ++c) {
        SCOPED_TRACE(::testing::Message() << "row " << r + 1 << " column " << c);
        const automation::Value& v = values[r + 1][c];
        const host::sqlite::CellRead& cell = taken.rows[r][c];
        ASSERT_EQ(cell.type, v.type());
        switch (v.type()) {
          case VarType::I2:
            EXPECT_EQ(cell.number, v.asI2());
            break;
          case VarType::I4:
            EXPECT_EQ(cell.number, v.asI4());
            break;
          case VarType::R8:
            EXPECT_EQ(cell.number, v.asR8());
            break;
          case VarType::Date:
            EXPECT_EQ(cell.number, v.asDate());
            break;
          case VarType::Text:
            EXPECT_EQ(automation::fromUtf8(taken.texts[r][c]), v.asText());
            break;
          default:
            break;
        }
      }
    }
    // A taker that fails: its error comes through, and the cursor is at its end.
    auto failing = db->open(text);
    Taken refusing;
    refusing.failAt = 2;
    EXPECT_THROW(failing->readRest(refusing), std::runtime_error);
    EXPECT_TRUE(failing->atEnd());
    EXPECT_EQ(refusing.rows.size(), 2u);
    Taken none;
    failing->readRest(none);
    EXPECT_TRUE(none.rows.empty());
  }
  // The database is free for the next reader; a binary cell fails the read
  // as value() fails it.
  EXPECT_EQ(db->query(u"select count(*) from k").rows.at(0).at(0).asI4(), 5);
  auto blob = db->open(u"select 1 union all select X'00'");
  struct Ignored final : host::sqlite::RowTaker {
    void take(std::span<const host::sqlite::CellRead>) override {}
  } ignored;
  const automation::ErrorState e = testing::errorOf([&] { blob->readRest(ignored); });
  EXPECT_EQ(e.number, host::sqlite::kErrorsInCommand);
  EXPECT_TRUE(blob->atEnd());
}

TEST_F(SampleDatabase, CursorsOfTheSameTextReadTheirOwnRowsAndKeepTheDatabase) {
  const std::u16string text = u"select FItemID from t_ICItem order by FItemID";
  const auto items = [](host::sqlite::Cursor& cursor) {
    std::vector<std::int32_t> out;
    for (; !cursor.atEnd(); cursor.next()) out.push_back(cursor.value(0).asI4());
    return out;
  };
  const std::vector<std::int32_t> all{42, 57, 63, 71, 88};
  std::unique_ptr<host::sqlite::Cursor> first, second;
  {
    auto db = load();
    first = db->open(text);
    ASSERT_FALSE(first->atEnd());
    EXPECT_EQ(first->value(0).asI4(), 42);
    first->next();
    // The same text again while the first cursor is half way: a statement of
    // its own, from the first row.
    second = db->open(text);
    EXPECT_EQ(items(*second), all);
  }  // the cursors keep the database open
  EXPECT_EQ(items(*first), (std::vector<std::int32_t>{57, 63, 71, 88}));
  EXPECT_TRUE(first->atEnd());
  EXPECT_FALSE(first->empty());
  first.reset();
  second.reset();

  // A kept statement starts again from the first row, and a text of several
  // statements is read out as a whole.
  auto db = load();
  for (int round = 0; round < 3; ++round) {
    auto cursor = db->open(text);
    EXPECT_EQ(items(*cursor), all) << round;
  }
  auto several = db->open(u"select 1; select 2");
  EXPECT_EQ(several->value(0).asI4(), 1);
  several->next();
  EXPECT_TRUE(several->atEnd());
}

TEST_F(SampleDatabase, StatementsWithoutRowsAndEmptyQueries) {
  auto db = load();
  const auto update = db->query(u"update ICBom set FVersion = 'C' where FInterID = 1102");
  EXPECT_FALSE(update.hasColumns);
  const auto empty = db->query(u"select FErpClsID from t_ICItem where FItemID = 999");
  EXPECT_TRUE(empty.hasColumns);
  EXPECT_EQ(empty.columns.size(), 1u);
  EXPECT_TRUE(empty.rows.empty());
  // Several statements: the first one with columns gives the result; all run.
  const auto many = db->query(
      u"update ICBom set FVersion = 'D' where FInterID = 1102; "
      u"select FVersion from ICBom where FInterID = 1102; select 1, 2;");
  ASSERT_EQ(many.rows.size(), 1u);
  EXPECT_EQ(many.rows[0][0].asText(), u"D");
}

TEST_F(SampleDatabase, ErrorsCarryTheMessageOfSQLite) {
  auto db = load();
  for (const char16_t* bad : {u"select * from t_NoSuchTable", u"select from where",
                              u"insert into t_MeasureUnit (FItemID, FNumber, FName) "
                              u"values (1, 'PCS', 'Pcs')"}) {
    SCOPED_TRACE(automation::toUtf8(bad));
    try {
      db->query(bad);
      ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), -2147217900);
      EXPECT_EQ(e.state().source, u"VornData.Gateway");
      EXPECT_FALSE(e.state().description.empty());
    }
  }
  try {
    db->query(u"select * from t_NoSuchTable");
  } catch (const automation::Error& e) {
    EXPECT_EQ(automation::toUtf8(e.state().description), "no such table: t_NoSuchTable");
  }
  // A failed statement leaves the database usable.
  EXPECT_EQ(db->query(u"select count(*) from t_ICItem").rows[0][0].asI4(), 5);
}

TEST_F(SampleDatabase, SettingNamesAnExistingDatabaseFile) {
  const std::string path = ::testing::TempDir() + "ostrel_sample_copy.db";
  std::remove(path.c_str());
  {
    auto db = load();
    db->query(u"update t_MeasureUnit set FName = 'Set of 2' where FItemID = 2");
    db->query(u"VACUUM INTO '" + automation::fromUtf8(path) + u"'");
  }
  testing::setEnv("OSTREL_DATABASE", path);
  {
    auto file = host::sqlite::loadSampleDatabase();
    EXPECT_EQ(file->query(u"select FName from t_MeasureUnit where FItemID = 2").rows[0][0].asText(),
              u"Set of 2");
  }
  std::remove(path.c_str());
  // A missing file is an error, not a new empty database.
  try {
    host::sqlite::loadSampleDatabase();
    ADD_FAILURE() << "a missing file opened";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), -2147467259);
    EXPECT_EQ(e.state().source, u"VornData.Gateway");
    EXPECT_NE(e.state().description.find(automation::fromUtf8(path)), std::u16string::npos);
  }
  testing::setEnv("OSTREL_DATABASE", "");
  EXPECT_EQ(host::sqlite::loadSampleDatabase()
                ->query(u"select FName from t_MeasureUnit where FItemID = 2")
                .rows[0][0]
                .asText(),
            u"Set");
  EXPECT_EQ(std::remove(path.c_str()), -1);  // nothing was created
}

}  // namespace
}  // namespace ostrel
