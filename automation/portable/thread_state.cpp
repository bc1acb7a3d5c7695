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

bool hasPendingError() noexcept { return pending.number != 0; }

void setPendingError(const ErrorState& state) { pending = state; }

// Each use of a thread_local with a destructor goes through its lookup (and
// the check that it is set up); the functions below look their state up once
// and work on the reference.
void clearPendingError() noexcept {
  ErrorState& state = pending;
  state.number = 0;
  state.source.clear();
  state.description.clear();
  state.helpFile.clear();
  state.helpContext = 0;
}

Value ThreadSlot::get() const {
  const int i = index();
  if (i >= kSlotCount) raise(errc::OutOfMemory);
  const ThreadValues& thread = threadValues;
  if (!thread.values) return Value();
  return (*thread.values)[static_cast<std::size_t>(i)];
}

void ThreadSlot::set(Value value) const {
  const int i = index();
  if (i >= kSlotCount) raise(errc::OutOfMemory);
  ThreadValues& thread = threadValues;
  if (!thread.values) thread.values = std::make_unique<std::array<Value, kSlotCount>>();
  (*thread.values)[static_cast<std::size_t>(i)] = std::move(value);
}

void releaseThreadState() noexcept { threadValues.release(); }

std::int32_t currentProcessId() noexcept { return static_cast<std::int32_t>(::getpid()); }

}  // namespace ostrel::automation
