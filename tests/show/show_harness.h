// Shared pieces of the Show tests (the report display): a recording host standing in for
// the runner, the viewer, the environment and the session store; foundation
// classes that count their live objects; the real date formatter and data
// gateway of the stand-in host for the filter's own calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/foundation.h"
#include "component/clsATP.h"
#include "host/standins.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing::report {

using automation::ErrorState;
using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;

inline constexpr char16_t kRunner[] = u"VornQuery.Runner";
inline constexpr char16_t kViewer[] = u"VornViewer.Window";
inline constexpr char16_t kEnvironment[] = u"VornHost.Environment";
inline constexpr char16_t kStore[] = u"VornSession.PropertyStore";
inline constexpr char16_t kChainedSource[] = u"VornCommon.MMTS.GetConnectionProperty\r\n";

// "Runner.Filter put(Object)", "Viewer.Show call(I2 400, ref Object)",
// "Store.GetProperty call(ref Text "PropsString", ref I4)", "Viewer:create".
std::string describe(const CallRecord& record);
// The records from the creation of the runner on, described: what Show
// itself does after BuildFilter.
std::vector<std::string> showTrace(const RecordingHost& host);

// ValueMap and ValueList for the filter, registered while this lives; they
// count their live objects and note, for each, how many records the
// recording host had when it went.
class CountingFoundation {
 public:
  explicit CountingFoundation(const RecordingHost& host);
  ~CountingFoundation();
  int live() const;
  // Records of the recording host when the first ValueMap (the filter's
  // root) was destroyed; nothing while it lives.
  std::optional<std::size_t> rootGoneAt() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  decltype(automation::registerFoundationClasses({})) registration_;
};

// Everything that Show talks to. The fakes answer from the fields below,
// which a test sets before calling Show.
class ShowHost {
 public:
  // `omit`: "Class.Member" entries (short class names: Runner, Viewer, Env,
  // Store) that the fakes lack.
  explicit ShowHost(std::set<std::string> omit = {});
  ~ShowHost();

  RecordingHost host;
  Value ok = Value::boolean(true);  // Result("OK")
  std::vector<Value> errors;        // successive Result("Error"); the last repeats
  std::vector<std::u16string> props{u"UserID=163;UserName=Tester;Language=en;"};  // same
  std::u16string userName = u"Tester";
  std::u16string cnn = u"Provider=Test;Data Source=ostrel-test.db";
  // What the viewer's Show does with its arguments (nothing by default).
  std::function<void(std::span<Param>)> onViewerShow;

  // Show(42) by default: the plain item of the sample database.
  bool runShow(std::int32_t item = 42, double date = 0.0, std::int32_t bom = 0);
  // Objects still alive: fakes and the filter's maps and lists.
  int held() const { return host.live() + foundation_->live(); }
  const CountingFoundation& foundation() const { return *foundation_; }

 private:
  std::unique_ptr<CountingFoundation> foundation_;
  std::vector<automation::ClassRegistration> data_;
  std::size_t errorReads_ = 0;
  std::size_t propsReads_ = 0;
};

}  // namespace ostrel::testing::report
