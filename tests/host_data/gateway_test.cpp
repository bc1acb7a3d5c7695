// VornData.Gateway on the sample database, created by ProgID and called the
// way the component calls it: the item-class probe, the four forms of the
// ATP query written as the component writes them, and the recordset that
// comes back, read through the recordset's own interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation.h"
#include "host/sqlite.h"
#include "host/standins.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Arg;
using automation::Object;
using automation::Recordset;
using automation::Value;
using automation::VarType;

// Keeps the sign, so -3 becomes "-3" and negative ids reach the query unchanged.
std::u16string decimal(std::int32_t v) { return automation::fromUtf8(std::to_string(v)); }

// The ATP query as the component builds it, piece by piece.
std::u16string atpQuery(bool bomForm, std::int32_t item, std::int32_t bom, const char16_t* cutOff) {
  // The order of the select list matters: the row test reads cells by number, from 0 for FNumber
  // to 11 for FBomNumber.
  std::u16string q =
      u"select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate"
      u"\r\n"
      u" ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty\r\n";
  // Both forms give columns 10 and 11 the same names, so readers need not know which form ran. The
  // plain form fills them with the constants 0 and ''.
  q += bomForm ? u" ,IsNull(b1.FInterID,0) as FBomInterID , IsNull(b1.FBomNumber,'') as FBomNumber "
                 u"\r\n"
               : u" ,0 as FBomInterID , '' as FBomNumber \r\n";
  q += u"from ICItemATP t1 \r\n";
  q += u"inner join t_ICItem t2 on t1.FItemID=t2.FItemID\r\n";
  q += u"inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID\r\n";
  if (bomForm) {
    // A left join keeps an ATP row whose BOM has no row in ICBom. IsNull in the select list then
    // turns the missing id and number into 0 and ''.
    q += u"left join ICBom b1 on t1.FBomInterID=b1.FInterID\r\n";
    q += u"where t1.FItemID=" + decimal(item) + u" and t1.FBomInterID = " + decimal(bom) + u"\r\n";
  } else {
    // Nothing is written after the number, so the next piece touches it: item 42 gives "42order
    // by" or "42AND". Adding a space or line break would stop the tests from covering that text.
    // The BOM id is not used in this form.
    q += u"where t1.FItemID=" + decimal(item);
  }
  // The text goes between the quotes as it is, so a caller whose text has a quote must pass it
  // already doubled.
  if (cutOff) q += u"AND t1.FDate<='" + std::u16string(cutOff) + u"'\r\n";
  q += u"order by t1.FDate\r\n";
  return q;
}

// A cell is found by row and then by column, and the column number is also the index of its name.
struct Rows {
  std::vector<std::u16string> names;
  std::vector<std::vector<Value>> cells;
};

// Reads the recordset from its current row to the end and leaves it there. The fields are fetched
// once, before the loop, because they follow the current row.
Rows readAll(const Value& result) {
  Rows out;
  auto rs = Recordset::from(result);
  EXPECT_TRUE(rs);
  const auto fields = rs.fields();
  for (std::int32_t i = 0; i < fields.count(); ++i) out.names.push_back(fields.item(i).name());
  // Taken before the first move: at that point a set with rows has both flags false and an empty
  // one has both true, so the two must agree.
  const bool empty = rs.eof();
  EXPECT_EQ(rs.bof(), empty);
  while (!rs.eof()) {
    auto& row = out.cells.emplace_back();
    for (std::int32_t i = 0; i < fields.count(); ++i) row.push_back(fields.item(i).value());
    rs.moveNext();
  }
  return out;
}

// An unreadable date fails the test but still returns 0.0, so the optional is not read while empty
// and the remaining checks run.
double serial(const char16_t* text) {
  const auto d = automation::parseDateText(std::u16string_view(text));
  EXPECT_TRUE(d) << automation::toUtf8(text);
  return d ? automation::serialOf(*d) : 0.0;
}

