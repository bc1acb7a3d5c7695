// The ATP filter and query: BuildFilter.
//
// The filter is a ValueMap: "Index" = 10 (I2), "Head" = a ValueList of one
// ValueMap entry ("FIndex" = 0 as I2, "FCaption" = the cut-off caption), and
// "SQL" = the ATP query. The item-class probe decides between the BOM form
// of the query (item class 7) and the plain form.
//
// Every object is held in a scoped handle, so that an error from any step
// leaves with everything released, the half-built filter included; nothing
// here traps an error.
#include <string>

#include "common/MMTS.h"
#include "component/clsATP.h"
#include "component/decimal.h"

namespace ostrel {

using namespace automation;

namespace {

constexpr char16_t kCrLf[] = u"\r\n";

// The item class whose items get the BOM form of the ATP query.
constexpr std::int16_t kBomItemClass = 7;

// The formatter's result as it joins into a text: Null joins as the empty
// text, as the text-join operator treats it; anything else converts to text.
std::u16string joinedText(const Value& value) {
  return value.isNull() ? std::u16string() : toText(value);
}

// The text for the inside of a quoted SQL literal: each single quote
// doubled, so that no text can end the literal and change the query.
std::u16string insideLiteral(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

// The main text of the ATP query, up to the date condition, in a string
// with room for the rest of the query.
std::u16string mainText(bool bomForm, std::int32_t aItemID, std::int32_t lBomInterID) {
  // Each line ends with CR LF; the constant lines go in as one piece each.
  std::u16string sql;
  sql.reserve(640);
  sql +=
      u"select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate\r\n"
      u" ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty\r\n";
  sql +=
      bomForm
          ? u" ,IsNull(b1.FInterID,0) as FBomInterID , IsNull(b1.FBomNumber,'') as FBomNumber \r\n"
          : u" ,0 as FBomInterID , '' as FBomNumber \r\n";
  sql +=
      u"from ICItemATP t1 \r\n"
      u"inner join t_ICItem t2 on t1.FItemID=t2.FItemID\r\n"
      u"inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID\r\n";
  if (bomForm) {
    sql +=
        u"left join ICBom b1 on t1.FBomInterID=b1.FInterID\r\n"
        u"where t1.FItemID=";
    sql += decimal(aItemID);
    sql += u" and t1.FBomInterID = ";
    sql += decimal(lBomInterID);
    sql += kCrLf;
  } else {
    // No line break after the item ID: the date condition or the sort
    // follows the digits directly.
    sql += u"where t1.FItemID=";
    sql += decimal(aItemID);
  }
  return sql;
}

// The item-class probe: true when the item's first row in t_ICItem holds
// class 7. Nothing from Execute, an empty recordset and any other class
// (Null, and any value that is neither a number nor text) give false.
bool isBomItem(std::int32_t aItemID) {
  Recordset recordset;
  {
    Value sql = Value::text(u"select FErpClsID from t_ICItem where FItemID = " + decimal(aItemID));
    Object gateway = create(u"VornData.Gateway");
    {
      const Value result = gateway.call(u"Execute", {Arg::byRef(sql)});
      recordset = Recordset::from(result);
    }
    gateway.reset();
  }
  if (!recordset) return false;

  // Both flags are always read, EOF first.
  const bool eof = recordset.eof();
  const bool bof = recordset.bof();
  bool bomItem = false;
  if (!eof && !bof) {
    Value itemClass;
    {
      Fields fields = recordset.fields();
      Field field = fields.item(u"FErpClsID");
      itemClass = field.value();
      field.reset();
      fields.reset();
    }
    // Numbers of any width by value; Null and whatever is no number or text
    // give the plain form.
    bomItem = equalsNumber(itemClass, kBomItemClass);
  }
  recordset.reset();
  return bomItem;
}

}  // namespace

Object clsATP::BuildFilter(std::int32_t aItemID, double aDate, std::int32_t lBomInterID) {
  ErrorSource source(kSource);

  ValueMap root = ValueMap::createNew();
  // Created before anything needs it: without a formatter no filter is made.
  Object formatter = create(u"VornLocale.DateFormatter");
  {
    Value index = Value::i2(10);
    root.storeValue(u"Index", index);
  }

  ValueList head = ValueList::createNew();
  ValueMap entry = ValueMap::createNew();
  {
    Value index = Value::i2(0);
    entry.storeValue(u"FIndex", index);
  }

  // The cut-off caption: the phrase in the user's language, then directly
  // the platform's date text (short date, time of day when not midnight).
  std::u16string caption;
  {
    std::int32_t padMode = 0;
    if (aDate != 0.0) {
      caption = MMTS::LoadLocalString(u"查询截止日期：", padMode);
      caption += dateToText(aDate);
    } else {
      caption = MMTS::LoadLocalString(u"查询截止日期：全部", padMode);
    }
  }
  {
    Value text = Value::text(caption);
    entry.storeValue(u"FCaption", text);
  }
  {
    const Value item = Value::object(entry.object());
    std::int32_t index = 0;
    head.add(item, index);
  }
  entry.reset();
  {
    Value list = Value::object(head.object());
    root.storeObject(u"Head", list);
  }
  head.reset();

  const bool bomForm = isBomItem(aItemID);

  // The formatter is asked in both forms, also when there is no cut-off.
  std::u16string formatted;
  {
    const Value pattern = Value::text(u"YYYY-MM-DD");
    Value date = Value::date(aDate);
    formatted =
        joinedText(formatter.call(u"VornDateFormat", {Arg::byVal(pattern), Arg::byRef(date)}));
  }

  std::u16string sql = mainText(bomForm, aItemID, lBomInterID);
  if (aDate != 0.0) {
    sql += u"AND t1.FDate<='";
    sql += insideLiteral(formatted);
    sql += u"'";
    sql += kCrLf;
  }
  sql += u"order by t1.FDate";
  sql += kCrLf;
  {
    Value text = Value::text(sql);
    root.storeValue(u"SQL", text);
  }

  Object filter = root.object();
  root.reset();
  formatter.reset();
  return filter;
}

}  // namespace ostrel
