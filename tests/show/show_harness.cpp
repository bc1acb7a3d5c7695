/*
 * Runs clsATP::Show against scripted classes and turns the calls it makes into lines of text that
 * a test can compare. ShowHost registers the classes with a recording host, and their handlers
 * answer from its fields at the time of each call. CountingFoundation supplies value maps and
 * lists that report their creation and destruction to one shared state, so a test can see what is
 * still alive. The recorded calls then pass through showTrace and describe. A ShowHost must exist
 * before runShow is called and stay in place, since its handlers point back to it.
 */
#include "tests/show/show_harness.h"

#include <algorithm>
#include <utility>

#include "automation/thread_state.h"

namespace ostrel::testing::report {

namespace {

// An ID outside the four known ones is returned in full, so it still shows up in the trace.
std::string shortName(std::u16string_view progId) {
  if (progId == kRunner) return "Runner";
  if (progId == kViewer) return "Viewer";
  if (progId == kEnvironment) return "Env";
  if (progId == kStore) return "Store";
  return u8(progId);
}

}  // namespace

std::string describe(const CallRecord& record) {
  const std::string cls = shortName(record.progId);
  if (record.kind == kCreate) return cls + ":create";
  if (record.kind == kDestroy) return cls + ":destroy";
  std::string out = cls + "." + u8(record.member);
  // The kind is a set of bits, so the order of the tests decides: a record with both the method
  // bit and a get bit reads as a call, and only one with none of the three reads as a get.
  if ((record.kind & automation::PutRef) != 0) {
    out += " putref(";
  } else if ((record.kind & automation::Put) != 0) {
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
    // The process ID that the store is asked about differs from run to run.
    if (cls != "Store" && arg.type == VarType::I2) out += " " + std::to_string(arg.value.asI2());
    if (cls != "Store" && arg.type == VarType::I4) out += " " + std::to_string(arg.value.asI4());
    if (arg.type == VarType::Object && !arg.objectClass.empty()) {
      out += " " + shortName(arg.objectClass);
    }
  }
  return out + ")";
}

// Drops everything recorded before the first Runner is created. The flag is set before the push,
// so that creation is itself the first line; without a Runner the trace is empty.
std::vector<std::string> showTrace(const RecordingHost& host) {
  std::vector<std::string> out;
  bool started = false;
  for (const CallRecord& record : host.calls()) {
    if (record.kind == kCreate && record.progId == kRunner) started = true;
    if (started) out.push_back(describe(record));
  }
  return out;
}

// ------------------------------------------------------------ foundation

struct CountingFoundation::State {
  // Not owned. The first map's destructor reads it, so the host must outlive that map.
  const RecordingHost* host = nullptr;
  int live = 0;
  // Never counted down, so the number 1 is handed out once per state.
  int mapsMade = 0;
  // The number of calls recorded when the first map was destroyed: 5 means after the fifth call
  // and before the sixth. Empty while that map lives or if none was made.
  std::optional<std::size_t> rootGoneAt;
};

namespace {

class CountingMap final : public automation::ValueMapServer {
 public:
  // The number is taken through the member, not the parameter, which has already been moved from;
  // this relies on state_ being declared before number_.
  CountingMap(std::shared_ptr<CountingFoundation::State> state)
      : state_(std::move(state)), number_(++state_->mapsMade) {
    ++state_->live;
  }
  ~CountingMap() override {
    --state_->live;
    if (number_ == 1) state_->rootGoneAt = state_->host->calls().size();
  }
  void storeValue(std::u16string key, Value& value) override { items_.put(std::move(key), value); }
  void storeObject(std::u16string key, Value& value) override { items_.put(std::move(key), value); }
  Value item(std::u16string_view key) override { return items_.item(key); }
  std::int32_t count() override { return items_.count(); }
  std::u16string key(std::int32_t position) override { return items_.key(position); }

 private:
  // Shared ownership keeps the counters valid for a map that outlives the CountingFoundation.
  std::shared_ptr<CountingFoundation::State> state_;
  int number_;
  KeptEntries items_;
};

class CountingList final : public automation::ValueListServer {
 public:
  explicit CountingList(std::shared_ptr<CountingFoundation::State> state)
      : state_(std::move(state)) {
    ++state_->live;
  }
  ~CountingList() override { --state_->live; }
  // Hands back the one-based position of the new item, which is the count after adding.
  void add(const Value& item, std::int32_t& index) override {
    items_.push_back(item);
    index = count();
  }
  Value item(std::int32_t position) override {
    // Checked before the subtraction, since position 0 would wrap round to a huge unsigned index.
    if (position < 1 || position > count()) automation::raise(9);
    return items_[static_cast<std::size_t>(position) - 1];
  }
  std::int32_t count() override { return static_cast<std::int32_t>(items_.size()); }

