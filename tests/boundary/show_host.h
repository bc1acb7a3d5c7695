// The host that the boundary suites run Show against, on both platforms.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/foundation.h"
#include "host/foundation.h"
#include "tests/support/recording_host.h"

namespace ostrel::testing {

// Everything Show reaches for the filter and the report: a date formatter
// and a gateway that record what they are given, a runner whose report
// fails (with an error text, or none), the foundation classes.
class BoundaryShowHost {
 public:
  explicit BoundaryShowHost(std::u16string reportError = u"")
      : foundation_(host::registerFoundation()) {
    host.add(u"VornLocale.DateFormatter").on(u"VornDateFormat", [](std::span<Param>) {
      return Value::text(u"2026-12-31");
    });
    host.add(u"VornData.Gateway").on(u"Execute", [](std::span<Param>) {
      return Value::object(automation::Object());
    });
    host.add(u"VornQuery.Runner")
        .property(u"Filter")
        .property(u"ExtFirter")
        .on(u"GetReportData", [](std::span<Param>) { return Value(); })
        .on(u"Result", [reportError](std::span<Param> args) {
          const bool ok = !args.empty() && automation::toText(args[0].value) == u"OK";
          return ok ? Value::boolean(false) : Value::text(reportError);
        });
  }

  // What reached the host, one line per call: member, then each argument's
  // type and text.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls()) {
      std::string line = automation::toUtf8(c.progId) + "." + automation::toUtf8(c.member);
      if (c.kind == kCreate) line += ":create";
      if (c.kind == kDestroy) line += ":destroy";
      for (const auto& a : c.args) {
        line += a.byRef ? " ref " : " ";
        line += a.type == automation::VarType::Object ? "object"
                                                      : automation::toUtf8(describeValue(a.value));
      }
      out.push_back(line);
    }
    return out;
  }
  // The date the formatter was asked about.
  double formattedDate() const {
    for (const auto& c : host.callsTo(u"VornLocale.DateFormatter")) {
      if (c.member == u"VornDateFormat" && c.args.size() == 2) return c.args[1].value.asDate();
    }
    ADD_FAILURE() << "the formatter was not asked";
    return -1;
  }

  RecordingHost host;

 private:
  static std::u16string describeValue(const Value& v) {
    if (v.type() == automation::VarType::Date)
      return u"date " + automation::toText(Value::r8(v.asDate()));
    try {
      return automation::toText(v);
    } catch (const automation::Error&) {
      return u"?";
    }
  }
  automation::FoundationRegistration foundation_;
};

}  // namespace ostrel::testing
