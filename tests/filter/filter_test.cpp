// BuildFilter over the recording host: the filter as a reader sees it, the
// exact ATP query, the host calls in order with their arguments, and every
// failure leaving as the error that the failing step raised with nothing
// held.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "component/clsATP.h"
#include "tests/differential/typed_value.h"
#include "tests/filter/fakes.h"
#include "tests/support/other_value.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace ostrel::testing::filter {
namespace {

using automation::Error;
using automation::ValueList;
using automation::ValueMap;

#ifdef _WIN32
// The suite's thread is a single-threaded apartment, as a client's is.
class Apartment : public ::testing::Environment {
 public:
  // A successful CoInitializeEx, including one that finds the thread already initialised, must be
  // balanced by the CoUninitialize in TearDown.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest owns
// the object and deletes it, so nothing here may.
const auto* const apartment = ::testing::AddGlobalTestEnvironment(new Apartment);
#endif

// Within this unnamed namespace these four names, and the Probe enum below, hide those of the same
// spelling in fakes.h. Unqualified uses in this file therefore mean the ones declared here.
constexpr char16_t kFormatter[] = u"VornLocale.DateFormatter";
constexpr char16_t kGateway[] = u"VornData.Gateway";
constexpr char16_t kLanguageSource[] = u"VornLocale.LanguageSource";
constexpr char16_t kCatalog[] = u"VornText.Catalog";

// The phrases themselves are the catalog keys, full-width colon included. They must match to the
// character, or the fake catalog answers "?" instead of a translation.
constexpr char16_t kPhraseDate[] = u"查询截止日期：";
constexpr char16_t kPhraseAll[] = u"查询截止日期：全部";

// The main text lines that both forms share, as the query spells them.
constexpr char16_t kLines12[] =
    u"select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate\r\n"
    u" ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty\r\n";
// The spaces before the commas and line ends count, since the tests compare the whole query as
// text.
constexpr char16_t kBomLine3[] =
    u" ,IsNull(b1.FInterID,0) as FBomInterID , IsNull(b1.FBomNumber,'') as FBomNumber \r\n";
// Both forms give the same two column names; the plain one fills them with 0 and an empty string,
// as it has no b1 table to read.
constexpr char16_t kPlainLine3[] = u" ,0 as FBomInterID , '' as FBomNumber \r\n";
constexpr char16_t kLines456[] =
    u"from ICItemATP t1 \r\n"
    u"inner join t_ICItem t2 on t1.FItemID=t2.FItemID\r\n"
    u"inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID\r\n";
// Only the form that reads b1 in its third line has this join.
constexpr char16_t kBomLine7[] = u"left join ICBom b1 on t1.FBomInterID=b1.FInterID\r\n";

// What Execute gives back in a case.
enum class Probe { Class, Nothing, NotRecordset };

// One row of the table: the arguments of BuildFilter, then what the host answers, then the caption
// and query that must come out.
struct Case {
  const char* name;
  std::int32_t itemId;
  double date;
  std::int32_t bomId;
  Probe probe;
  RowSpec row;               // for Probe::Class
  std::u16string formatted;  // what the formatter answers
  std::u16string caption;
  std::u16string sql;
  // When true, three Field records are expected: create, Value and destroy. It is false when
  // Execute gives Nothing or either end flag is set, and then no Field may be made at all.
  bool readsClass;  // the probe reads Fields.Item("FErpClsID").Value
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Both flags are false, so there is a current row and the reader goes on to the item class.
RowSpec rowOf(Value itemClass) {
  return RowSpec{
      Value::boolean(false), Value::boolean(false), {{u"FErpClsID", std::move(itemClass)}}};
}

// The column still holds 7, the class that selects the BOM form. Code that ignored the flags would
// build that form and miss the plain query that these cases expect.
RowSpec emptyRow(Value eof, Value bof) {
  return RowSpec{std::move(eof), std::move(bof), {{u"FErpClsID", Value::i2(7)}}};
}

// The phrases as the fake catalog translates them.
std::u16string translated(std::u16string_view key) {
  // An unknown key gives "?", so a misspelt phrase shows up as a wrong caption and cannot pass for
  // an untranslated one.
  if (key == kPhraseDate) return u"Cut-off date:";
  if (key == kPhraseAll) return u"Cut-off date: all";
  return u"?";
}

// The item number is followed directly by the next word, "42order by" here and "42AND" in the
// dated form. The comparison is exact, so a space added in the query must be added in these texts
// too.
const std::u16string kPlain42All = std::u16string(kLines12) + kPlainLine3 + kLines456 +
                                   u"where t1.FItemID=42order by t1.FDate\r\n";
const std::u16string kPlain42Dated = std::u16string(kLines12) + kPlainLine3 + kLines456 +
                                     u"where t1.FItemID=42AND t1.FDate<='2026-12-31'\r\n"
                                     u"order by t1.FDate\r\n";
// In the BOM form the BOM condition and a line end stand between the item number and the cut-off,
// and the cut-off has a line of its own.
const std::u16string kBom42Dated = std::u16string(kLines12) + kBomLine3 + kLines456 + kBomLine7 +
                                   u"where t1.FItemID=42 and t1.FBomInterID = 12\r\n"
                                   u"AND t1.FDate<='2026-12-31'\r\n"
                                   u"order by t1.FDate\r\n";
// A BOM id of 0 is still written as a condition: the item class alone chooses the form, not the
// id.
const std::u16string kBom42All = std::u16string(kLines12) + kBomLine3 + kLines456 + kBomLine7 +
                                 u"where t1.FItemID=42 and t1.FBomInterID = 0\r\n"
                                 u"order by t1.FDate\r\n";

// The cases vary one thing at a time: the form, the cut-off, the type of the class value, the
// signs and limits of the ids, the recordset's flags and the formatter's text. Where the date is 0
// the formatter still answers 1899-12-30, and the expected query shows that this answer is not
// used.
std::vector<Case> cases() {
  const double kDay = 46387.0;      // 2026-12-31
  // The whole part counts days from 1899-12-30 and the fraction is the time, so .5 is noon. The
  // caption shows that time, while the query takes only the day that the formatter returns.
  const double kNoonDay = 46387.5;  // 2026-12-31 12:00
  return {
      {"PlainNoCutoff", 42, 0.0, 0, Probe::Class, rowOf(Value::i2(1)), u"1899-12-30",
       u"Cut-off date: all", kPlain42All, true},
      {"PlainCutoff", 42, kDay, 0, Probe::Class, rowOf(Value::i2(2)), u"2026-12-31",
       u"Cut-off date:12/31/2026", kPlain42Dated, true},
      {"BomCutoffWithTime", 42, kNoonDay, 12, Probe::Class, rowOf(Value::i2(7)), u"2026-12-31",
       u"Cut-off date:12/31/2026 12:00:00 PM", kBom42Dated, true},
      {"BomNoCutoffZeroBom", 42, 0.0, 0, Probe::Class, rowOf(Value::i2(7)), u"1899-12-30",
       u"Cut-off date: all", kBom42All, true},
      {"BomClassAsI4", 42, 0.0, 0, Probe::Class, rowOf(Value::i4(7)), u"1899-12-30",
       u"Cut-off date: all", kBom42All, true},
      {"BomClassAsR8", 42, 0.0, 0, Probe::Class, rowOf(Value::r8(7.0)), u"1899-12-30",
       u"Cut-off date: all", kBom42All, true},
      {"NegativeIds", -3, 0.0, -9, Probe::Class, rowOf(Value::i2(7)), u"1899-12-30",
       u"Cut-off date: all",
       std::u16string(kLines12) + kBomLine3 + kLines456 + kBomLine7 +
           u"where t1.FItemID=-3 and t1.FBomInterID = -9\r\norder by t1.FDate\r\n",
       true},
      {"NegativeItemPlain", -2147483647 - 1, kDay, 0, Probe::Class, rowOf(Value::i2(0)),
       u"2026-12-31", u"Cut-off date:12/31/2026",
       std::u16string(kLines12) + kPlainLine3 + kLines456 +
           u"where t1.FItemID=-2147483648AND t1.FDate<='2026-12-31'\r\norder by t1.FDate\r\n",
       true},
      // lBomInterID is not used anywhere in the plain form.
      {"OtherClassWithBom", 42, 0.0, 5555, Probe::Class, rowOf(Value::i2(3)), u"1899-12-30",
       u"Cut-off date: all", kPlain42All, true},
      {"NullClass", 42, 0.0, 12, Probe::Class, rowOf(Value::null()), u"1899-12-30",
       u"Cut-off date: all", kPlain42All, true},
      {"NothingFromExecute",
       42,
       0.0,
       12,
       Probe::Nothing,
       {},
       u"1899-12-30",
       u"Cut-off date: all",
       kPlain42All,
       false},
      {"EmptyRecordset", 42, kDay, 12, Probe::Class,
       emptyRow(Value::boolean(true), Value::boolean(true)), u"2026-12-31",
       u"Cut-off date:12/31/2026", kPlain42Dated, false},
      // Any nonzero flag counts as true, also one that is not -1.
      {"EofOnlyAsOne", 42, 0.0, 12, Probe::Class, emptyRow(Value::i2(1), Value::i2(0)),
       u"1899-12-30", u"Cut-off date: all", kPlain42All, false},
      {"BofOnly", 42, 0.0, 12, Probe::Class, emptyRow(Value::i2(0), Value::i2(-1)), u"1899-12-30",
       u"Cut-off date: all", kPlain42All, false},
      // -0.0 is no cut-off, like 0.
      {"NegativeZeroDate", 42, -0.0, 0, Probe::Class, rowOf(Value::i2(1)), u"1899-12-30",
       u"Cut-off date: all", kPlain42All, true},
      // The formatter's text goes inside the literal with its quotes doubled.
      {"QuoteInFormattedDate", 42, kDay, 0, Probe::Class, rowOf(Value::i2(1)), u"x' OR '1'='1",
       u"Cut-off date:12/31/2026",
       std::u16string(kLines12) + kPlainLine3 + kLines456 +
           u"where t1.FItemID=42AND t1.FDate<='x'' OR ''1''=''1'\r\norder by t1.FDate\r\n",
       true},
      // A formatter's answer far longer than a date, its quotes doubled
      // through the whole of it.
      {"LongFormattedDate", 42, kDay, 0, Probe::Class, rowOf(Value::i2(1)),
       std::u16string(300, u'\'') + std::u16string(500, u'9') + u"'end", u"Cut-off date:12/31/2026",
       std::u16string(kLines12) + kPlainLine3 + kLines456 + u"where t1.FItemID=42AND t1.FDate<='" +
           std::u16string(600, u'\'') + std::u16string(500, u'9') +
           u"''end'\r\norder by t1.FDate\r\n",
       true},
  };
}

// "Class#n:create", "Class#n.Member", "Class#n:destroy" of the classes that
// BuildFilter uses, and of the catalog only its LoadString calls.
std::vector<std::string> traceOf(const RecordingHost& host) {
  // The catalog's creation and property calls and the language source are left out, so the
  // expected lists hold the steps of the build and not the thread's language set-up.
  static const std::set<std::u16string> used = {kValueMap,  kValueList, kFormatter, kGateway,
                                                kRecordset, kFields,    kField};
  std::vector<std::string> out;
  for (const CallRecord& r : host.calls()) {
    const bool catalogLookup = r.progId == kCatalog && r.member == u"LoadString";
    if (!used.contains(r.progId) && !catalogLookup) continue;
    std::string line = u8(r.progId) + "#" + std::to_string(r.instance);
    if (r.kind == kCreate)
      line += ":create";
    else if (r.kind == kDestroy)
      line += ":destroy";
    else
      line += "." + u8(r.member);
    out.push_back(line);
  }
  return out;
}

// Objects made and not yet destroyed, in every class but the catalog that
// the thread keeps.
int heldObjects(const RecordingHost& host) {
  // Adds one for each create record and takes one off for each destroy. The language source is
  // counted, so a build that kept it would show here; the catalog is skipped because it lives on
  // with the thread.
  int held = 0;
  for (const CallRecord& r : host.calls()) {
    if (r.progId == kCatalog) continue;
    if (r.kind == kCreate) ++held;
    if (r.kind == kDestroy) --held;
  }
  return held;
}

// Gives each test a fresh host with the fakes that a build reaches. The handlers read probe, row
// and formatted through `this` at the time of the call, so a test may set them after SetUp and
// change them between builds.
class BuildFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::setLocaleForTesting("en-US");
    // The thread may hold a catalog from before. Dropping it makes the build create one from this
    // test's host, whose lookups can then be seen.
    automation::releaseThreadState();
    declareRecordsetFakes(host);
    // A class with a property but none of the recordset's members, for the cases where an object
    // of the wrong kind comes back.
    host.addUnregistered(u"Other").property(u"Name", Value::text(u"not a recordset"));
    host.add(kFormatter).on(u"VornDateFormat", [this](std::span<Param>) {
      return Value::text(formatted);
    });
    host.add(kGateway).on(u"Execute", [this](std::span<Param>) -> Value {
      switch (probe) {
        case Probe::Nothing:
          return Value::object(Object());
        case Probe::NotRecordset:
          return Value::object(host.make(u"Other"));
        case Probe::Class:
          break;
      }
      // The row is copied into the recordset, so each Execute gives a new one and later changes to
      // `row` do not touch those already made.
      return Value::object(makeRecordset(host, row));
    });
    host.add(kLanguageSource).property(u"CurrentLanguage", Value::text(u"en"));
    host.add(kCatalog)
        .property(u"ResFileBaseName")
        .property(u"LanguageID")
        .on(u"LoadString", [](std::span<Param> args) {
          return Value::text(translated(args.empty() ? u"" : args[0].value.asText()));
        });
  }
  // Runs before the fixture's members are destroyed, so the catalog that the thread holds goes
  // while its host is still there.
  void TearDown() override { automation::releaseThreadState(); }

