// The heading of a report without rows: the rows name the item, so when
// there are none the viewer looks up the item that was asked for (the
// command line tells it: OSTREL_REPORT_ITEM, OSTREL_REPORT_BOM and whether a
// cut-off date was given, OSTREL_REPORT_CUTOFF) through
// the host's data gateway, and finds why there are no rows: the item has
// none at all (of that BOM), or none up to the cut-off date.
#include <charconv>
#include <string>

#include "automation/error.h"
#include "automation/recordset.h"
#include "automation/text.h"
#include "host/viewer.h"

namespace ostrel::host {

namespace {

using automation::Arg;
using automation::Object;
using automation::Value;

// An ID as the command line writes it: decimal digits within 32 bits, an
// optional "-". Anything else is not put into a query.
std::optional<std::int32_t> idIn(std::u16string_view text) {
  const std::string ascii = automation::toUtf8(text);
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (ascii.empty() || ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return v;
}

// The first row of a query's result through a new gateway, as the viewer
// shows cells (UTF-8); no row, no values.
std::vector<std::string> firstRow(const std::u16string& text) {
  Object gateway = automation::create(u"VornData.Gateway");
  Value sql = Value::text(text);
  const Value result = gateway.call(u"Execute", {Arg::byRef(sql)});
  gateway.reset();
  const automation::Recordset rows = automation::Recordset::from(result);
  std::vector<std::string> out;
  if (!rows || rows.eof()) return out;
  const automation::Fields fields = rows.fields();
  for (std::int32_t i = 0; i < fields.count(); ++i) {
    out.push_back(automation::toUtf8(cellText(fields.item(i).value())));
  }
  return out;
}

std::u16string decimal(std::int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

std::optional<RequestedItem> lookUpRequestedItem(std::u16string_view itemSetting,
                                                 std::u16string_view bomSetting, bool cutOff) {
  const std::optional<std::int32_t> item = idIn(itemSetting);
  if (!item) return std::nullopt;
  const std::optional<std::int32_t> bom = bomSetting.empty() ? 0 : idIn(bomSetting);
  if (!bom) return std::nullopt;
  try {
    const std::vector<std::string> found = firstRow(
        u"select t2.FNumber, t2.FName, t2.FModel, t2.FShortNumber, t3.FName as FUnitName, "
        u"t2.FErpClsID from t_ICItem t2 left join t_MeasureUnit t3 on t2.FUnitID = t3.FItemID "
        u"where t2.FItemID = " +
        decimal(*item));
    if (found.size() < 6) return std::nullopt;
    RequestedItem r;
    r.number = found[0];
    r.name = found[1];
    r.model = found[2];
    r.shortNumber = found[3];
    r.unit = found[4];
    // Items of class 7 are reported by BOM (without one, by their rows of
    // no BOM), the others by all their rows.
    const bool byBom = found[5] == "7";
    std::u16string rowsOf = u"select count(*) from ICItemATP where FItemID = " + decimal(*item);
    if (byBom) {
      rowsOf += u" and FBomInterID = " + decimal(*bom);
      if (*bom != 0) {
        r.bomId = automation::toUtf8(decimal(*bom));
        const std::vector<std::string> number =
            firstRow(u"select FBomNumber from ICBom where FInterID = " + decimal(*bom));
        if (!number.empty()) r.bomNumber = number[0];
      }
    }
    const std::vector<std::string> count = firstRow(rowsOf);
    const std::string all = count.empty() ? std::string("0") : count[0];
    const std::string of = r.bomId.empty() ? std::string() : " of this BOM";
    const std::string rows = all + (all == "1" ? " ATP row" : " ATP rows") + of;
    if (all == "0") {
      r.reason = "No rows: the item has no ATP rows" + of + " at all";
    } else if (cutOff) {
      r.reason = "No rows up to the cut-off date: the item's " + rows + " all come after it";
    } else {
      r.reason = "No rows: the item has " + rows + ", but the report's query gives none";
    }
    return r;
  } catch (const automation::Error&) {
    // A heading without the item is still a heading: the report goes on.
    return std::nullopt;
  }
}

}  // namespace ostrel::host
