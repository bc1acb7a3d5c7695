// What a caller of the component pays: a late-bound call through the
// automation layer against a plain virtual call, the session's language and
// the localized text lookup, building the ATP filter, and a whole report
// over the stand-in host.
//
// The stand-in host and the foundation classes are registered once for the
// whole run. The viewer writes its HTML page to a file of this process in
// the temp folder and its terminal table to /dev/null while Show is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "common/MMTS.h"
#include "component/clsATP.h"
#include "host/foundation.h"
#include "host/standins.h"
#include "tests/bench/adder.h"

namespace ostrel::bench {
namespace {

using automation::Arg;
using automation::Object;
using automation::Param;
using automation::Value;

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

void BM_Show(benchmark::State& state, std::int32_t item, std::int32_t bom) {
  automation::releaseThreadState();
  {
    const SilencedStdout silenced;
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
BENCHMARK_CAPTURE(BM_Show, Plain, kPlainItem, 0);
BENCHMARK_CAPTURE(BM_Show, Bom, kBomItem, kBomId);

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
