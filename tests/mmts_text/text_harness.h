// Shared pieces of the property string and localized text tests: a recording
// host standing in for the session store, the language source and the text
// catalog, and a compact rendering of what it saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation.h"
#include "common/MMTS.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing::text {

using automation::ErrorState;
using automation::Param;
using automation::Value;
using automation::VarType;

inline constexpr char16_t kStore[] = u"VornSession.PropertyStore";
inline constexpr char16_t kSource[] = u"VornLocale.LanguageSource";
inline constexpr char16_t kCatalog[] = u"VornText.Catalog";

// "Class.Member get()", "Class.Member put(Text "x")", "Class.Member call(ref
// Text "k")", "Class:create", "Class:destroy". Integer arguments show their
// type only (the process ID differs from run to run).
inline std::string describe(const CallRecord& record) {
  std::string out = u8(record.progId);
  if (record.kind == kCreate) return out + ":create";
  if (record.kind == kDestroy) return out + ":destroy";
  out += "." + u8(record.member);
  if ((record.kind & (automation::Put | automation::PutRef)) != 0) {
    out += " put(";
  } else if ((record.kind & automation::Method) != 0) {
    out += " call(";
  } else {
    out += " get(";
  }
  for (std::size_t i = 0; i < record.args.size(); ++i) {
    const ArgRecord& arg = record.args[i];
    if (i > 0) out += ", ";
    out += describeArg(arg);
  }
  return out + ")";
}

inline std::vector<std::string> traceOf(const RecordingHost& host, const std::u16string& progId) {
  std::vector<std::string> out;
  for (const CallRecord& record : host.callsTo(progId)) out.push_back(describe(record));
  return out;
}

// The first argument of a fake's call as text.
inline std::u16string firstText(std::span<Param> args) {
  if (args.empty()) automation::raise(automation::errc::ArgumentNotOptional);
  return args[0].value.asText();
}

// The session store answers "PropsString" with `props` (a Value, so that a
// test can make it Null) and any other name with "Demo".
inline FakeClass& addStore(RecordingHost& host, const Value* props) {
  return host.add(kStore).on(u"GetProperty", [props](std::span<Param> args) -> Value {
    if (!args.empty() && args[0].value.type() == VarType::Text &&
        args[0].value.asText() == u"PropsString") {
      return *props;
    }
    return Value::text(u"Demo");
  });
}

// A pending error with every field set, as a caller might leave it.
inline ErrorState callerError() {
  ErrorState state;
  state.number = 1004;
  state.source = u"Caller.Module\r\n调用者";
  state.description = u" Caller's own error:\tnot ours ";
  state.helpFile = u"C:\\Help\\caller.chm";
  state.helpContext = 4711;
  return state;
}

}  // namespace ostrel::testing::text
