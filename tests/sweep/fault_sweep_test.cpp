// Every host call and every creation that one Show makes, failed in turn.
// A run that succeeds is recorded first; each record of it then becomes a
// run in which exactly that call (the nth call of that member) or that
// creation (the nth of that class) fails. The error that reaches the caller
// is the one the failing step gives: a host's error unchanged, 429 with the
// component's source for a component that cannot be created, the session
// read's source in front for the session store, nothing at all for the
// localized caption's lookups; and nothing stays alive.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/thread_state.h"
#include "component/clsATP.h"
#include "tests/filter/fakes.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing {
namespace {

using filter::FoundationFakes;
using filter::RowSpec;

constexpr char16_t kRunner[] = u"VornQuery.Runner";
constexpr char16_t kViewer[] = u"VornViewer.Window";
constexpr char16_t kEnvironment[] = u"VornHost.Environment";
constexpr char16_t kStore[] = u"VornSession.PropertyStore";
constexpr char16_t kFormatter[] = u"VornLocale.DateFormatter";
constexpr char16_t kGateway[] = u"VornData.Gateway";
constexpr char16_t kLanguageSource[] = u"VornLocale.LanguageSource";
constexpr char16_t kCatalog[] = u"VornText.Catalog";
constexpr char16_t kChainedSource[] = u"VornCommon.MMTS.GetConnectionProperty\r\n";

std::string u8(std::u16string_view text) { return automation::toUtf8(text); }

std::string shown(const ErrorState& e) {
  return std::to_string(e.number) + " [" + u8(e.source) + "] [" + u8(e.description) + "] [" +
         u8(e.helpFile) + "] " + std::to_string(e.helpContext);
}

const ErrorState kHostFailure{-2147217900, u"Vorn.Host", u"The host could not do it.", u"x.chm", 7};

// One report: how Show is called and what the runner answers.
struct Scenario {
  const char* name;
  std::int32_t item;
  double date;
  std::int32_t bom;
  Value ok;                         // Result("OK")
  std::u16string errorText;         // every Result("Error")
  std::vector<const char*> covers;  // sites that the run must have
};

// What fails in one run: the nth call of a member, or the nth creation of a
// class (member empty).
struct Fault {
  std::u16string progId, member;
  int nth = 0;
  std::string label() const {
    return u8(progId) + (member.empty() ? ":create" : "." + u8(member)) + " #" +
           std::to_string(nth);
  }
};

// Everything Show reaches, as recording fakes: the ProgID classes, the
// foundation classes and the recordset that the gateway gives back.
class SweepHost {
 public:
  SweepHost(const Scenario& scenario, const Fault* fault) : foundation_(host) {
    automation::releaseThreadState();
    automation::setLocaleForTesting("en-US");
    filter::declareRecordsetFakes(host);

    auto& runner = declare(kRunner);
    runner.onPut(u"Filter").onPut(u"ExtFirter");
    runner.on(u"GetReportData", [](std::span<Param>) { return Value(); });
    runner.on(u"Result", [scenario](std::span<Param> args) {
      return automation::toText(args[0].value) == u"OK" ? scenario.ok
                                                        : Value::text(scenario.errorText);
    });
    auto& viewer = declare(kViewer);
    viewer.onPut(u"LCnnString").onPut(u"UserID").onPut(u"UserName");
    viewer.on(u"Show", [](std::span<Param>) { return Value(); });
    declare(kEnvironment).on(u"LocalCnn", [](std::span<Param>) {
      return Value::text(u"Provider=Test");
    });
    declare(kStore).on(u"GetProperty", [](std::span<Param> args) {
      return Value::text(automation::toText(args[0].value) == u"UserName"
                             ? u"Tester"
                             : u"UserID=163;UserName=Tester;Language=en;");
    });
    declare(kFormatter).on(u"VornDateFormat", [](std::span<Param>) {
      return Value::text(u"2026-12-31");
    });
    declare(kGateway).on(u"Execute", [this](std::span<Param>) {
      return Value::object(filter::makeRecordset(
          host,
          RowSpec{Value::boolean(false), Value::boolean(false), {{u"FErpClsID", Value::i2(7)}}}));
    });
    declare(kLanguageSource).property(u"CurrentLanguage", Value::text(u"en"));
    declare(kCatalog).property(u"ResFileBaseName").property(u"LanguageID");
    host.addUnregistered(kCatalog).on(u"LoadString", [](std::span<Param> args) {
      return Value::text(u"[" + automation::toText(args[0].value) + u"]");
    });

    if (fault && fault->member.empty()) {
      if (fault->progId == filter::kValueMap || fault->progId == filter::kValueList) {
        foundation_.failCreation(fault->progId, fault->nth, kHostFailure);
      } else {
        refuse_[fault->progId] = fault->nth;
      }
    } else if (fault) {
      host.addUnregistered(fault->progId).fail(fault->member, kHostFailure, fault->nth);
    }
  }
  ~SweepHost() { automation::releaseThreadState(); }

  RecordingHost host;

 private:
  // A class made by ProgID whose nth creation can be refused.
  FakeClass& declare(const std::u16string& progId) {
    FakeClass& fake = host.addUnregistered(progId);
    registrations_.push_back(automation::registerClass(progId, [this, progId]() -> Object {
      if (++made_[progId] == refuse_[progId]) {
        automation::raise(automation::errc::CannotCreateObject);
      }
      return host.make(progId);
    }));
    return fake;
  }

