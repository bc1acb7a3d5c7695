// The process-wide indexes of thread slots, shared by both backends.
#include "automation/thread_state.h"

namespace ostrel::automation {

namespace {

std::atomic<int> nextSlot{0};

}  // namespace

int ThreadSlot::index() const noexcept {
  int current = index_.load(std::memory_order_acquire);
  if (current >= 0) return current;
  // Two threads may race for a fresh slot's first use: one index wins and
  // both use it (the other one is left unused).
  const int fresh = nextSlot.fetch_add(1, std::memory_order_relaxed);
  if (index_.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return fresh;
  return current;
}

}  // namespace ostrel::automation