class Gateway : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the components under their ProgIDs. Each registration is kept in the vector until
    // TearDown, because the tests create the gateway by name during the test body.
    for (auto& s : host::dataComponents()) {
      registrations_.push_back(automation::registerClass(s.progId, s.factory));
    }
  }
  void TearDown() override { registrations_.clear(); }

  // Execute as the component calls it: the text by reference.
  static Value execute(const std::u16string& sql) {
    // The gateway lives only for this call. The result is read after it has been released.
    const auto gateway = automation::create(u"VornData.Gateway");
    Value text = Value::text(sql);
    Value result = gateway.call(u"Execute", {Arg::byRef(text)});
    // Type and text are both checked, because an argument passed by reference could come back with
    // either one changed.
    EXPECT_EQ(text.type(), VarType::Text);
    EXPECT_EQ(text.asText(), sql);  // the caller's text is not changed
    return result;
  }

  std::vector<automation::ClassRegistration> registrations_;
};

TEST_F(Gateway, ItemClassProbe) {
  struct Case {
    std::int32_t item;
    bool hasRow;
    std::int16_t cls;
  };
  // The last two ids have no row; -42 also puts a signed number at the end of the statement.
  for (const Case c : {Case{57, true, 7}, Case{42, true, 1}, Case{63, true, 2}, Case{999, false, 0},
                       Case{-42, false, 0}}) {
    SCOPED_TRACE(c.item);
    const auto result =
        execute(u"select FErpClsID from t_ICItem where FItemID = " + decimal(c.item));
    auto rs = Recordset::from(result);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs.eof(), !c.hasRow);
    EXPECT_EQ(rs.bof(), !c.hasRow);
    // Without a current row there is no value to read, so the empty cases end here.
    if (!c.hasRow) continue;
    auto field = rs.fields().item(u"FErpClsID");
    const Value v = field.value();
    // Item 57 has class 7 and must compare equal to it, while 42 with class 1 must give false.
    // Wrapping the expected value in an optional also rejects a comparison that gives no answer.
    EXPECT_EQ(automation::equals(v, Value::i2(7)), std::optional(c.cls == 7));
    EXPECT_EQ(automation::equals(v, Value::i2(c.cls)), std::optional(true));
  }
}

// The expected values of one row that differ from row to row. The columns that depend on the item
// alone come from the table in the test.
struct AtpRow {
  const char16_t* date;
  double atp, totalAtp, initiAtp, totalInitiAtp;
  std::int32_t bomId;
  const char16_t* bomNumber;
};

struct FormCase {
  const char* name;
  bool bomForm;
  std::int32_t item;
  std::int32_t bom;
  const char16_t* cutOff;  // nullptr: no cut-off
  std::vector<AtpRow> rows;
};

// GoogleTest finds this overload by argument lookup and prints the case name when a test fails, in
// place of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// Gateway already derives from Test, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class AtpQueryForms : public Gateway, public ::testing::WithParamInterface<FormCase> {};

TEST_P(AtpQueryForms, GiveTheRowsOfTheItem) {
  const auto& c = GetParam();
  const auto rows = readAll(execute(atpQuery(c.bomForm, c.item, c.bom, c.cutOff)));
  std::vector<std::string> names;
  for (const auto& n : rows.names) names.push_back(automation::toUtf8(n));
  EXPECT_EQ(names,
            (std::vector<std::string>{"FNumber", "FModel", "FShortNumber", "FName", "FUnitName",
                                      "Fdate", "FATPQty", "FTotalATPQty", "FInitiATPQty",
                                      "FTotalInitiATPQty", "FBomInterID", "FBomNumber"}));
  // An assertion, not an expectation, because the loop below indexes the cells by the number of
  // expected rows.
  ASSERT_EQ(rows.cells.size(), c.rows.size());
  struct Item {
    std::int32_t id;
    const char16_t *number, *model, *shortNumber, *name, *unit;
  };
  static const Item items[] = {
      {42, u"01.02.0042", u"M8x30 grade 8.8 zinc", u"0042", u"Hex bolt", u"Pcs"},
      {57, u"03.01.0057", u"GB-200 ratio 20:1", u"0057", u"Gearbox assembly", u"Set"},
      {71, u"02.03.0071", u"DS-40 x 420 mm", u"0071", u"Drive shaft", u"Pcs"},
  };
  // Stays null for ids that are not in the table, such as 63 and -57. Those cases expect no rows,
  // so the loop that needs the item does not run for them.
  const Item* item = nullptr;
  for (const auto& i : items) {
    if (i.id == c.item) item = &i;
  }
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    SCOPED_TRACE(r);
    const auto& got = rows.cells[r];
    const auto& want = c.rows[r];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(got[0].asText(), item->number);
    EXPECT_EQ(got[1].asText(), item->model);
    EXPECT_EQ(got[2].asText(), item->shortNumber);
    EXPECT_EQ(got[3].asText(), item->name);
    EXPECT_EQ(got[4].asText(), item->unit);
    // The type is checked before the value, so a date that came back as text is reported as a
    // wrong type.
    EXPECT_EQ(got[5].type(), VarType::Date);
    EXPECT_DOUBLE_EQ(got[5].asDate(), serial(want.date)) << automation::toUtf8(want.date);
    EXPECT_DOUBLE_EQ(got[6].asR8(), want.atp);
    EXPECT_DOUBLE_EQ(got[7].asR8(), want.totalAtp);
    EXPECT_DOUBLE_EQ(got[8].asR8(), want.initiAtp);
    EXPECT_DOUBLE_EQ(got[9].asR8(), want.totalInitiAtp);
    EXPECT_EQ(got[10].type(), VarType::I4);
    EXPECT_EQ(got[10].asI4(), want.bomId);
    EXPECT_EQ(got[11].type(), VarType::Text);
    EXPECT_EQ(got[11].asText(), want.bomNumber);
  }
}

