/*
 * Gives the commands their shared ground: text to the standard streams, creation of components,
 * SQL queries, and errors worded for the user. When a component cannot be created, createNamed
 * raises the error again with the ProgID in front, and fail matches that wording to choose a
 * registration hint, so both build it from the same constants. query copies a recordset into plain
 * rows, which the commands then read by position.
 */
#include "apps/command.h"

#include <cstdio>

#include "apps/args.h"
#include "apps/hosting.h"
#include "automation/recordset.h"
#include "host/display.h"
#include "host/output.h"
#include "host/viewer.h"

namespace ostrel::app {

using automation::Arg;
using automation::Object;
using automation::Value;

namespace {

constexpr std::u16string_view kCannotBeCreated = u" cannot be created: ";
constexpr char16_t kComponentId[] = u"Ostrel.clsATP";

}  // namespace

void say(const std::string& text) { host::writeMessage("ostrel-host: " + text); }

int fail(const automation::Error& e) {
  const auto& s = e.state();
  // A reader that has gone wants no more, messages neither.
  if (s.number == host::kBrokenPipe) return host::kBrokenPipeStatus;
  std::string line = "error " + std::to_string(s.number);
  // Numbers outside 16 bits are shown in hex first: -2147467259 becomes "0x80004005
  // (-2147467259)". The mask drops the sign extension where unsigned long has 64 bits, which would
  // otherwise print 16 digits and overrun the buffer's room.
  if (s.number < -0xFFFF || s.number > 0xFFFF) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(s.number) & 0xFFFFFFFFul);
    line = std::string("error ") + hex + " (" + std::to_string(s.number) + ")";
  }
  if (!s.source.empty()) line += " from " + automation::toUtf8(s.source);
  line += ": " + (s.description.empty() ? std::string("(no description)")
                                        : automation::toUtf8(s.description));
  say(line);
  if (s.number == automation::errc::CannotCreateObject) {
    // Either the component itself, or a host component that this program or
    // the component creates.
    const bool component =
        s.description.starts_with(std::u16string(kComponentId) + std::u16string(kCannotBeCreated));
    if (component || s.source == kComponentId || s.description.starts_with(u"Vorn")) {
      const std::string hint = registrationHint(component);
      if (!hint.empty()) say(hint);
    }
  }
  return kFailed;
}

void print(const std::string& text) { host::writeOutput(text); }

void printData(const std::string& text) {
  host::writeOutput(host::outputIsTerminal() ? host::terminalLines(text) : text);
}

void printLine(std::u16string_view text) { print(automation::toUtf8(text) + "\n"); }

std::u16string decimal(std::int64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

Object createNamed(std::u16string_view progId) {
  try {
    return automation::create(progId);
  } catch (const automation::Error& e) {
    // Other errors pass through unchanged. Below, only the description is altered: fail still
    // needs the number to reach its hint.
    if (e.number() != automation::errc::CannotCreateObject) throw;
    automation::ErrorState state = e.state();
    state.description =
        std::u16string(progId) + std::u16string(kCannotBeCreated) + state.description;
    automation::raise(state);
  }
}

Object createComponent() { return createNamed(kComponentId); }

Rows query(const std::u16string& sql) {
  Object gateway = createNamed(u"VornData.Gateway");
  Value text = Value::text(sql);
  const Value result = gateway.call(u"Execute", {Arg::byRef(text)});
  gateway.reset();
  Rows out;
  const automation::Recordset rs = automation::Recordset::from(result);
  if (!rs) return out;
  const automation::Fields fields = rs.fields();
  const std::int32_t columns = fields.count();
  for (std::int32_t i = 0; i < columns; ++i) out.fields.push_back(fields.item(i).name());
  while (!rs.eof()) {
    // The fields are fetched again for each row, but the column count is taken once, so every row
    // has as many cells as there are field names.
    const automation::Fields current = rs.fields();
    auto& row = out.rows.emplace_back();
    for (std::int32_t i = 0; i < columns; ++i) row.push_back(current.item(i).value());
    rs.moveNext();
  }
  return out;
}

std::u16string textOf(const Value& v) { return host::cellText(v); }

CLI::Validator decimalId(const char* what) {
  // CLI11 takes an empty string as acceptance and other text as the error message. The lambda
  // keeps only the pointer `what`, so the text must outlive the validator, as a literal does.
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        if (parseId(text)) return {};
        return std::string("\"") + text + "\" is not " + what +
               ": a decimal number within 32 bits (no hex, no blanks)";
      },
      "ID");
}

}  // namespace ostrel::app
