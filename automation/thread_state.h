// Per-thread values that a thread keeps for the rest of its life (a language
// code, a host object). Each slot holds one Value per thread; nothing is
// shared between threads and nothing is locked.
//
// Lifetime: what a thread holds is released when the thread ends, and on the
// COM backend before the thread's apartment ends (at its last CoUninitialize),
// never under the loader lock.
#pragma once

#include <atomic>

#include "automation/value.h"

namespace ostrel::automation {

class ThreadSlot {
 public:
  // Slots are process-wide indexes (static storage): a slot takes its index
  // at its first use, so that one of static storage is constant-initialised
  // and needs neither code at load nor a guarded first use.
  constexpr ThreadSlot() noexcept = default;
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // The calling thread's value (Empty until set).
  Value get() const;
  void set(Value value) const;

 private:
  int index() const noexcept;
  mutable std::atomic<int> index_{-1};
};

// Release everything the calling thread holds in its slots now.
void releaseThreadState() noexcept;

}  // namespace ostrel::automation