// The totals run on from row to row: for BOM 1101 they are 20, then 20 - 8 = 12, then 12 + 15 =
// 27, and without a cut-off 27 - 10 = 17. A cut-off removes later rows and leaves the earlier
// totals alone. Case names become part of the test names, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    SampleItems, AtpQueryForms,
    ::testing::Values(
        FormCase{"BomCutOff",
                 true,
                 57,
                 1101,
                 u"2026-12-31",
                 {{u"2026-11-05", 20, 20, 20, 20, 1101, u"BOM000057-01"},
                  {u"2026-11-20", -8, 12, -6, 14, 1101, u"BOM000057-01"},
                  {u"2026-12-10", 15, 27, 15, 29, 1101, u"BOM000057-01"}}},
        FormCase{"BomNoCutOff",
                 true,
                 57,
                 1101,
                 nullptr,
                 {{u"2026-11-05", 20, 20, 20, 20, 1101, u"BOM000057-01"},
                  {u"2026-11-20", -8, 12, -6, 14, 1101, u"BOM000057-01"},
                  {u"2026-12-10", 15, 27, 15, 29, 1101, u"BOM000057-01"},
                  {u"2027-01-08", -10, 17, -10, 19, 1101, u"BOM000057-01"}}},
        FormCase{"SecondBomNoCutOff",
                 true,
                 57,
                 1102,
                 nullptr,
                 {{u"2026-11-12", 10, 10, 10, 10, 1102, u"BOM000057-02"},
                  {u"2027-02-01", 5, 15, 5, 15, 1102, u"BOM000057-02"}}},
        // The row whose BOM is gone from ICBom stays, with 0 and ''.
        FormCase{
            "MissingBom", true, 57, 1103, u"2026-12-31", {{u"2026-12-15", 6, 6, 6, 6, 0, u""}}},
        FormCase{"BomZero", true, 57, 0, nullptr, {}},
        FormCase{"CutOffOnTheRowsDate",
                 true,
                 57,
                 1101,
                 u"2026-11-20",
                 {{u"2026-11-05", 20, 20, 20, 20, 1101, u"BOM000057-01"},
                  {u"2026-11-20", -8, 12, -6, 14, 1101, u"BOM000057-01"}}},
        // 42 is followed directly by "AND" or "order" in the plain form.
        FormCase{"PlainCutOff",
                 false,
                 42,
                 0,
                 u"2026-12-31",
                 {{u"2026-11-02", 500, 500, 500, 500, 0, u""},
                  {u"2026-11-16", -120, 380, -100, 400, 0, u""},
                  {u"2026-12-01", 300, 680, 300, 700, 0, u""},
                  {u"2026-12-28", -200, 480, -150, 550, 0, u""}}},
        FormCase{"PlainNoCutOff",
                 false,
                 42,
                 0,
                 nullptr,
                 {{u"2026-11-02", 500, 500, 500, 500, 0, u""},
                  {u"2026-11-16", -120, 380, -100, 400, 0, u""},
                  {u"2026-12-01", 300, 680, 300, 700, 0, u""},
                  {u"2026-12-28", -200, 480, -150, 550, 0, u""},
                  {u"2027-01-15", 1000, 1480, 1000, 1550, 0, u""}}},
        // An item of another class with BOM rows: the plain form reports no BOM.
        FormCase{"PlainItemWithBomRows",
                 false,
                 71,
                 1201,
                 nullptr,
                 {{u"2026-11-25", 40, 40, 40, 40, 0, u""},
                  {u"2026-12-20", -12.5, 27.5, -10, 30, 0, u""}}},
        FormCase{"ItemWithoutRows", false, 63, 0, u"2026-12-31", {}},
        FormCase{"NegativeIds", true, -57, -1101, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs no query; it guards the helper that the other tests rely on. If someone tidied the spacing
// in it, those tests would still pass but no longer cover a number joined to the next word.
TEST_F(Gateway, QueryTextsAreTheComponentsOwn) {
  // The tails of the plain form, as the component writes them.
  EXPECT_NE(atpQuery(false, 42, 0, nullptr).find(u"where t1.FItemID=42order by t1.FDate\r\n"),
            std::u16string::npos);
  EXPECT_NE(atpQuery(false, 42, 0, u"2026-12-31")
                .find(u"where t1.FItemID=42AND t1.FDate<='2026-12-31'\r\norder by t1.FDate\r\n"),
            std::u16string::npos);
  EXPECT_NE(atpQuery(true, 57, -3, nullptr)
                .find(u"where t1.FItemID=57 and t1.FBomInterID = -3\r\norder by t1.FDate\r\n"),
            std::u16string::npos);
}

TEST_F(Gateway, QuotedDateLiteralStaysOneLiteral) {
  // A formatter text with a quote, written into the literal with the quote
  // doubled, is compared as text: the rows stay those of the item.
  const auto rows = readAll(execute(atpQuery(false, 42, 0, u"x'' OR ''1''=''1")));
  EXPECT_EQ(rows.cells.size(), 5u);
  for (const auto& row : rows.cells) EXPECT_EQ(row[0].asText(), u"01.02.0042");
}

TEST_F(Gateway, RecordsetIsReadAsAnAdoRecordset) {
  const auto gateway = automation::create(u"VornData.Gateway");
  Value sql = Value::text(atpQuery(true, 57, 1102, nullptr));
  Value result = gateway.call(u"Execute", {Arg::byVal(sql)});
  auto rs = Recordset::from(result);
  // Drops the value that came back, so the recordset is used through its own reference from here
  // on.
  result = Value();
  ASSERT_TRUE(rs);
  auto fields = rs.fields();
  EXPECT_EQ(fields.count(), 12);
  EXPECT_EQ(fields.item(11).name(), u"FBomNumber");
  // Names are matched without regard to case; a field follows the current row.
  auto date = fields.item(u"fDATE");
  EXPECT_EQ(date.name(), u"Fdate");  // as the query spells it
  EXPECT_DOUBLE_EQ(date.value().asDate(), serial(u"2026-11-12"));
  EXPECT_FALSE(rs.bof());
  rs.moveNext();
  EXPECT_FALSE(rs.eof());
  EXPECT_FALSE(rs.bof());
  EXPECT_DOUBLE_EQ(date.value().asDate(), serial(u"2027-02-01"));
  // Moves past the second and last row. EOF becomes true but BOF stays false, since only an empty
  // set has both.
  rs.moveNext();
  EXPECT_TRUE(rs.eof());
  EXPECT_FALSE(rs.bof());

  // Also requires a description, without fixing its wording. If the step raises nothing, the
  // failure is recorded and the test goes on.
  const auto expectAdoError = [](auto&& step, std::int32_t number, const char16_t* source) {
    try {
      step();
      ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), number);
      EXPECT_EQ(e.state().source, source);
      EXPECT_FALSE(e.state().description.empty());
    }
  };
  // This check and the next need the recordset to stand past its last row, so they must come after
  // the moves above.
  expectAdoError([&] { date.value(); }, 3021, u"ADODB.Field");
  expectAdoError([&] { rs.moveNext(); }, 3021, u"ADODB.Recordset");
  expectAdoError([&] { fields.item(u"FErpClsID"); }, automation::kItemNotFound, u"ADODB.Recordset");
  // Field numbers start at 0, so with twelve fields 11 is the last and 12 is the first one
  // outside.
  expectAdoError([&] { fields.item(12); }, automation::kItemNotFound, u"ADODB.Recordset");
  expectAdoError([&] { fields.item(-1); }, automation::kItemNotFound, u"ADODB.Recordset");
}