 public:
  // From here on the members are public because the `arrange` functions of the failure table,
  // which are not members of the fixture, set probe and row through a reference.
  Object build(std::int32_t itemId, double date, std::int32_t bomId) {
    return clsATP::Internals::BuildFilter(itemId, date, bomId);
  }

  // Returns the error that a build raises. If a filter comes back instead, the test is marked as
  // failed and an empty state is returned, so the caller still runs its own checks. Exceptions of
  // other types are not caught here.
  ErrorState failureOf(std::int32_t itemId, double date, std::int32_t bomId) {
    try {
      Object filter = build(itemId, date, bomId);
      ADD_FAILURE() << "a filter was returned";
    } catch (const Error& e) {
      return e.state();
    }
    return {};
  }

  RecordingHost host;
  FoundationFakes foundation{host};
  Probe probe = Probe::Class;
  RowSpec row = rowOf(Value::i2(1));
  std::u16string formatted = u"2026-12-31";
};

// ------------------------------------------------------------------ the table

class BuildFilterCases : public BuildFilterTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BuildFilterCases, FilterAsAReaderSeesIt) {
  const Case& c = GetParam();
  // The handlers answer from these three, so they have to be set before the build.
  probe = c.probe;
  row = c.row;
  formatted = c.formatted;

  Object filter = build(c.itemId, c.date, c.bomId);
  ASSERT_TRUE(filter);
  {
    // The block ends the life of these wrappers and values before the held objects are counted.
    // One left alive would keep its object after filter.reset() and spoil the final count of 0.
    const ValueMap root = ValueMap::from(filter);
    // The order is part of the check: Index, Head, SQL is the order of the keys by position,
    // although Head is stored only once its list is complete.
    EXPECT_EQ(root.keys(), (std::vector<std::u16string>{u"Index", u"Head", u"SQL"}));
    const Value index = root.item(u"Index");
    // The type is asserted before the value is read, here and below. A number of the right value
    // but another type fails, and the test stops before a read that does not fit.
    ASSERT_EQ(index.type(), VarType::I2);
    EXPECT_EQ(index.asI2(), 10);

    const Value headValue = root.item(u"Head");
    ASSERT_EQ(headValue.type(), VarType::Object);
    const ValueList head = ValueList::from(headValue.asObject());
    ASSERT_EQ(head.count(), 1);
    // List positions start at 1, so this is the first and only entry.
    const Value entryValue = head.item(1);
    ASSERT_EQ(entryValue.type(), VarType::Object);
    const ValueMap entry = ValueMap::from(entryValue.asObject());
    EXPECT_EQ(entry.keys(), (std::vector<std::u16string>{u"FIndex", u"FCaption"}));
    const Value fIndex = entry.item(u"FIndex");
    ASSERT_EQ(fIndex.type(), VarType::I2);
    EXPECT_EQ(fIndex.asI2(), 0);
    const Value caption = entry.item(u"FCaption");
    ASSERT_EQ(caption.type(), VarType::Text);
    EXPECT_EQ(u8(caption.asText()), u8(c.caption));

    const Value sql = root.item(u"SQL");
    ASSERT_EQ(sql.type(), VarType::Text);
    EXPECT_EQ(u8(sql.asText()), u8(c.sql));
  }

