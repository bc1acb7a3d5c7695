// Show and GetUserID against a recording host: what Show asks of the runner,
// the viewer, the environment and the session store, in which order and with
// which argument forms; how it decides between the viewer, an error and a
// quiet return; and that it holds nothing afterwards, on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "automation/foundation.h"
#include "component/clsATP.h"
#include "tests/show/show_harness.h"

namespace ostrel::testing::report {
namespace {

using automation::errc::InvalidProcedureCall;
using automation::errc::Overflow;
using Strings = std::vector<std::string>;

// Index in the whole log of the first record described as `what`.
std::size_t indexOf(const RecordingHost& host, const std::string& what) {
  const auto calls = host.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (describe(calls[i]) == what) return i;
  }
  ADD_FAILURE() << what << " not in the log";
  return calls.size();
}

bool has(const Strings& trace, const std::string& prefix) {
  return std::any_of(trace.begin(), trace.end(),
                     [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

const Strings kSessionRead = {
    "Store:create",
    "Store.GetProperty call(ref Text \"PropsString\", ref I4)",
    "Store.GetProperty call(ref Text \"PropsString\", ref I4)",
    "Store:destroy",
};

TEST(Show, SucceededReportOpensTheViewerWithEachValueComputedRightBeforeItsPut) {
  ShowHost h;
  std::u16string sql;
  h.host.add(kRunner).onPut(u"Filter", [&](const Value& v) {
    sql = automation::ValueMap::from(v.asObject()).item(u"SQL").asText();
  });

  EXPECT_FALSE(h.runShow(42));

  Strings expected = {
      "Runner:create",
      "Runner.Filter put(Object)",
      "Runner.ExtFirter put(Text \"400\")",
      "Runner.GetReportData call()",
      "Runner.Result call(Text \"OK\")",
      "Viewer:create",
      "Env:create",
      "Env.LocalCnn get()",
      "Env:destroy",
      "Viewer.LCnnString put(Text \"Provider=Test;Data Source=ostrel-test.db\")",
  };
  expected.insert(expected.end(), kSessionRead.begin(), kSessionRead.end());
  expected.insert(expected.end(), kSessionRead.begin(), kSessionRead.end());
  expected.insert(expected.end(), {
                                      "Viewer.UserID put(Text \"163\")",
                                      "Store:create",
                                      "Store.GetProperty call(ref Text \"UserName\", ref I4)",
                                      "Store.GetProperty call(ref Text \"UserName\", ref I4)",
                                      "Store:destroy",
                                      "Viewer.UserName put(Text \"Tester\")",
                                      "Viewer.Show call(I2 400, ref Object Runner)",
                                      "Viewer:destroy",
                                      "Runner:destroy",
                                  });
  EXPECT_EQ(showTrace(h.host), expected);
  // The filter handed over is the one built for item 42.
  EXPECT_NE(sql.find(u"where t1.FItemID=42order by t1.FDate"), std::u16string::npos) << u8(sql);
  // Released in order: the viewer, the filter, the runner.
  ASSERT_TRUE(h.foundation().rootGoneAt().has_value());
  EXPECT_EQ(*h.foundation().rootGoneAt(), indexOf(h.host, "Viewer:destroy") + 1);
  EXPECT_EQ(h.held(), 0);
}

struct OkCase {
  const char* name;
  Value ok;
  bool succeeds;
};

TEST(Show, ResultOkDecidesThroughTheAutomationNotWithNullSucceeding) {
  const std::vector<OkCase> cases = {
      {"True", Value::boolean(true), true},    {"Null", Value::null(), true},
      {"I4 -1", Value::i4(-1), true},          {"R8 -1", Value::r8(-1.0), true},
      {"False", Value::boolean(false), false}, {"Empty", Value(), false},
      {"I4 1", Value::i4(1), false},           {"I2 5", Value::i2(5), false},
      {"I4 -2", Value::i4(-2), false},         {"I4 0", Value::i4(0), false},
      {"R8 1.5", Value::r8(1.5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHost h;
    h.ok = c.ok;
    EXPECT_FALSE(h.runShow(42));
    const Strings trace = showTrace(h.host);
    EXPECT_EQ(has(trace, "Viewer.Show call("), c.succeeds);
    EXPECT_EQ(has(trace, "Viewer:create"), c.succeeds);
    EXPECT_EQ(has(trace, "Runner.Result call(Text \"Error\")"), !c.succeeds);
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(Show, FailedReportWithoutErrorTextReturnsFalseAndReleasesRunnerThenFilter) {
  for (const Value& error : {Value::text(u""), Value(), Value::null()}) {
    SCOPED_TRACE(typeName(error.type()));
    ShowHost h;
    h.ok = Value::boolean(false);
    h.errors = {error};
    EXPECT_FALSE(h.runShow(42));
    EXPECT_EQ(showTrace(h.host), (Strings{
                                     "Runner:create",
                                     "Runner.Filter put(Object)",
                                     "Runner.ExtFirter put(Text \"400\")",
                                     "Runner.GetReportData call()",
                                     "Runner.Result call(Text \"OK\")",
                                     "Runner.Result call(Text \"Error\")",
                                     "Runner:destroy",
                                 }));
    ASSERT_TRUE(h.foundation().rootGoneAt().has_value());
    EXPECT_EQ(*h.foundation().rootGoneAt(), indexOf(h.host, "Runner:destroy") + 1);
    EXPECT_EQ(h.held(), 0);
  }
}

struct ErrorTextCase {
  const char* name;
  std::vector<Value> errors;  // the answers of the two reads
  std::u16string description;
};

TEST(Show, FailedReportWithErrorTextRaisesMinusOneWithTheSecondReadsText) {
  const std::vector<ErrorTextCase> cases = {
      {"text", {Value::text(u"first read"), Value::text(u"Query timed out")}, u"Query timed out"},
      {"blank", {Value::text(u" ")}, u" "},
      {"number", {Value::i4(5)}, u"5"},
      {"second read empty", {Value::text(u"x"), Value::text(u"")}, u""},
      {"Chinese", {Value::text(u"查询失败")}, u"查询失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHost h;
    h.ok = Value::boolean(false);
    h.errors = c.errors;
    const ErrorState e = errorOf([&] { h.runShow(42); });
    EXPECT_EQ(show(e), show(ErrorState{-1, u"-1", c.description, {}, 0}));
    const Strings trace = showTrace(h.host);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Runner.Result call(Text \"Error\")"), 2);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& s) { return s.rfind("Runner.Result", 0) == 0; }),
              3);
    EXPECT_FALSE(has(trace, "Viewer:"));
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(Show, AnErrorTextWithNoTextFormRaisesTheConversionError) {
  ShowHost h;
  h.ok = Value::boolean(false);
  h.errors = {Value::text(u"failed"), Value::null()};
  ErrorState e = errorOf([&] { h.runShow(42); });
  EXPECT_EQ(e.number, automation::errc::InvalidUseOfNull);
  EXPECT_EQ(u8(e.source), "Ostrel.clsATP");
  EXPECT_EQ(h.held(), 0);
}

struct UserIdCase {
  std::u16string props;
  std::u16string userId;  // empty: the error below
  std::int32_t error = 0;
};

TEST(Show, UserIdIsCutFromThePropertyStringAndParsedAsANumber) {
  const std::vector<UserIdCase> cases = {
      {u"UserID=163;", u"163"},
      {u"userid=163;", u"163"},
      {u"USERID=163;Language=en", u"163"},
      {u"ＵｓｅｒＩＤ＝163;", u"163"},       // width ignored
      {u"UserID=163；Language=en", u"163"},  // a full-width semicolon ends it
      {u"LastUserID=9;UserID=163;", u"9"},   // the first occurrence, also inside a key
      {u"UserName=Demo;UserID=16394;Language=en;", u"16394"},
      {u"UserID=;", u"0"},
      {u"UserID=0;", u"0"},
      {u"UserID=007;", u"7"},
      {u"UserID=00;", u"0"},
      {u"UserID=123456789;", u"123456789"},
      {u"UserID=1234567890;", u"1234567890"},
      {u"UserID=0123456789;", u"123456789"},
      {u"UserID=abc;", u"0"},
      {u"UserID=12ab;", u"12"},
      {u"UserID= 1 2;", u"12"},
      {u"UserID=\t1\n2 ;", u"12"},
      {u"UserID=1\r2;", u"1"},  // a carriage return is not a blank
      {u"UserID=-7;", u"-7"},
      {u"UserID=+7;", u"7"},
      {u"UserID=- 7;", u"-7"},
      {u"UserID=12.5;", u"12"},
      {u"UserID=13.5;", u"14"},
      {u"UserID=-2.5;", u"-2"},
      {u"UserID=0.5;", u"0"},
      {u"UserID=.75;", u"1"},
      {u"UserID=1.2.3;", u"1"},
      {u"UserID=1E3;", u"1000"},
      {u"UserID=25e-1;", u"2"},
      {u"UserID=7e;", u"7"},
      {u"UserID=1E400x;", u"", Overflow},
      {u"UserID=&HFF;", u"255"},
      {u"UserID=&hFFFF;", u"-1"},
      {u"UserID=&H10000;", u"65536"},
      {u"UserID=&O17;", u"15"},
      {u"UserID=&X17;", u"0"},
      {u"UserID=１２;", u"0"},  // full-width digits are no digits
      {u"UserID=2147483647;", u"2147483647"},
      {u"UserID=-2147483648;", u"-2147483648"},
      {u"UserID=-2147483648.5;", u"-2147483648"},
      {u"UserID=2147483647.5;", u"", Overflow},
      {u"UserID=3000000000;", u"", Overflow},
      {u"UserID=-2147483649;", u"", Overflow},
      // Without the key, the value starts at the 7th character.
      {u"ABCDEF12;x", u"12"},
      {u"Language=en;", u"0"},
      {u"UserID=163", u"", InvalidProcedureCall},
      {u"", u"", InvalidProcedureCall},
      {u"abc", u"", InvalidProcedureCall},
      {u"abc;defgh", u"", InvalidProcedureCall},  // the ";" stands before the 7th
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.props));
    ShowHost h;
    h.props = {c.props};
    if (c.error == 0) {
      EXPECT_FALSE(h.runShow(42));
      const Strings trace = showTrace(h.host);
      EXPECT_TRUE(has(trace, "Viewer.UserID put(Text \"" + u8(c.userId) + "\")"));
      EXPECT_TRUE(has(trace, "Viewer.Show call("));
    } else {
      const ErrorState e = errorOf([&] { h.runShow(42); });
      EXPECT_EQ(show(e),
                show(ErrorState{
                    c.error, u"Ostrel.clsATP", automation::standardDescription(c.error), {}, 0}));
      // The viewer already holds the connection string; it is released
      // without being shown.
      const Strings trace = showTrace(h.host);
      EXPECT_TRUE(has(trace, "Viewer.LCnnString put("));
      EXPECT_FALSE(has(trace, "Viewer.UserID"));
      EXPECT_FALSE(has(trace, "Viewer.Show"));
      EXPECT_TRUE(has(trace, "Viewer:destroy"));
    }
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(GetUserID, ReadsThePropertyStringTwiceAndAppliesTheFirstPositionToTheSecond) {
  ShowHost h;
  // First read: the key at 1. Second read: two characters more in front, so
  // that the value taken from position 8 is "D=7". (The store answers each
  // read twice; the second answer counts.)
  h.props = {u"UserID=1;", u"UserID=1;", u"xxUserID=7;"};
  EXPECT_EQ(u8(clsATP::Internals::GetUserID()), "0");
  Strings expected = kSessionRead;
  expected.insert(expected.end(), kSessionRead.begin(), kSessionRead.end());
  Strings trace;
  for (const auto& r : h.host.calls()) trace.push_back(describe(r));
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(h.held(), 0);

  ShowHost again;
  again.props = {u"xxUserID=7;", u"xxUserID=7;", u"UserID=1234567;"};
  EXPECT_EQ(u8(clsATP::Internals::GetUserID()), "34567");  // from position 3 + 7
}

// The error that a failing call site should bring to Show's caller.
struct Site {
  std::string record;  // as described in the log
  std::u16string progId, member;
  int nth;  // of that member across all instances
};

TEST(Show, EveryHostCallSiteFailingReachesTheCallerWithEverythingReleased) {
  // The call sites, from a run that succeeds.
  std::vector<Site> sites;
  {
    ShowHost h;
    h.runShow(42);
    std::map<std::u16string, int> counts;
    bool afterRunner = false;
    for (const CallRecord& r : h.host.calls()) {
      if (r.kind == kCreate && r.progId == kRunner) afterRunner = true;
      if (r.kind == kCreate || r.kind == kDestroy) continue;
      std::u16string folded = r.progId + u"." + r.member;
      const int nth = ++counts[folded];
      // Before the runner the store is only asked for the language, which
      // the text lookup absorbs.
      if (afterRunner) sites.push_back({describe(r), r.progId, r.member, nth});
    }
  }
  ASSERT_EQ(sites.size(), 15u);

  const ErrorState hostFailure{-2147217900, u"Vorn.Host", u"The host could not do it.", u"x.chm",
                               7};
  for (const Site& site : sites) {
    SCOPED_TRACE(site.record + " #" + std::to_string(site.nth));
    ShowHost h;
    h.host.add(site.progId).fail(site.member, hostFailure, site.nth);
    const ErrorState e = errorOf([&] { h.runShow(42); });
    ErrorState expected = hostFailure;
    // The store's errors come back with the session read's source in front.
    if (site.progId == kStore) expected.source = kChainedSource + hostFailure.source;
    EXPECT_EQ(show(e), show(expected));
    EXPECT_EQ(h.held(), 0);
    const Strings trace = showTrace(h.host);
    if (site.record.rfind("Viewer.Show", 0) != 0) {
      EXPECT_FALSE(has(trace, "Viewer.Show"));
    }
  }

  // Creations: the runner, the viewer and the environment as the platform's
  // 429 with the component's source; the store's with the session read's.
  const std::vector<std::pair<std::u16string, std::u16string>> creations = {
      {kRunner, u"Ostrel.clsATP"},
      {kViewer, u"Ostrel.clsATP"},
      {kEnvironment, u"Ostrel.clsATP"},
      {kStore, std::u16string(kChainedSource) + u"Ostrel"},
  };
  for (const auto& [progId, source] : creations) {
    SCOPED_TRACE(u8(progId) + " cannot be created");
    ShowHost h;
    h.host.add(progId).refuseCreation();
    const ErrorState e = errorOf([&] { h.runShow(42); });
    EXPECT_EQ(e.number, automation::errc::CannotCreateObject);
    EXPECT_EQ(u8(e.source), u8(source));
    EXPECT_EQ(h.held(), 0);
    EXPECT_FALSE(has(showTrace(h.host), "Viewer.Show"));
  }
}

TEST(Show, AMemberThatAComponentLacksGives438WithEverythingReleased) {
  for (const char* missing :
       {"Runner.Filter", "Runner.ExtFirter", "Runner.GetReportData", "Runner.Result",
        "Viewer.LCnnString", "Viewer.UserID", "Viewer.UserName", "Viewer.Show", "Env.LocalCnn"}) {
    SCOPED_TRACE(missing);
    ShowHost h({missing});
    const ErrorState e = errorOf([&] { h.runShow(42); });
    EXPECT_EQ(show(e), show(ErrorState{automation::errc::NoSuchMember,
                                       u"Ostrel.clsATP",
                                       automation::standardDescription(438),
                                       {},
                                       0}));
    EXPECT_EQ(h.held(), 0);
  }
}

// The order in which the viewer, the filter (the root ValueMap) and the
// runner went, as far as they existed.
Strings releaseOrder(const ShowHost& h) {
  std::vector<std::pair<double, std::string>> gone;
  const auto calls = h.host.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string what = describe(calls[i]);
    if (what == "Viewer:destroy") gone.emplace_back(static_cast<double>(i), "viewer");
    if (what == "Runner:destroy") gone.emplace_back(static_cast<double>(i), "runner");
  }
  // The root went after the records before rootGoneAt and before the next.
  if (const auto at = h.foundation().rootGoneAt()) {
    gone.emplace_back(static_cast<double>(*at) - 0.5, "filter");
  }
  std::sort(gone.begin(), gone.end());
  Strings out;
  for (const auto& [position, name] : gone) out.push_back(name);
  return out;
}

struct ReleaseCase {
  const char* name;
  std::function<void(ShowHost&)> arrange;
  Strings order;
};

TEST(Show, ReleasesTheViewerTheFilterAndTheRunnerInThatOrderOnEveryPath) {
  const ErrorState hostFailure{5, u"Vorn.Viewer", u"The viewer could not show it.", u"", 0};
  const std::vector<ReleaseCase> cases = {
      {"shown", [](ShowHost&) {}, {"viewer", "filter", "runner"}},
      {"the viewer's Show fails",
       [&](ShowHost& h) { h.host.add(kViewer).fail(u"Show", hostFailure, 1); },
       {"viewer", "filter", "runner"}},
      {"the connection string's put fails",
       [&](ShowHost& h) { h.host.add(kViewer).fail(u"LCnnString", hostFailure, 1); },
       {"viewer", "filter", "runner"}},
      {"the user ID has no end",
       [](ShowHost& h) { h.props = {u"UserID=163"}; },
       {"viewer", "filter", "runner"}},
      {"the user name's put fails",
       [&](ShowHost& h) { h.host.add(kViewer).fail(u"UserName", hostFailure, 1); },
       {"viewer", "filter", "runner"}},
      {"the viewer cannot be created",
       [](ShowHost& h) { h.host.add(kViewer).refuseCreation(); },
       {"filter", "runner"}},
      {"the report data fails",
       [&](ShowHost& h) { h.host.add(kRunner).fail(u"GetReportData", hostFailure, 1); },
       {"filter", "runner"}},
      {"the report fails with a text",
       [](ShowHost& h) {
         h.ok = Value::boolean(false);
         h.errors = {Value::text(u"No rows")};
       },
       {"filter", "runner"}},
      // Without an error text Show itself lets go of the runner first.
      {"the report fails without a text",
       [](ShowHost& h) { h.ok = Value::boolean(false); },
       {"runner", "filter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHost h;
    c.arrange(h);
    try {
      h.runShow(42);
    } catch (const automation::Error&) {
    }
    EXPECT_EQ(releaseOrder(h), c.order);
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(Show, ACutOffDateOutsideThePlatformsCalendarGives5) {
  // The caption's date text refuses it, before any viewer exists.
  for (const double date : {-657435.0, 2958466.0, 1e10}) {
    SCOPED_TRACE(date);
    ShowHost h;
    const ErrorState e = errorOf([&] { h.runShow(42, date); });
    EXPECT_EQ(show(e), show(ErrorState{automation::errc::InvalidProcedureCall,
                                       u"Ostrel.clsATP",
                                       automation::standardDescription(5),
                                       {},
                                       0}));
    EXPECT_FALSE(has(showTrace(h.host), "Viewer:create"));
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(Show, WhatTheViewerLeavesInTheRunnerVariableIsWhatGetsReleased) {
  // The argument is Show's own variable: once the viewer overwrites it, no
  // other reference keeps the runner, which goes then and there, inside the
  // viewer's Show.
  {
    SCOPED_TRACE("another object");
    ShowHost h;
    h.host.add(u"Test.Other");
    bool goneInside = false;
    h.onViewerShow = [&h, &goneInside](std::span<Param> args) {
      ASSERT_TRUE(args[1].byRef);
      args[1].value = Value::object(automation::create(u"Test.Other"));
      goneInside = has(showTrace(h.host), "Runner:destroy");
    };
    EXPECT_FALSE(h.runShow(42));
    EXPECT_TRUE(goneInside);
    const Strings trace = showTrace(h.host);
    // The runner goes when the viewer overwrites the variable; the object
    // left there goes at the end.
    const auto runnerGone = std::find(trace.begin(), trace.end(), "Runner:destroy");
    const auto viewerGone = std::find(trace.begin(), trace.end(), "Viewer:destroy");
    const auto otherGone = std::find(trace.begin(), trace.end(), "Test.Other:destroy");
    ASSERT_NE(otherGone, trace.end());
    EXPECT_LT(runnerGone, viewerGone);
    EXPECT_LT(viewerGone, otherGone);
    EXPECT_EQ(h.held(), 0);
  }
  {
    SCOPED_TRACE("Nothing");
    ShowHost h;
    bool goneInside = false;
    h.onViewerShow = [&h, &goneInside](std::span<Param> args) {
      args[1].value = Value::object(Object());
      goneInside = has(showTrace(h.host), "Runner:destroy");
    };
    EXPECT_FALSE(h.runShow(42));
    EXPECT_TRUE(goneInside);
    EXPECT_EQ(h.held(), 0);
  }
  {
    SCOPED_TRACE("the viewer keeps its own reference until it goes");
    ShowHost h;
    auto kept = std::make_shared<Object>();
    h.onViewerShow = [kept](std::span<Param> args) { *kept = args[1].value.asObject(); };
    EXPECT_FALSE(h.runShow(42));
    EXPECT_EQ(h.host.live(), 1);  // the runner, in the viewer's keeping
    kept->reset();
    EXPECT_EQ(h.held(), 0);
  }
}

TEST(Show, AFailedCallLeavesNothingBehindForTheNext) {
  ShowHost h;
  h.ok = Value::boolean(false);
  h.errors = {Value::text(u"first failure")};
  errorOf([&] { h.runShow(42); });
  h.ok = Value::boolean(true);
  h.host.clearCalls();
  EXPECT_FALSE(h.runShow(57, 0.0, 1101));
  EXPECT_TRUE(has(showTrace(h.host), "Viewer.Show call("));
  EXPECT_EQ(h.held(), 0);
}

}  // namespace
}  // namespace ostrel::testing::report
