// What a caller of the component pays: a late-bound call through the
// automation layer against a plain virtual call, the session's language and
// the localized text lookup, building the ATP filter, and a whole report
// over the stand-in host: steady, against the bare replay of its host calls,
// with the viewer's page apart, and the first of a thread and of a process
// (beside the first bare replay of a process, its floor).
//
// The stand-in host and the foundation classes are registered once for the
// whole run. The viewer writes its terminal table to /dev/null while Show is
// timed, and its HTML page (BM_ShowWithPage only) to a file of this process
// in the temp folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "automation/automation.h"
#include "common/MMTS.h"
#include "component/clsATP.h"
#include "host/foundation.h"
#include "host/sqlite.h"
#include "host/standins.h"
#include "tests/bench/adder.h"

namespace ostrel::bench {
namespace {

using automation::Arg;
using automation::Object;
using automation::Param;
using automation::Value;
using namespace std::string_view_literals;

// 2026-12-31, the cut-off date that both sample items have rows before.
constexpr double kCutOffDate = 46387.0;
constexpr std::int32_t kPlainItem = 42;
constexpr std::int32_t kBomItem = 57;
constexpr std::int32_t kBomId = 1101;

// ------------------------------------------------------- late-bound vs direct

// The same operation called directly through its C++ interface and
// late-bound through a served object.
class ServedAdder final : public automation::ServerObject {
 public:
  bool hasMember(std::u16string_view name) const override { return name == u"Add"; }
  Value invoke(std::u16string_view name, unsigned, std::span<Param> args) override {
    if (name != u"Add") automation::raise(automation::errc::NoSuchMember);
    if (args.size() != 2) automation::raise(automation::errc::WrongArgumentCount);
    return Value::i4(adder_->add(args[0].value.asI4(), args[1].value.asI4()));
  }

 private:
  std::unique_ptr<Adder> adder_ = makeAdder();
};

void BM_DirectVirtualCall(benchmark::State& state) {
  const std::unique_ptr<Adder> adder = makeAdder();
  Adder* target = adder.get();
  benchmark::DoNotOptimize(target);
  std::int32_t a = 1, b = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    std::int32_t sum = target->add(a, b);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DirectVirtualCall);

void BM_LateBoundCall(benchmark::State& state) {
  const Object adder = automation::serve(std::make_unique<ServedAdder>());
  const Value a = Value::i4(1), b = Value::i4(2);
  for (auto _ : state) {
    Value sum = adder.call(u"Add", {Arg::byVal(a), Arg::byVal(b)});
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LateBoundCall);

// ------------------------------------------------------------ session and text

void BM_GetPropsValueLanguage(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string language = MMTS::GetPropsValue(u"Language");
    benchmark::DoNotOptimize(language);
  }
  automation::releaseThreadState();
}
BENCHMARK(BM_GetPropsValueLanguage);

const std::u16string kCaptionPhrase = u"查询截止日期：";

std::u16string loadCaption() {
  std::int32_t padMode = 0;
  return MMTS::LoadLocalString(kCaptionPhrase, padMode);
}

// Both lookups are timed by hand, so that the fresh one can release the
// thread's language and catalog outside the timed part and both are measured
// alike.
template <typename F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadLocalStringFirstCall(benchmark::State& state) {
  for (auto _ : state) {
    automation::releaseThreadState();
    std::u16string text;
    state.SetIterationTime(secondsOf([&] { text = loadCaption(); }));
    benchmark::DoNotOptimize(text);
  }
  automation::releaseThreadState();
}
BENCHMARK(BM_LoadLocalStringFirstCall)->UseManualTime();

void BM_LoadLocalStringCached(benchmark::State& state) {
  automation::releaseThreadState();
  // The first call resolves the language and keeps the catalog.
  benchmark::DoNotOptimize(loadCaption());
  for (auto _ : state) {
    std::u16string text;
    state.SetIterationTime(secondsOf([&] { text = loadCaption(); }));
    benchmark::DoNotOptimize(text);
  }
  automation::releaseThreadState();
}
BENCHMARK(BM_LoadLocalStringCached)->UseManualTime();

// ----------------------------------------------------------- filter and report

// The caption's lookup is cached on this thread in the component's own use
// too: one warm-up call, then the steady cost.
void BM_BuildFilter(benchmark::State& state, std::int32_t item, std::int32_t bom) {
  automation::releaseThreadState();
  clsATP::Internals::BuildFilter(item, kCutOffDate, bom);
  for (auto _ : state) {
    Object filter = clsATP::Internals::BuildFilter(item, kCutOffDate, bom);
    benchmark::DoNotOptimize(filter.handle());
  }
  automation::releaseThreadState();
}
BENCHMARK_CAPTURE(BM_BuildFilter, Plain, kPlainItem, 0);
BENCHMARK_CAPTURE(BM_BuildFilter, Bom, kBomItem, kBomId);

// Standard output goes to /dev/null while it lives.
class SilencedStdout {
 public:
  SilencedStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
      std::perror("ostrel_bench: silencing standard output");
      std::exit(1);
    }
    ::close(null);
  }
  ~SilencedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_ = -1;
};