  FoundationFakes foundation_;
  std::vector<automation::ClassRegistration> registrations_;
  std::map<std::u16string, int> made_, refuse_;
};

// The faults of one successful run, in the order it made its calls, and the
// session store's instance for each call (1: the caption's language).
struct Site {
  Fault fault;
  int storeInstance = 0;
};

// Show as the caller sees it: its error, or none.
std::optional<ErrorState> outcomeOf(const Scenario& scenario) {
  try {
    EXPECT_FALSE(clsATP::Show(scenario.item, scenario.date, scenario.bom));
  } catch (const automation::Error& e) {
    return e.state();
  }
  return std::nullopt;
}

std::vector<Site> sitesOf(const Scenario& scenario, std::optional<ErrorState>& outcome) {
  SweepHost h(scenario, nullptr);
  outcome = outcomeOf(scenario);
  std::vector<Site> sites;
  std::map<std::u16string, int> calls, creations;
  for (const CallRecord& r : h.host.calls()) {
    if (r.kind == kDestroy) continue;
    if (r.kind == kCreate) {
      // Recordset, Fields and Field objects are made by the calls that give
      // them back; those calls fail in their own right.
      if (r.progId == filter::kRecordset || r.progId == filter::kFields ||
          r.progId == filter::kField) {
        continue;
      }
      sites.push_back({{r.progId, {}, ++creations[r.progId]}, r.instance});
      continue;
    }
    // Counted as the fakes count a member's calls: by name, case aside.
    std::u16string key = r.progId + u"." + r.member;
    for (auto& c : key) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    sites.push_back({{r.progId, r.member, ++calls[key]}, r.instance});
  }
  return sites;
}

// What the caller gets when the site fails. The caption's lookup (its
// language, its catalog) falls back to the phrase, so Show ends as it did
// without the failure.
std::optional<ErrorState> expectedError(const Site& site, const std::optional<ErrorState>& normal) {
  const Fault& f = site.fault;
  const bool lookup = f.progId == kCatalog || f.progId == kLanguageSource ||
                      (f.progId == kStore && site.storeInstance == 1);
  if (lookup) return normal;
  if (f.member.empty() && f.progId != filter::kValueMap && f.progId != filter::kValueList) {
    ErrorState e{automation::errc::CannotCreateObject,
                 clsATP::kSource,
                 automation::standardDescription(automation::errc::CannotCreateObject),
                 {},
                 0};
    if (f.progId == kStore) e.source = std::u16string(kChainedSource) + u"Ostrel";
    return e;
  }
  ErrorState e = kHostFailure;
  if (f.progId == kStore) e.source = std::u16string(kChainedSource) + kHostFailure.source;
  return e;
}

bool calledViewerShow(const RecordingHost& host) {
  for (const CallRecord& r : host.callsTo(kViewer)) {
    if (r.kind != kCreate && r.kind != kDestroy && sameName(r.member, u"Show")) return true;
  }
  return false;
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EachHostCallAndCreationFailingGivesItsErrorAndLeavesNothingAlive) {
  const Scenario& scenario = GetParam();
  std::optional<ErrorState> normal;
  const std::vector<Site> sites = sitesOf(scenario, normal);
  std::set<std::string> labels;
  for (const Site& site : sites) labels.insert(site.fault.label());
  for (const char* needed : scenario.covers) {
    EXPECT_TRUE(labels.contains(needed)) << needed << " is not among the sites";
  }
  for (const Site& site : sites) {
    SCOPED_TRACE(site.fault.label());
    SweepHost h(scenario, &site.fault);
    const std::optional<ErrorState> error = outcomeOf(scenario);
    const std::optional<ErrorState> expected = expectedError(site, normal);
    EXPECT_EQ(error ? shown(*error) : "no error", expected ? shown(*expected) : "no error");
    if (expected && !sameName(site.fault.progId, kViewer)) {
      EXPECT_FALSE(calledViewerShow(h.host)) << "the viewer was shown after a failure";
    }
    // The thread keeps its catalog; once it lets go of it, nothing is left.
    EXPECT_LE(h.host.live(), 1);
    automation::releaseThreadState();
    EXPECT_EQ(h.host.live(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, FaultSweep,
    ::testing::Values(
        Scenario{"BomItemShown",
                 57,
                 46387.0,
                 1101,
                 Value::boolean(true),
                 u"",
                 {"Recordset.EOF #1", "Recordset.BOF #1", "Recordset.Fields #1", "Fields.Item #1",
                  "Field.Value #1", "VornSession.PropertyStore:create #3",
                  "VornSession.PropertyStore:create #4", "VornViewer.Window.Show #1"}},
        Scenario{"PlainItemShown", 42, 0.0, 0, Value::boolean(true), u"", {}},
        Scenario{"FailedWithText",
                 42,
                 0.0,
                 0,
                 Value::boolean(false),
                 u"No rows",
                 {"VornQuery.Runner.Result #2", "VornQuery.Runner.Result #3"}},
        Scenario{"FailedQuietly",
                 42,
                 0.0,
                 0,
                 Value::boolean(false),
                 u"",
                 {"VornQuery.Runner.Result #2"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::testing