 private:
  std::shared_ptr<CountingFoundation::State> state_;
  std::vector<Value> items_;
};

}  // namespace

CountingFoundation::CountingFoundation(const RecordingHost& host)
    : state_(std::make_shared<State>()) {
  state_->host = &host;
  // The factories capture this copy rather than the object, so they do not depend on its lifetime.
  auto state = state_;
  registration_ = automation::registerFoundationClasses(
      {[state] { return automation::serveValueMap(std::make_unique<CountingMap>(state)); },
       [state] { return automation::serveValueList(std::make_unique<CountingList>(state)); }});
}

CountingFoundation::~CountingFoundation() = default;

int CountingFoundation::live() const { return state_->live; }

std::optional<std::size_t> CountingFoundation::rootGoneAt() const { return state_->rootGoneAt; }

// ------------------------------------------------------------ Show's host

ShowHost::ShowHost(std::set<std::string> omit) {
  // Every test starts with a thread that holds nothing (no language, no
  // catalog), so that each Show asks the same things.
  automation::releaseThreadState();
  foundation_ = std::make_unique<CountingFoundation>(host);
  // The filter's own calls go to the stand-in host's date formatter and
  // gateway over the sample database.
  for (auto& standIn : host::dataComponents()) {
    data_.push_back(automation::registerClass(standIn.progId, standIn.factory));
  }

  // Entries look like "Runner.Filter". A listed member is not registered, which lets a test see
  // how Show behaves without it; a misspelt entry has no effect.
  auto lacks = [&](const char* member) { return omit.count(member) != 0; };
  auto& runner = host.add(kRunner);
  if (!lacks("Runner.Filter")) runner.onPut(u"Filter");
  if (!lacks("Runner.ExtFirter")) runner.onPut(u"ExtFirter");
  if (!lacks("Runner.GetReportData")) {
    runner.on(u"GetReportData", [](std::span<Param>) { return Value(); });
  }
  if (!lacks("Runner.Result")) {
    runner.on(u"Result", [this](std::span<Param> args) -> Value {
      const std::u16string key = args.empty() ? u"" : automation::toText(args[0].value);
      if (key == u"OK") return ok;
      if (key == u"Error") {
        if (errors.empty()) return Value::text(u"");
        // Successive reads walk through the list and then repeat its last entry: with two errors,
        // the reads give the first, the second, the second again.
        const std::size_t i = std::min(errorReads_++, errors.size() - 1);
        return errors[i];
      }
      return {};
    });
  }

  auto& viewer = host.add(kViewer);
  for (const char* member : {"LCnnString", "UserID", "UserName"}) {
    if (!lacks((std::string("Viewer.") + member).c_str())) {
      viewer.onPut(automation::fromUtf8(member));
    }
  }
  if (!lacks("Viewer.Show")) {
    viewer.on(u"Show", [this](std::span<Param> args) {
      if (onViewerShow) onViewerShow(args);
      return Value();
    });
  }

  auto& env = host.add(kEnvironment);
  if (!lacks("Env.LocalCnn")) {
    env.on(u"LocalCnn", [this](std::span<Param>) { return Value::text(cnn); });
  }

  auto& store = host.add(kStore);
  if (!lacks("Store.GetProperty")) {
    store.on(u"GetProperty", [this](std::span<Param> args) -> Value {
      const std::u16string name = args.empty() ? u"" : automation::toText(args[0].value);
      if (name == u"UserName") return Value::text(userName);
      if (name == u"PropsString") {
        if (props.empty()) return Value::text(u"");
        // Steps through props in the same way, with a counter of its own.
        const std::size_t i = std::min(propsReads_++, props.size() - 1);
        return Value::text(props[i]);
      }
      return {};
    });
  }
}

// Runs before the members are destroyed, so the thread lets go of its state while the
// registrations and the foundation still exist.
ShowHost::~ShowHost() { automation::releaseThreadState(); }

bool ShowHost::runShow(std::int32_t item, double date, std::int32_t bom) {
  return clsATP::Show(item, date, bom);
}

}  // namespace ostrel::testing::report