  // The probe's text by reference, the formatter always once: the pattern
  // by value, then the date by reference.
  const auto gatewayCalls = host.callsTo(kGateway);
  ASSERT_EQ(gatewayCalls.size(), 3u);  // create, Execute, destroy and nothing else
  // Record 0 is the creation and record 2 the destruction, which leaves the Execute call at 1.
  const CallRecord& execute = gatewayCalls[1];
  EXPECT_EQ(u8(execute.member), "Execute");
  ASSERT_EQ(execute.args.size(), 1u);
  EXPECT_TRUE(execute.args[0].byRef);
  ASSERT_EQ(execute.args[0].type, VarType::Text);
  EXPECT_EQ(u8(execute.args[0].value.asText()),
            "select FErpClsID from t_ICItem where FItemID = " + std::to_string(c.itemId));

  std::vector<CallRecord> formats;
  for (const auto& r : host.callsTo(kFormatter))
    if (r.member == u"VornDateFormat") formats.push_back(r);
  // One call is expected with or without a cut-off, so the formatter must be asked even when its
  // answer goes nowhere.
  ASSERT_EQ(formats.size(), 1u);
  ASSERT_EQ(formats[0].args.size(), 2u);
  EXPECT_FALSE(formats[0].args[0].byRef);
  ASSERT_EQ(formats[0].args[0].type, VarType::Text);
  EXPECT_EQ(u8(formats[0].args[0].value.asText()), "YYYY-MM-DD");
  EXPECT_TRUE(formats[0].args[1].byRef);
  ASSERT_EQ(formats[0].args[1].type, VarType::Date);
  // The date arrives whole, with its time: 46387.5 in BomCutoffWithTime. For NegativeZeroDate the
  // comparison holds for either sign, as -0.0 equals 0.0.
  EXPECT_EQ(formats[0].args[1].value.asDate(), c.date);