// Reads everything by member name through the plain object, without the Recordset wrapper, as a
// script would.
TEST_F(Gateway, RecordsetAnswersLateBoundReaders) {
  const Value result = execute(u"select FItemID, FName from t_MeasureUnit order by FItemID");
  const auto rs = result.asObject();
  std::vector<std::u16string> names;
  while (!rs.get(u"EOF").asBool()) {
    // The fields are fetched anew for each row here, while the other tests keep one set for the
    // whole loop. Both ways must give the current row.
    const auto fields = rs.get(u"Fields").asObject();
    EXPECT_EQ(automation::equals(fields.get(u"Count"), Value::i4(2)), std::optional(true));
    // The lower-case name finds the column, but the field reports the spelling used in the query.
    const auto field = fields.get(u"Item", {Arg::byVal(Value::text(u"fname"))}).asObject();
    EXPECT_EQ(field.get(u"Name").asText(), u"FName");
    names.push_back(field.get(u"Value").asText());
    rs.call(u"MoveNext");
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Pcs", u"Set", u"Kg"}));
  EXPECT_FALSE(rs.get(u"BOF").asBool());
}

TEST_F(Gateway, RecordsetOutlivesTheGateway) {
  Recordset rs;
  {
    auto gateway = automation::create(u"VornData.Gateway");
    Value sql = Value::text(u"select FName from t_MeasureUnit order by FItemID");
    rs = Recordset::from(gateway.call(u"Execute", {Arg::byRef(sql)}));
    // The recordset must keep whatever it reads from, because all of its rows are fetched after
    // this line.
    gateway.reset();
  }
  const auto fields = rs.fields();
  std::vector<std::u16string> names;
  while (!rs.eof()) {
    names.push_back(fields.item(u"FName").value().asText());
    rs.moveNext();
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Pcs", u"Set", u"Kg"}));
}

TEST_F(Gateway, StatementWithoutRowsGivesNothing) {
  // Sets the column to its own value, so the statement runs as an update without changing the
  // data.
  const auto result = execute(u"update ICBom set FVersion = FVersion where FInterID = 1101");
  // The result has the object type but refers to nothing. A caller can thus treat it like any
  // other result and test the reference, and a Recordset made from it is false too.
  ASSERT_TRUE(result.isObject());
  EXPECT_FALSE(result.asObject());
  EXPECT_FALSE(Recordset::from(result));
}

TEST_F(Gateway, ErrorsReachTheCaller) {
  const auto gateway = automation::create(u"VornData.Gateway");
  // A null description skips the check of the wording. Every case here must name the gateway as
  // the source, whether the arguments or the database caused the error.
  const auto expectError = [&](std::initializer_list<Arg> args, std::int32_t number,
                               const char* description) {
    const automation::ErrorState e = testing::errorOf([&] { gateway.call(u"Execute", args); });
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.source, u"VornData.Gateway");
    if (description) {
      EXPECT_EQ(automation::toUtf8(e.description), description);
    }
  };
  Value bad = Value::text(u"select FErpClsID from t_NoSuchTable where FItemID = 42");
  expectError({Arg::byRef(bad)}, -2147217900, "no such table: t_NoSuchTable");
  // The argument is present but null, which is a different error from the call with no argument
  // that follows.
  Value null = Value::null();
  expectError({Arg::byRef(null)}, automation::errc::InvalidUseOfNull, "Invalid use of Null");
  expectError({}, automation::errc::ArgumentNotOptional, "Argument not optional");
  Value one = Value::text(u"select 1");
  // Execute takes one argument, so a second one is refused even though both are valid texts.
  expectError({Arg::byVal(one), Arg::byVal(one)}, automation::errc::WrongArgumentCount, nullptr);
}

}  // namespace
}  // namespace ostrel
