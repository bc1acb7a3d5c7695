// A meeting point for test threads: each arrives and waits until all of the
// round have arrived; it can be used round after round.
//
// The C++ runtime's std::barrier and std::latch wait through its atomic
// wait, which in mingw-w64's GCC 12 runtime can miss a wake-up: under load
// a Windows test was seen with every other thread gone and one left waiting
// in std::barrier::wait for good. A mutex and a condition variable waited
// on with its condition cannot lose one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace ostrel::testing {

class Barrier {
 public:
  explicit Barrier(std::size_t count) : count_(count), left_(count) {}
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    const std::size_t round = round_;
    if (--left_ == 0) {
      ++round_;
      left_ = count_;
      arrived_.notify_all();
      return;
    }
    arrived_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  const std::size_t count_;
  std::size_t left_;
  std::size_t round_ = 0;
};

}  // namespace ostrel::testing
