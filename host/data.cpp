// Date formatter and data gateway of the stand-in host.
//
// VornLocale.DateFormatter.VornDateFormat(pattern, date) writes an automation
// date in a pattern: "YYYY" gives the four-digit year, "MM" the two-digit
// month and "DD" the two-digit day ("yyyy" and "dd" as well); every other
// character of the pattern stands for itself. The zero date is 1899-12-30.
//
// VornData.Gateway.Execute(sql) runs one Transact-SQL text on the sample
// database (host/sqlite.h: the embedded sample, or the file that
// OSTREL_DATABASE names) and gives back a recordset, or Nothing for a
// statement without rows. The text is adapted to SQLite on the way in
// (sqlite::adaptTransactSql); the caller's text is not touched. The
// recordset reads its rows from SQLite as they are asked for.
#include <charconv>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/recordset.h"
#include "host/sqlite.h"
#include "host/standins.h"
#include "host/support.h"

namespace ostrel::host {

namespace {

using automation::Param;
using automation::Value;
using automation::VarType;

constexpr char16_t kDateFormatterId[] = u"VornLocale.DateFormatter";
constexpr const char16_t* kGatewayId = sqlite::kSource;

bool startsWithToken(std::u16string_view pattern, std::size_t at, std::u16string_view token,
                     bool ignoreCase) noexcept {
  if (pattern.size() - at < token.size()) return false;
  const auto part = pattern.substr(at, token.size());
  return ignoreCase ? sameName(part, token) : part == token;
}

// A number (not negative: years, months and days) with leading zeros to
// `digits` digits.
void appendNumber(std::u16string& out, int value, int digits) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (auto n = end - buffer; n < digits; ++n) out.push_back(u'0');
  out.append(buffer, end);
}

// The days-since-1899-12-30 number that a date argument holds: a date or a
// number (a Boolean is no date here); Null raises 94.
double dateArgument(const Value& v) {
  if (v.isNull()) automation::raise(automation::errc::InvalidUseOfNull);
  if (v.type() == VarType::Bool) automation::raise(automation::errc::TypeMismatch);
  return automation::toDate(v);
}

std::u16string formatDate(std::u16string_view pattern, double date) {
  const std::optional<automation::CivilDate> found = automation::civilOfSerial(date);
  if (!found) automation::raise(automation::errc::InvalidProcedureCall);
  const automation::CivilDate& civil = *found;
  std::u16string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (startsWithToken(pattern, i, u"YYYY", true)) {
      appendNumber(out, civil.year, 4);
      i += 4;
    } else if (startsWithToken(pattern, i, u"MM", false)) {
      appendNumber(out, civil.month, 2);
      i += 2;
    } else if (startsWithToken(pattern, i, u"DD", true)) {
      appendNumber(out, civil.day, 2);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

class DateFormatter final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return sameName(name, u"VornDateFormat");
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    automation::ErrorSource source(kDateFormatterId);
    if (!sameName(name, u"VornDateFormat") || !isRead(kind)) {
      automation::raise(automation::errc::NoSuchMember);
    }
    requireArguments(args, 2);
    return Value::text(formatDate(automation::toText(args[0].value), dateArgument(args[1].value)));
  }
};

class Gateway final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override { return sameName(name, u"Execute"); }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    automation::ErrorSource source(kGatewayId);
    if (!sameName(name, u"Execute") || !isRead(kind)) {
      automation::raise(automation::errc::NoSuchMember);
    }
    requireArguments(args, 1);
    auto rows = sqlite::sampleDatabase()->open(automation::toText(args[0].value));
    if (!rows->hasColumns()) return Value::object(automation::Object());
    return Value::object(makeRecordset(std::move(rows)));
  }
};

}  // namespace

std::vector<StandIn> dataComponents() {
  return {
      {kDateFormatterId, u"{03516DF3-82DF-4E8B-AB63-1DC71A2FA26F}",
       [] { return automation::serve(std::make_unique<DateFormatter>()); }},
      {kGatewayId, u"{E8EC4AC0-9765-430C-8163-239C7584D5E8}",
       [] { return automation::serve(std::make_unique<Gateway>()); }},
  };
}

}  // namespace ostrel::host
