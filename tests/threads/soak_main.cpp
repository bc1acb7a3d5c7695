// The soak benchmark: a million Show calls (or as many as the first argument
// says) through libostrel over the stand-in host on one thread, printing
// every 100 000 calls the resident memory, the host objects alive and the
// time per call. The memory stays flat and only the thread's text catalog
// stays alive when nothing leaks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "automation/thread_state.h"
#include "tests/threads/libostrel_host.h"

namespace {

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ostrel::testing::threads;
  const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long every = 100000;
  try {
    LibostrelHost host;
    const ostrel::automation::Object atp = ostrel::automation::create(u"Ostrel.clsATP");
    std::printf("%10s %12s %12s %12s\n", "calls", "RSS (KB)", "live objects", "us per call");
    std::printf("%10d %12ld %12d %12s\n", 0, residentKb(), LibostrelHost::live(), "-");
    auto last = std::chrono::steady_clock::now();
    for (long n = 1; n <= calls; ++n) {
      show(atp, n % 2 ? 57 : 42, n % 3 ? 0.0 : 46387.0, n % 2 ? 1101 : 0);
      if (n % every == 0 || n == calls) {
        const auto now = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(now - last).count() /
                          static_cast<double>(n % every == 0 ? every : n % every);
        std::printf("%10ld %12ld %12d %12.1f\n", n, residentKb(), LibostrelHost::live(), us);
        std::fflush(stdout);
        last = now;
      }
    }
  } catch (const ostrel::automation::Error& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
  ostrel::automation::releaseThreadState();
  std::printf("after the thread's state is released: %d live objects\n", LibostrelHost::live());
  return LibostrelHost::live() == 0 ? 0 : 1;
}