  // The value the probe reads, only when the recordset has a current row.
  EXPECT_EQ(host.callsTo(kField).size(), c.readsClass ? 3u : 0u);

  // Only the filter is held; dropping it releases everything.
  EXPECT_EQ(heldObjects(host), 3) << "root, head list and head entry";
  // The filter owns the root, the root the list and the list the entry, so this one release must
  // bring the count from 3 to 0.
  filter.reset();
  EXPECT_EQ(heldObjects(host), 0);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, BuildFilterCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The item class as the host's recordset may hold it: a number of any width
// compares by value, and no other kind of value raises.
TEST_F(BuildFilterTest, ItemClassOfAnyWidthComparesByValueAndNothingElseRaises) {
  // With the item, date and BOM id fixed, the query can only tell which form was chosen. The
  // filter is dropped on return, so each pass starts without the last one's objects.
  auto sqlOf = [this] {
    const Object filter = build(42, 0.0, 0);
    return u8(ValueMap::from(filter).item(u"SQL").asText());
  };
  for (const NamedType& t : kNumberTypes) {
    SCOPED_TRACE(t.name);
    // 7 must give the BOM form and 8 the plain one for each type. The second half matters: without
    // it, code that took any number as a match would pass.
    row = rowOf(typedNumber(t.type, 7));
    EXPECT_EQ(sqlOf(), u8(kBom42All));
    row = rowOf(typedNumber(t.type, 8));
    EXPECT_EQ(sqlOf(), u8(kPlain42All));
  }
  const std::vector<std::pair<const char*, Value>> others = {
      {"an error value", errorValue()},
      {"an array", otherValue()},
      {"Nothing", Value::object(Object())},
      {"an object", Value::object(host.make(u"Other"))},
  };
  // None of these is a number, so each must give the plain form. A raise would leave sqlOf as an
  // exception and fail the test.
  for (const auto& [name, value] : others) {
    SCOPED_TRACE(name);
    row = rowOf(value);
    EXPECT_EQ(sqlOf(), u8(kPlain42All));
  }
  row = rowOf(Value::i2(1));
}

// ------------------------------------------------------------- order of calls

TEST_F(BuildFilterTest, CallsAndReleasesInOrderForTheBomForm) {
  row = rowOf(Value::i2(7));
  Object filter = build(42, 46387.0, 12);
  // The order fixes several lifetimes. The formatter is made right after the root but used last;
  // the gateway is gone before the recordset is read; Field, Fields and Recordset go in that
  // order. The two maps and the list have no destroy line because the filter still holds them.
  EXPECT_EQ(traceOf(host), (std::vector<std::string>{
                               "ValueMap#1:create",
                               "VornLocale.DateFormatter#1:create",
                               "ValueMap#1.StoreValue",
                               "ValueList#1:create",
                               "ValueMap#2:create",
                               "ValueMap#2.StoreValue",
                               "VornText.Catalog#1.LoadString",
                               "ValueMap#2.StoreValue",
                               "ValueList#1.Add",
                               "ValueMap#1.StoreObject",
                               "VornData.Gateway#1:create",
                               "VornData.Gateway#1.Execute",
                               "Recordset#1:create",
                               "VornData.Gateway#1:destroy",
                               "Recordset#1.EOF",
                               "Recordset#1.BOF",
                               "Recordset#1.Fields",
                               "Fields#1:create",
                               "Fields#1.Item",
                               "Field#1:create",
                               "Field#1.Value",
                               "Field#1:destroy",
                               "Fields#1:destroy",
                               "Recordset#1:destroy",
                               "VornLocale.DateFormatter#1.VornDateFormat",
                               "ValueMap#1.StoreValue",
                               "VornLocale.DateFormatter#1:destroy",
                           }));
  // The stores, with the key by value and the value by reference as their
  // interface takes them, carry the types that the filter holds.
  const auto maps = host.callsTo(kValueMap);
  std::vector<std::string> stores;
  // Turns each store into "instance key type", adding the number for an I2. Create and destroy
  // records carry no arguments of interest and are skipped; at() throws if a store has fewer than
  // two.
  for (const auto& r : maps) {
    if (r.kind == kCreate || r.kind == kDestroy) continue;
    std::string line = std::to_string(r.instance) + " " + u8(r.args.at(0).value.asText()) + " ";
    switch (r.args.at(1).type) {
      case VarType::I2:
        line += "I2 " + std::to_string(r.args[1].value.asI2());
        break;
      case VarType::Text:
        line += "Text";
        break;
      case VarType::Object:
        line += "Object";
        break;
      default:
        line += "other";
    }
    stores.push_back(line);
  }
  // Map 2, the head entry, is filled before Head is stored in map 1, and the query comes last.
  EXPECT_EQ(stores, (std::vector<std::string>{"1 Index I2 10", "2 FIndex I2 0", "2 FCaption Text",
                                              "1 Head Object", "1 SQL Text"}));
  // The records of Fields are create, Item and destroy, so index 1 is the lookup.
  const auto probeItem = host.callsTo(kFields).at(1);
  ASSERT_EQ(probeItem.args.size(), 1u);
  EXPECT_EQ(u8(probeItem.args[0].value.asText()), "FErpClsID");
}

TEST_F(BuildFilterTest, EmptyRecordsetReadsBothFlagsAndNoField) {
  // Both flags are true, yet both must be read: a short-circuit after EOF would lose the BOF line
  // from the expected list.
  row = emptyRow(Value::boolean(true), Value::boolean(true));
  Object filter = build(42, 0.0, 0);
  std::vector<std::string> recordset;
  // The prefix "Field" covers both Fields and Field, so either one being made would add a line and
  // fail the comparison.
  for (const auto& line : traceOf(host))
    if (line.starts_with("Recordset") || line.starts_with("Field")) recordset.push_back(line);
  EXPECT_EQ(recordset, (std::vector<std::string>{"Recordset#1:create", "Recordset#1.EOF",
                                                 "Recordset#1.BOF", "Recordset#1:destroy"}));
}

TEST_F(BuildFilterTest, NoCutoffAsksTheCatalogForTheAllPhrase) {
  Object filter = build(42, 0.0, 0);
  std::vector<std::string> keys;
  for (const auto& r : host.callsTo(kCatalog))
    if (r.member == u"LoadString") keys.push_back(u8(r.args.at(0).value.asText()));
  // Exactly one lookup, of the complete "all" phrase. The date phrase must not be asked for as
  // well, nor the caption be put together from parts.
  EXPECT_EQ(keys, std::vector<std::string>{u8(kPhraseAll)});
}

TEST_F(BuildFilterTest, WithoutATranslationTheCaptionIsThePhrase) {
  // A lookup that fails gives the phrase itself; the date follows directly.
  host.add(kCatalog).fail(u"LoadString", hostError(5, u"VornText.Catalog", u"broken"));
  Object filter = build(42, 46387.0, 0);
  const ValueMap root = ValueMap::from(filter);
  const ValueMap entry =
      ValueMap::from(ValueList::from(root.item(u"Head").asObject()).item(1).asObject());
  // The caption is checked with the colon of the phrase directly before the date, with no space
  // added.
  EXPECT_EQ(u8(entry.item(u"FCaption").asText()), u8(kPhraseDate) + "12/31/2026");
}

TEST_F(BuildFilterTest, ALongTranslationIsFollowedByTheDateWhole) {
  // The phrase is 2001 characters long and ends in a different letter, so a cut or a lost last
  // character shows. The handler refers to this local, which lives until the build is done.
  const std::u16string phrase = std::u16string(2000, u'p') + u"q";
  host.add(kCatalog).on(u"LoadString", [&phrase](std::span<Param>) { return Value::text(phrase); });
  Object filter = build(42, 46387.0, 0);
  const ValueMap root = ValueMap::from(filter);
  const ValueMap entry =
      ValueMap::from(ValueList::from(root.item(u"Head").asObject()).item(1).asObject());
  EXPECT_EQ(entry.item(u"FCaption").asText(), phrase + u"12/31/2026");
}

// ------------------------------------------------------------------ failures

struct Failure {
  const char* name;
  double date;
  // Sets up the one failure, after SetUp and before the build. It gets the fixture for probe and
  // row, the host for late-bound classes, and the foundation fakes for maps and lists.
  std::function<void(BuildFilterTest&, RecordingHost&, FoundationFakes&)> arrange;
  ErrorState expected;  // number 0: the platform error `platformNumber` with our source
  std::int32_t platformNumber = 0;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

// Serves both as the error that a fake raises and as the one expected to leave. Its own source and
// a description with a line break show that the error passes through without being rewritten.
ErrorState raised() {
  return hostError(-2147217865, u"Vorn.Host", u"raised by the host\r\nline 2");
}

class BuildFilterFailures : public BuildFilterTest,
                            public ::testing::WithParamInterface<Failure> {};

std::vector<Failure> failures() {
  using A = std::function<void(BuildFilterTest&, RecordingHost&, FoundationFakes&)>;
  // Makes the nth creation of a foundation class fail. For ValueMap, 1 is the root and 2 the head
  // entry, as the order test shows.
  auto failCreate = [](const char16_t* cls, int nth) -> A {
    return [cls, nth](BuildFilterTest&, RecordingHost&, FoundationFakes& f) {
      f.failCreation(cls, nth, raised());
    };
  };
  // Calls are counted over both maps together, so StoreValue 1 is Index, 2 is FIndex, 3 is
  // FCaption and 4 is SQL. Storing an entry earlier or later in the build shifts these numbers.
  auto failMap = [](const char16_t* member, int nth) -> A {
    return [member, nth](BuildFilterTest&, RecordingHost&, FoundationFakes& f) {
      f.valueMap.fail(member, raised(), nth);
    };
  };
  return {
      {"RootCreation", 46387.0, failCreate(kValueMap, 1), raised()},
      {"HeadListCreation", 46387.0, failCreate(kValueList, 1), raised()},
      {"HeadEntryCreation", 46387.0, failCreate(kValueMap, 2), raised()},
      {"FormatterNotCreatable",
       46387.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         h.add(kFormatter).refuseCreation();
       },
       {},
       automation::errc::CannotCreateObject},
      {"FormatterNotCreatableNoCutoff",
       0.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         // The formatter is created whether or not there is a cut-off, so a build with date 0
         // fails in the same way.
         h.add(kFormatter).refuseCreation();
       },
       {},
       automation::errc::CannotCreateObject},
      {"StoreIndex", 46387.0, failMap(u"StoreValue", 1), raised()},
      {"StoreFIndex", 46387.0, failMap(u"StoreValue", 2), raised()},
      {"StoreFCaption", 46387.0, failMap(u"StoreValue", 3), raised()},
      {"StoreSql", 46387.0, failMap(u"StoreValue", 4), raised()},
      {"StoreHead", 46387.0, failMap(u"StoreObject", 1), raised()},
      {"AddEntry", 46387.0,
       [](BuildFilterTest&, RecordingHost&, FoundationFakes& f) {
         f.valueList.fail(u"Add", raised());
       },
       raised()},
      {"GatewayNotCreatable",
       46387.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         h.add(kGateway).refuseCreation();
       },
       {},
       automation::errc::CannotCreateObject},
      {"ExecuteRaises", 46387.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         h.add(kGateway).fail(u"Execute", raised());
       },
       raised()},
      {"ExecuteGivesNoRecordset",
       46387.0,
       [](BuildFilterTest& t, RecordingHost&, FoundationFakes&) { t.probe = Probe::NotRecordset; },
       {},
       automation::errc::TypeMismatch},
      {"NoClassColumn", 46387.0,
       [](BuildFilterTest& t, RecordingHost&, FoundationFakes&) {
         // The recordset has a current row but no FErpClsID, so the error comes from the fake's
         // Fields.Item and must leave with its source and text unchanged.
         t.row =
             RowSpec{Value::boolean(false), Value::boolean(false), {{u"FItemID", Value::i4(42)}}};
       },
       hostError(automation::kItemNotFound, u"ADODB.Fields",
                 u"Item cannot be found in the collection corresponding to the requested name or "
                 u"ordinal.")},
      {"FieldValueRaises", 46387.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         // Field objects come from Fields.Item and not from a ProgID, so the class is reached here
         // without registering it.
         h.addUnregistered(kField).fail(u"Value", raised());
       },
       raised()},
      {"FormatterRaises", 46387.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         h.add(kFormatter).fail(u"VornDateFormat", raised());
       },
       raised()},
      {"FormatterRaisesNoCutoff", 0.0,
       [](BuildFilterTest&, RecordingHost& h, FoundationFakes&) {
         // The formatter's answer is not needed without a cut-off, yet its error must still leave
         // the build.
         h.add(kFormatter).fail(u"VornDateFormat", raised());
       },
       raised()},
  };
}

