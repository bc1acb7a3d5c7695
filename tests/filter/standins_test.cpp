// BuildFilter with the stand-in host: its foundation classes, date
// formatter and gateway over the sample database. The query that the filter
// holds, run by the gateway, gives the rows that a person reading the sample
// data expects.
#include "host/standins.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "component/clsATP.h"
#include "host/foundation.h"

namespace ostrel::testing::filter {
namespace {

using automation::Arg;
using automation::Object;
using automation::Recordset;
using automation::Value;
using automation::ValueMap;
using automation::VarType;

constexpr double k20261201 = 46357.0;
constexpr double k20261231 = 46387.0;

struct Query {
  const char* name;
  std::int32_t itemId;
  double date;
  std::int32_t bomId;
  std::vector<std::string> rows;  // "Fdate FBomInterID FBomNumber"
};

void PrintTo(const Query& q, std::ostream* os) { *os << q.name; }

std::vector<Query> queries() {
  return {
      // Item 57 is of class 7: the BOM form keeps the rows of the one BOM.
      {"BomItemCutoff",
       57,
       k20261231,
       1101,
       {"11/5/2026 1101 BOM000057-01", "11/20/2026 1101 BOM000057-01",
        "12/10/2026 1101 BOM000057-01"}},
      {"BomItemNoCutoff",
       57,
       0.0,
       1102,
       {"11/12/2026 1102 BOM000057-02", "2/1/2027 1102 BOM000057-02"}},
      // A row whose BOM is gone from ICBom stays, with 0 and ''.
      {"BomItemMissingBom", 57, 0.0, 1103, {"12/15/2026 0 "}},
      // Item 42 is a purchased part: the plain form, 0 and '' for the BOM.
      {"PlainItemNoCutoff",
       42,
       0.0,
       0,
       {"11/2/2026 0 ", "11/16/2026 0 ", "12/1/2026 0 ", "12/28/2026 0 ", "1/15/2027 0 "}},
      // The cut-off day itself is included; later rows are dropped.
      {"PlainItemCutoff", 42, k20261201, 0, {"11/2/2026 0 ", "11/16/2026 0 ", "12/1/2026 0 "}},
      // Item 71 has a BOM but is not of class 7: the plain form ignores it.
      {"PlainItemWithBom", 71, k20261231, 1201, {"11/25/2026 0 ", "12/20/2026 0 "}},
      {"ItemWithoutRows", 63, 0.0, 0, {}},
  };
}

class StandInQueries : public ::testing::TestWithParam<Query> {
 protected:
  void SetUp() override {
    automation::setLocaleForTesting("en-US");
    automation::releaseThreadState();
    standIns_ = host::registerAll();
    foundation_ = host::registerFoundation();
  }
  void TearDown() override {
    automation::releaseThreadState();
    foundation_.reset();
    standIns_.clear();
  }

 private:
  std::vector<automation::ClassRegistration> standIns_;
  automation::FoundationRegistration foundation_;
};

TEST_P(StandInQueries, TheQueryGivesTheExpectedRows) {
  const Query& q = GetParam();
  Object filter = clsATP::Internals::BuildFilter(q.itemId, q.date, q.bomId);
  Value sql = ValueMap::from(filter).item(u"SQL");
  filter.reset();
  ASSERT_EQ(sql.type(), VarType::Text);

  Object gateway = automation::create(u"VornData.Gateway");
  Recordset rows = Recordset::from(gateway.call(u"Execute", {Arg::byRef(sql)}));
  gateway.reset();
  ASSERT_TRUE(rows) << automation::toUtf8(sql.asText());

  const auto fields = rows.fields();
  ASSERT_EQ(fields.count(), 12);
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < fields.count(); ++i)
    names.push_back(automation::toUtf8(automation::upperCase(fields.item(i).name())));
  // Column names as a reader matches them, without regard to case.
  EXPECT_EQ(names,
            (std::vector<std::string>{"FNUMBER", "FMODEL", "FSHORTNUMBER", "FNAME", "FUNITNAME",
                                      "FDATE", "FATPQTY", "FTOTALATPQTY", "FINITIATPQTY",
                                      "FTOTALINITIATPQTY", "FBOMINTERID", "FBOMNUMBER"}));
  std::vector<std::string> seen;
  while (!rows.eof()) {
    const Value date = fields.item(u"Fdate").value();
    std::string line = date.type() == VarType::Date
                           ? automation::toUtf8(automation::dateToText(date.asDate()))
                           : "not a date: " + automation::toUtf8(automation::toText(date));
    line += " " + automation::toUtf8(automation::toText(fields.item(u"FBomInterID").value()));
    line += " " + automation::toUtf8(automation::toText(fields.item(u"FBomNumber").value()));
    seen.push_back(line);
    rows.moveNext();
  }
  EXPECT_EQ(seen, q.rows) << automation::toUtf8(sql.asText());
}

INSTANTIATE_TEST_SUITE_P(SampleDatabase, StandInQueries, ::testing::ValuesIn(queries()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::testing::filter