// Whether the viewer writes its page: unset, it does (to the file that main
// names); set, Show leaves the page out and times the component and the
// terminal table alone.
class PageSetting {
 public:
  explicit PageSetting(bool page) {
    if (page) {
      ::unsetenv("OSTREL_REPORT_NO_HTML");
    } else {
      ::setenv("OSTREL_REPORT_NO_HTML", "1", 1);
    }
  }
  ~PageSetting() { ::unsetenv("OSTREL_REPORT_NO_HTML"); }
  PageSetting(const PageSetting&) = delete;
  PageSetting& operator=(const PageSetting&) = delete;
};

// One Show after a warm-up call, then the steady cost. BM_Show leaves the
// page out; BM_ShowWithPage writes it (and syncs it to disk) every time, so
// the difference of the two is the page.
void showSteadily(benchmark::State& state, std::int32_t item, std::int32_t bom, bool page) {
  automation::releaseThreadState();
  {
    const SilencedStdout silenced;
    const PageSetting pageSetting(page);
    try {
      clsATP::Show(item, kCutOffDate, bom);
    } catch (const automation::Error& e) {
      state.SkipWithError(e.what());
      return;
    }
    for (auto _ : state) {
      bool shown = clsATP::Show(item, kCutOffDate, bom);
      benchmark::DoNotOptimize(shown);
    }
  }
  automation::releaseThreadState();
}

void BM_Show(benchmark::State& state, std::int32_t item, std::int32_t bom) {
  showSteadily(state, item, bom, false);
}
BENCHMARK_CAPTURE(BM_Show, Plain, kPlainItem, 0);
BENCHMARK_CAPTURE(BM_Show, Bom, kBomItem, kBomId);

void BM_ShowWithPage(benchmark::State& state, std::int32_t item, std::int32_t bom) {
  showSteadily(state, item, bom, true);
}
BENCHMARK_CAPTURE(BM_ShowWithPage, Plain, kPlainItem, 0);

// The host calls of one Show of the plain item, in its order and with its
// values, made directly with nothing of the component between them: the
// floor under Show. The texts that the component computes (the caption,
// the query) are taken from one real run beforehand. Names and fixed texts
// go as views of known length, as the component hands them over, so the
// replay does no work that Show is spared.
struct ReplayTexts {
  std::u16string caption;
  std::u16string sql;
};

ReplayTexts replayTexts() {
  const automation::ValueMap filter =
      automation::ValueMap::from(clsATP::Internals::BuildFilter(kPlainItem, kCutOffDate, 0));
  const automation::ValueList head = automation::ValueList::from(filter.item(u"Head").asObject());
  const automation::ValueMap entry = automation::ValueMap::from(head.item(1).asObject());
  return {automation::toText(entry.item(u"FCaption")), automation::toText(filter.item(u"SQL"))};
}

