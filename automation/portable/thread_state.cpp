// Per-thread state of the portable backend: the pending error state, the
// thread slots, and the process ID.
#include "automation/thread_state.h"

#include <unistd.h>

#include <array>
#include <memory>

#include "automation/error.h"
#include "automation/process.h"

namespace ostrel::automation {

namespace {

thread_local ErrorState pending;

constexpr int kSlotCount = 16;

// What a thread holds in its slots, released at thread exit at the latest.
struct ThreadValues {
  std::unique_ptr<std::array<Value, kSlotCount>> values;

  // Releasing a value may run code that sets a slot again: repeat a few
  // times so that nothing is left behind.
  void release() noexcept {
    for (int round = 0; round < 4 && values; ++round) {
      auto held = std::move(values);
      held.reset();
    }
  }
  ~ThreadValues() { release(); }
};

thread_local ThreadValues threadValues;

}  // namespace

ErrorState pendingError() { return pending; }

void setPendingError(const ErrorState& state) { pending = state; }

void clearPendingError() noexcept {
  pending.number = 0;
  pending.source.clear();
  pending.description.clear();
  pending.helpFile.clear();
  pending.helpContext = 0;
}

Value ThreadSlot::get() const {
  const int i = index();
  if (i >= kSlotCount) raise(errc::OutOfMemory);
  if (!threadValues.values) return Value();
  return (*threadValues.values)[static_cast<std::size_t>(i)];
}

void ThreadSlot::set(Value value) const {
  const int i = index();
  if (i >= kSlotCount) raise(errc::OutOfMemory);
  if (!threadValues.values) threadValues.values = std::make_unique<std::array<Value, kSlotCount>>();
  (*threadValues.values)[static_cast<std::size_t>(i)] = std::move(value);
}

void releaseThreadState() noexcept { threadValues.release(); }

std::int32_t currentProcessId() noexcept { return static_cast<std::int32_t>(::getpid()); }

}  // namespace ostrel::automation
