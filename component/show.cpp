// The ATP report display: Show and GetUserID.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/MMTS.h"
#include "component/clsATP.h"
#include "component/decimal.h"

namespace ostrel {

using namespace automation;
using namespace std::string_view_literals;

namespace {

// What the runner and the viewer are told, and the keys of the runner's
// Result.
constexpr std::u16string_view kRunnerProgId = u"VornQuery.Runner"sv;
constexpr std::u16string_view kViewerProgId = u"VornViewer.Window"sv;
constexpr std::u16string_view kExtFirter = u"400"sv;
constexpr std::int16_t kViewerMode = 400;
constexpr std::u16string_view kResultOk = u"OK"sv;
constexpr std::u16string_view kResultError = u"Error"sv;
// The error that a failed report with an error text raises: number -1, and
// the 16-bit integer -1 as its source, which the error state holds as text.
constexpr std::int32_t kReportErrorNumber = -1;
constexpr std::u16string_view kReportErrorSource = u"-1"sv;

constexpr std::u16string_view kUserIdKey = u"UserID="sv;
constexpr int kUserIdKeyLength = 7;

// Whether a value of the property string reads as itself: digits alone,
// without a zero in front, and few enough for any of them to be a 32-bit
// number. Anything else goes through the numeric-prefix parse.
bool isCanonicalDecimal(std::u16string_view value) {
  if (value.empty() || value.size() > 9 || (value[0] == u'0' && value.size() > 1)) return false;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// A value taken as a condition: true when nonzero; Null counts as false.
bool isTrueCondition(const Value& v) {
  const std::optional<bool> zero = equals(v, Value::i2(0));
  return zero.has_value() && !*zero;
}

// Whether Not Result("OK") holds. The runner answers with a Boolean, whose
// Not is its opposite; any other answer goes through Not and the condition.
bool reportFailed(const Value& ok) {
  if (ok.type() == VarType::Bool) return !ok.asBool();
  return isTrueCondition(notOf(ok));
}

}  // namespace

bool clsATP::Show(std::int32_t aItemID, double aDate, std::int32_t lBomInterID) {
  ErrorSource source(kSource);

  // An error ends Show with its objects released in the reverse order of
  // these declarations: the viewer, the filter, then the runner. The runner
  // goes to the viewer by reference to runnerVar, so that variable, too, is
  // declared before the filter.
  Object runner;
  Value runnerVar;
  Object filter = BuildFilter(aItemID, aDate, lBomInterID);
  runner = create(kRunnerProgId);
  // A plain put of the object: the runner takes its own reference if it
  // keeps the filter.
  runner.put(u"Filter"sv, Value::object(filter));
  runner.put(u"ExtFirter"sv, Value::text(kExtFirter));
  runner.call(u"GetReportData"sv);

  // The report failed when Not Result("OK") is true; Null is not.
  const Value ok = runner.call(u"Result"sv, {Arg::byVal(Value::text(kResultOk))});
  if (reportFailed(ok)) {
    const Value error = runner.call(u"Result"sv, {Arg::byVal(Value::text(kResultError))});
    const std::optional<bool> empty = equalsText(error, u""sv);
    if (empty.has_value() && !*empty) {
      // The second read gives the description.
      const Value description = runner.call(u"Result"sv, {Arg::byVal(Value::text(kResultError))});
      raise(ErrorState{
          kReportErrorNumber, std::u16string(kReportErrorSource), toText(description), {}, 0});
    }
    runner.reset();
    filter.reset();
    return false;
  }

  // Each value for the viewer is computed right before its put.
  Object viewer = create(kViewerProgId);
  viewer.put(u"LCnnString"sv, localCnnText());
  viewer.put(u"UserID"sv, Value::text(GetUserID()));
  viewer.put(u"UserName"sv, MMTS::GetUserNameText());

  // The runner goes by reference to this variable; whatever the viewer
  // leaves in it is what gets released.
  runnerVar = Value::object(runner);
  runner.reset();
  const Value mode = Value::i2(kViewerMode);
  viewer.call(u"Show"sv, {Arg::byVal(mode), Arg::byRef(runnerVar)});

  viewer.reset();
  filter.reset();
  runnerVar = Value();
  return false;
}

std::u16string clsATP::GetUserID() {
  // Under Show's error source.

  const int p = findText(MMTS::GetPropsStringText().textView(), kUserIdKey);
  // The position found in the first read applies to the second.
  const Value read2 = MMTS::GetPropsStringText();
  const std::u16string_view s2 = read2.textView();

  const std::size_t start = static_cast<std::size_t>(p) + kUserIdKeyLength - 1;  // from 0
  const std::u16string_view tail = start < s2.size() ? s2.substr(start) : std::u16string_view();
  const int q = findText(tail, u";"sv);
  // The value is the first q - 1 characters; with no ";" that length is -1.
  if (q == 0) raise(errc::InvalidProcedureCall);
  const std::u16string_view value = tail.substr(0, static_cast<std::size_t>(q) - 1);

  if (isCanonicalDecimal(value)) return std::u16string(value);
  return decimal(roundToI4(numericPrefix(value)));
}

}  // namespace ostrel
