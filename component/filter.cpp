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
using namespace std::string_view_literals;

namespace {

constexpr std::u16string_view kCrLf = u"\r\n"sv;

// The item class whose items get the BOM form of the ATP query.
constexpr std::int16_t kBomItemClass = 7;

// Text written piece by piece into a buffer of its own, so that the query
// and the caption are made without a string of their own on the heap: the
// one copy is the Value that takes them. A text longer than the buffer (a
// formatter's answer of unusual length) goes on in a string.
class PieceText {
 public:
  PieceText() = default;
  PieceText(const PieceText&) = delete;
  PieceText& operator=(const PieceText&) = delete;

  PieceText& operator+=(std::u16string_view piece) {
    if (!spilled_ && piece.size() <= kRoom - length_) {
      piece.copy(buffer_ + length_, piece.size());
      length_ += piece.size();
    } else {
      appendSpilled(piece);
    }
    return *this;
  }
  std::u16string_view view() const noexcept {
    return spilled_ ? std::u16string_view(spill_) : std::u16string_view(buffer_, length_);
  }

 private:
  [[gnu::noinline]] void appendSpilled(std::u16string_view piece) {
    if (!spilled_) {
      spill_.reserve(length_ + piece.size());
      spill_.assign(buffer_, length_);
      spilled_ = true;
    }
    spill_ += piece;
  }

  // Room for the longer (BOM) form of the query with both IDs at their
  // longest and a date of the usual length.
  static constexpr std::size_t kRoom = 640;
  char16_t buffer_[kRoom];
  std::size_t length_ = 0;
  bool spilled_ = false;
  std::u16string spill_;
};

// Text put inside a quoted SQL literal: each single quote doubled, so that no
// text can end the literal and change the query.
void appendInsideLiteral(PieceText& sql, std::u16string_view text) {
  for (auto quote = text.find(u'\''); quote != std::u16string_view::npos;
       quote = text.find(u'\'')) {
    sql += text.substr(0, quote + 1);
    sql += u"'"sv;
    text.remove_prefix(quote + 1);
  }
  sql += text;
}

// The main text of the ATP query, up to the date condition.
void mainText(PieceText& sql, bool bomForm, std::int32_t aItemID, std::int32_t lBomInterID) {
  // Each line ends with CR LF; the constant lines go in as one piece each.
  sql +=
      u"select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate\r\n"sv
      u" ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty\r\n"sv;
  sql +=
      bomForm
          ? u" ,IsNull(b1.FInterID,0) as FBomInterID , IsNull(b1.FBomNumber,'') as FBomNumber \r\n"sv
          : u" ,0 as FBomInterID , '' as FBomNumber \r\n"sv;
  sql +=
      u"from ICItemATP t1 \r\n"sv
      u"inner join t_ICItem t2 on t1.FItemID=t2.FItemID\r\n"sv
      u"inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID\r\n"sv;
  if (bomForm) {
    sql +=
        u"left join ICBom b1 on t1.FBomInterID=b1.FInterID\r\n"sv
        u"where t1.FItemID="sv;
    sql += DecimalText(aItemID).view();
    sql += u" and t1.FBomInterID = "sv;
    sql += DecimalText(lBomInterID).view();
    sql += kCrLf;
  } else {
    // No line break after the item ID: the date condition or the sort
    // follows the digits directly.
    sql += u"where t1.FItemID="sv;
    sql += DecimalText(aItemID).view();
  }
}

// The item-class probe: true when the item's first row in t_ICItem holds
// class 7. Nothing from Execute, an empty recordset and any other class
// (Null, and any value that is neither a number nor text) give false.
bool isBomItem(std::int32_t aItemID) {
  Recordset recordset;
  {
    constexpr std::u16string_view kProbe = u"select FErpClsID from t_ICItem where FItemID = "sv;
    const DecimalText id(aItemID);
    char16_t text[kProbe.size() + 11];
    const std::size_t length = kProbe.copy(text, kProbe.size());
    Value sql = Value::text(std::u16string_view(text, length + id.view().copy(text + length, 11)));
    Object gateway = create(u"VornData.Gateway"sv);
    {
      const Value result = gateway.call(u"Execute"sv, {Arg::byRef(sql)});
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
      Field field = fields.item(u"FErpClsID"sv);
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
  // Under Show's error source.

  ValueMap root = ValueMap::createNew();
  // Created before anything needs it: without a formatter no filter is made.
  Object formatter = create(u"VornLocale.DateFormatter"sv);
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
  {
    PieceText caption;
    std::int32_t padMode = 0;
    if (aDate != 0.0) {
      caption += MMTS::LoadLocalString(u"查询截止日期：", padMode);
      caption += dateToText(aDate);
    } else {
      caption += MMTS::LoadLocalString(u"查询截止日期：全部", padMode);
    }
    Value text = Value::text(caption.view());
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

  // The formatter is asked in both forms, also when there is no cut-off. Its
  // answer joins the query as text: Null as the empty text, as the text-join
  // operator treats it; anything else converted here.
  Value formatted;
  {
    const Value pattern = Value::text(u"YYYY-MM-DD"sv);
    Value date = Value::date(aDate);
    formatted = formatter.call(u"VornDateFormat"sv, {Arg::byVal(pattern), Arg::byRef(date)});
    if (!formatted.isNull() && formatted.type() != VarType::Text) {
      formatted = Value::text(toText(formatted));
    }
  }

  PieceText sql;
  mainText(sql, bomForm, aItemID, lBomInterID);
  if (aDate != 0.0) {
    sql += u"AND t1.FDate<='"sv;
    appendInsideLiteral(sql, formatted.isNull() ? u""sv : formatted.textView());
    sql += u"'"sv;
    sql += kCrLf;
  }
  sql += u"order by t1.FDate"sv;
  sql += kCrLf;
  {
    Value text = Value::text(sql.view());
    root.storeValue(u"SQL", text);
  }

  Object filter = root.object();
  root.reset();
  formatter.reset();
  return filter;
}

}  // namespace ostrel
