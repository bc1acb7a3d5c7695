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

using filter::Fault;
using filter::HostAnswers;
using filter::HostFakes;
using filter::kCatalog;
using filter::kLanguageSource;
using filter::kStore;
using filter::kViewer;
using filter::Site;

constexpr char16_t kChainedSource[] = u"VornCommon.MMTS.GetConnectionProperty\r\n";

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

// Everything Show reaches, as recording fakes; the gateway's recordset gives
// item class 7.
class SweepHost : public HostFakes {
 public:
  SweepHost(const Scenario& scenario, const Fault* fault)
      : HostFakes(HostAnswers{scenario.ok, scenario.errorText}, fault, kHostFailure) {}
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
  return filter::sitesOf(h.host.calls());
}

// What the caller gets when the site fails. The caption's lookup (its
// language, its catalog) falls back to the phrase, so Show ends as it did
// without the failure.
std::optional<ErrorState> expectedError(const Site& site, const std::optional<ErrorState>& normal) {
  const Fault& f = site.fault;
  const bool lookup =
      f.cls == kCatalog || f.cls == kLanguageSource || (f.cls == kStore && site.instance == 1);
  if (lookup) return normal;
  if (f.member.empty() && f.cls != filter::kValueMap && f.cls != filter::kValueList) {
    ErrorState e{automation::errc::CannotCreateObject,
                 clsATP::kSource,
                 automation::standardDescription(automation::errc::CannotCreateObject),
                 {},
                 0};
    if (f.cls == kStore) e.source = std::u16string(kChainedSource) + u"Ostrel";
    return e;
  }
  ErrorState e = kHostFailure;
  if (f.cls == kStore) e.source = std::u16string(kChainedSource) + kHostFailure.source;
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
    EXPECT_EQ(error ? show(*error) : "no error", expected ? show(*expected) : "no error");
    if (expected && !sameName(site.fault.cls, kViewer)) {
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