// One GetProperty exchange of the session store, twice, as a session read
// makes it.
Value readSession(std::u16string_view name) {
  Value processId = Value::i4(automation::currentProcessId());
  Object store = automation::create(u"VornSession.PropertyStore"sv);
  Value nameArg = Value::text(name);
  store.call(u"GetProperty"sv, {Arg::byRef(nameArg), Arg::byRef(processId)});
  Value answer = store.call(u"GetProperty"sv, {Arg::byRef(nameArg), Arg::byRef(processId)});
  return answer;
}

void replayShow(const ReplayTexts& texts, const Object& catalog) {
  automation::ValueMap root = automation::ValueMap::createNew();
  Object formatter = automation::create(u"VornLocale.DateFormatter"sv);
  {
    Value index = Value::i2(10);
    root.storeValue(u"Index", index);
  }
  automation::ValueList head = automation::ValueList::createNew();
  automation::ValueMap entry = automation::ValueMap::createNew();
  {
    Value index = Value::i2(0);
    entry.storeValue(u"FIndex", index);
  }
  // The cached lookup of the caption: the catalog's two properties read,
  // then the phrase.
  catalog.get(u"ResFileBaseName"sv);
  catalog.get(u"LanguageID"sv);
  {
    Value key = Value::text(kCaptionPhrase);
    catalog.call(u"LoadString"sv, {Arg::byRef(key)});
  }
  {
    Value text = Value::text(texts.caption);
    entry.storeValue(u"FCaption", text);
  }
  {
    std::int32_t index = 0;
    head.add(Value::object(entry.object()), index);
  }
  entry.reset();
  {
    Value list = Value::object(head.object());
    root.storeObject(u"Head", list);
  }
  head.reset();
  {
    Value probe = Value::text(u"select FErpClsID from t_ICItem where FItemID = 42"sv);
    Object gateway = automation::create(u"VornData.Gateway"sv);
    automation::Recordset recordset =
        automation::Recordset::from(gateway.call(u"Execute"sv, {Arg::byRef(probe)}));
    gateway.reset();
    if (!recordset.eof() && !recordset.bof()) {
      benchmark::DoNotOptimize(recordset.fields().item(u"FErpClsID"sv).value());
    }
  }
  {
    const Value pattern = Value::text(u"YYYY-MM-DD"sv);
    Value date = Value::date(kCutOffDate);
    formatter.call(u"VornDateFormat"sv, {Arg::byVal(pattern), Arg::byRef(date)});
  }
  {
    Value sql = Value::text(texts.sql);
    root.storeValue(u"SQL", sql);
  }
  Object filter = root.object();
  root.reset();
  formatter.reset();

  Object runner = automation::create(u"VornQuery.Runner"sv);
  runner.put(u"Filter"sv, Value::object(filter));
  runner.put(u"ExtFirter"sv, Value::text(u"400"sv));
  runner.call(u"GetReportData"sv);
  runner.call(u"Result"sv, {Arg::byVal(Value::text(u"OK"sv))});

  Object viewer = automation::create(u"VornViewer.Window"sv);
  {
    Object environment = automation::create(u"VornHost.Environment"sv);
    viewer.put(u"LCnnString"sv, environment.get(u"LocalCnn"sv));
  }
  readSession(u"PropsString"sv);
  readSession(u"PropsString"sv);
  viewer.put(u"UserID"sv, Value::text(u"16394"sv));
  viewer.put(u"UserName"sv, readSession(u"UserName"sv));
  Value runnerVar = Value::object(runner);
  runner.reset();
  viewer.call(u"Show"sv, {Arg::byVal(Value::i2(400)), Arg::byRef(runnerVar)});
}