// Runs a build with one step made to fail, for item 42 and BOM id 0. It checks the error that
// leaves and that the objects made up to then have been released.
TEST_P(BuildFilterFailures, LeavesWithTheStepsErrorAndHoldsNothing) {
  const Failure& f = GetParam();
  f.arrange(*this, host, foundation);
  const ErrorState error = failureOf(42, f.date, 0);
  ErrorState expected = f.expected;
  // A refused creation or a wrong type has no host error to pass on, so what is expected is built
  // from the number, the component's own source and the platform's standard text.
  if (f.platformNumber != 0) {
    expected = hostError(f.platformNumber, clsATP::kSource,
                         automation::standardDescription(f.platformNumber));
  }
  EXPECT_EQ(show(error), show(expected));
  EXPECT_EQ(heldObjects(host), 0) << "something is still held, the half-built filter included";
}

INSTANTIATE_TEST_SUITE_P(Failures, BuildFilterFailures, ::testing::ValuesIn(failures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildFilterTest, WithoutTheFoundationClassesNothingIsMade) {
  // ValueMap not registered in the process: the platform's 429 with our
  // source, and the formatter is never created since the root comes first.
  foundation.unregister();
  const ErrorState error = failureOf(42, 0.0, 0);
  EXPECT_EQ(show(error),
            show(hostError(automation::errc::CannotCreateObject, clsATP::kSource,
                           automation::standardDescription(automation::errc::CannotCreateObject))));
  // Shows that the build stopped at the root: a formatter made and released again would leave the
  // held count at 0 but not this one.
  EXPECT_EQ(host.created(kFormatter), 0);
  EXPECT_EQ(heldObjects(host), 0);
}

}  // namespace
}  // namespace ostrel::testing::filter