void BM_ShowReplay(benchmark::State& state) {
  automation::releaseThreadState();
  {
    const SilencedStdout silenced;
    const PageSetting pageSetting(false);
    try {
      const ReplayTexts texts = replayTexts();
      const Object catalog = automation::create(u"VornText.Catalog");
      catalog.put(u"ResFileBaseName", Value::text(u"VornManufacture"));
      catalog.put(u"LanguageID", Value::text(u"en"));
      replayShow(texts, catalog);
      for (auto _ : state) replayShow(texts, catalog);
    } catch (const automation::Error& e) {
      state.SkipWithError(e.what());
    }
  }
  automation::releaseThreadState();
}
BENCHMARK(BM_ShowReplay);

// The first Show of a thread: a new thread each time, whose language and
// catalog are not resolved yet (and whose per-thread caches are empty).
void BM_ShowFirstOfThread(benchmark::State& state) {
  const SilencedStdout silenced;
  const PageSetting pageSetting(false);
  for (auto _ : state) {
    double seconds = 0;
    std::string error;
    std::thread thread([&] {
      try {
        seconds = secondsOf([] { clsATP::Show(kPlainItem, kCutOffDate, 0); });
      } catch (const automation::Error& e) {
        error = e.what();
      }
      automation::releaseThreadState();
    });
    thread.join();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ShowFirstOfThread)->UseManualTime();

// The first Show of a process: this program started again with
// kFirstShowFlag, which times one Show as its very first and prints the
// nanoseconds. "Cold" as a host process meets it; "HostReady" with the
// stand-in host's sample database loaded beforehand, which leaves what the
// component and the automation layer build at first use.
constexpr char kFirstShowFlag[] = "--ostrel-first-show";
constexpr char kHostReadyFlag[] = "--host-ready";
std::string selfPath;

// Each child prints the nanoseconds of what it timed and the page faults
// that it took (first touches of code and data, and of memory new to the
// process): the counter "faults".
void timeFirstOfProcess(benchmark::State& state, const std::string& command) {
  double faults = 0;
  for (auto _ : state) {
    FILE* child = ::popen(command.c_str(), "r");
    double ns = -1;
    double childFaults = 0;
    if (child == nullptr || std::fscanf(child, "%lf %lf", &ns, &childFaults) != 2) ns = -1;
    if (child != nullptr && ::pclose(child) != 0) ns = -1;
    if (ns < 0) {
      state.SkipWithError("the first-of-process child failed");
      return;
    }
    state.SetIterationTime(ns * 1e-9);
    faults += childFaults;
  }
  state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void BM_ShowFirstOfProcess(benchmark::State& state, bool hostReady) {
  timeFirstOfProcess(state, "'" + selfPath + "' " + kFirstShowFlag +
                                (hostReady ? std::string(" ") + kHostReadyFlag : ""));
}

long pageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}
BENCHMARK_CAPTURE(BM_ShowFirstOfProcess, Cold, false)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(BM_ShowFirstOfProcess, HostReady, true)->UseManualTime()->Iterations(20);

// The floor under the first Show of a process: the bare replay of its host
// calls as the first of a process that is ready as for HostReady (and whose
// catalog is made beforehand, as BM_ShowReplay makes it), with nothing of the
// component run in it. The texts that the component would compute come from
// this process, through the child's environment.
constexpr char kFirstReplayFlag[] = "--ostrel-first-replay";
constexpr char kReplayCaptionVariable[] = "OSTREL_BENCH_REPLAY_CAPTION";
constexpr char kReplaySqlVariable[] = "OSTREL_BENCH_REPLAY_SQL";

void BM_ReplayFirstOfProcess(benchmark::State& state) {
  const ReplayTexts texts = replayTexts();
  ::setenv(kReplayCaptionVariable, automation::toUtf8(texts.caption).c_str(), 1);
  ::setenv(kReplaySqlVariable, automation::toUtf8(texts.sql).c_str(), 1);
  timeFirstOfProcess(state, "'" + selfPath + "' " + kFirstReplayFlag);
  ::unsetenv(kReplayCaptionVariable);
  ::unsetenv(kReplaySqlVariable);
}
BENCHMARK(BM_ReplayFirstOfProcess)->UseManualTime()->Iterations(20);

// The child's part: one timed replay, as the process's first; prints the
// nanoseconds and the page faults.
int firstReplayChild() {
  const char* caption = std::getenv(kReplayCaptionVariable);
  const char* sql = std::getenv(kReplaySqlVariable);
  if (caption == nullptr || sql == nullptr) {
    std::fprintf(stderr, "ostrel_bench: %s needs the replay's texts\n", kFirstReplayFlag);
    return 1;
  }
  const ReplayTexts texts{automation::fromUtf8(caption), automation::fromUtf8(sql)};
  auto standIns = host::registerAll();
  auto foundation = host::registerFoundation();
  host::sqlite::sampleDatabase();
  const Object catalog = automation::create(u"VornText.Catalog");
  catalog.put(u"ResFileBaseName", Value::text(u"VornManufacture"));
  catalog.put(u"LanguageID", Value::text(u"en"));
  double seconds = 0;
  long faults = 0;
  {
    const SilencedStdout silenced;
    faults = pageFaults();
    seconds = secondsOf([&] { replayShow(texts, catalog); });
    faults = pageFaults() - faults;
  }
  automation::releaseThreadState();
  std::printf("%.0f %ld\n", seconds * 1e9, faults);
  return 0;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel;
  // The session's default property string and the viewer's page in a file
  // of this process.
  ::unsetenv("OSTREL_PROPS_STRING");
  ::unsetenv("OSTREL_RUNNER_FAIL");
  ::unsetenv("OSTREL_RUNNER_FAIL_SILENT");
  const std::filesystem::path html =
      std::filesystem::temp_directory_path() /
      ("ostrel-bench-" + std::to_string(automation::currentProcessId()) + ".html");
  ::setenv("OSTREL_REPORT_HTML", html.c_str(), 1);
  automation::setLocaleForTesting("en-US");
  bench::selfPath = argv[0];

  if (argc == 2 && std::strcmp(argv[1], bench::kFirstReplayFlag) == 0) {
    ::setenv("OSTREL_REPORT_NO_HTML", "1", 1);
    try {
      return bench::firstReplayChild();
    } catch (const automation::Error& e) {
      std::fprintf(stderr, "ostrel_bench: %s\n", e.what());
      return 1;
    }
  }
  if (argc >= 2 && std::strcmp(argv[1], bench::kFirstShowFlag) == 0) {
    // One Show, the process's first (the stand-ins registered before it),
    // timed alone; the page is left out as in BM_Show.
    ::setenv("OSTREL_REPORT_NO_HTML", "1", 1);
    try {
      auto standIns = host::registerAll();
      auto foundation = host::registerFoundation();
      if (argc == 3 && std::strcmp(argv[2], bench::kHostReadyFlag) == 0) {
        host::sqlite::sampleDatabase();
      }
      double seconds = 0;
      long faults = 0;
      {
        const bench::SilencedStdout silenced;
        faults = bench::pageFaults();
        seconds = bench::secondsOf([] { clsATP::Show(bench::kPlainItem, bench::kCutOffDate, 0); });
        faults = bench::pageFaults() - faults;
      }
      automation::releaseThreadState();
      std::printf("%.0f %ld\n", seconds * 1e9, faults);
      return 0;
    } catch (const automation::Error& e) {
      std::fprintf(stderr, "ostrel_bench: %s\n", e.what());
      return 1;
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  try {
    auto standIns = host::registerAll();
    auto foundation = host::registerFoundation();
    benchmark::RunSpecifiedBenchmarks();
    automation::releaseThreadState();
  } catch (const automation::Error& e) {
    std::fprintf(stderr, "ostrel_bench: %s\n", e.what());
    status = 1;
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(html, ec);
  return status;
}
