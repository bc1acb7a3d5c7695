// Per-thread state: slots and the pending error belong to one thread, what a
// thread holds is released at its apartment's last CoUninitialize (not at an
// inner one), and releaseThreadState() releases at once.
#include <gtest/gtest.h>

#include <thread>

#include "doubles.h"

namespace ostrel::comtest {
namespace {

const ThreadSlot slot;
const ThreadSlot otherSlot;

Object counted(std::atomic<int>* live) { return serve(std::make_unique<LambdaObject>(live)); }

TEST(ComThreadState, SlotIsReleasedAtTheLastCoUninitialize) {
  std::atomic<int> live{0};
  bool heldAfterInner = false, heldBeforeLast = false;
  int liveAfterLast = -1;
  std::thread t([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));  // S_FALSE
    slot.set(Value::object(counted(&live)));
    otherSlot.set(Value::text(u"kept text"));
    CoUninitialize();
    heldAfterInner = live == 1 && slot.get().isObject();
    heldBeforeLast = live == 1;
    CoUninitialize();
    liveAfterLast = live;
    EXPECT_TRUE(slot.get().isEmpty());
    EXPECT_TRUE(otherSlot.get().isEmpty());
  });
  t.join();
  EXPECT_TRUE(heldAfterInner);
  EXPECT_TRUE(heldBeforeLast);
  EXPECT_EQ(liveAfterLast, 0);
}

TEST(ComThreadState, ThreadsHaveTheirOwnSlotsAndPendingErrors) {
  std::atomic<int> live{0};
  slot.set(Value::i4(1));
  setPendingError(ErrorState{5, u"main", u"d", u"", 0});
  std::thread t([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_TRUE(slot.get().isEmpty());
    EXPECT_EQ(pendingError().number, 0);
    slot.set(Value::object(counted(&live)));
    setPendingError(ErrorState{13, u"worker", u"", u"", 0});
    EXPECT_EQ(pendingError().source, u"worker");
    CoUninitialize();
  });
  t.join();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(slot.get().asI4(), 1);
  EXPECT_EQ(pendingError(), (ErrorState{5, u"main", u"d", u"", 0}));
  clearPendingError();
  EXPECT_EQ(pendingError(), ErrorState{});
  slot.set(Value());
}

TEST(ComThreadState, ReleaseThreadStateReleasesNow) {
  std::atomic<int> live{0};
  slot.set(Value::object(counted(&live)));
  Value replaced = slot.get();
  EXPECT_EQ(live, 1);
  replaced = Value();
  slot.set(Value::object(counted(&live)));  // the previous one goes
  EXPECT_EQ(live, 1);
  releaseThreadState();
  EXPECT_EQ(live, 0);
  EXPECT_TRUE(slot.get().isEmpty());
}

TEST(ComThreadState, ThreadWithoutCoUninitializeEndsWithoutCrash) {
  // The apartment never ends: the held object is abandoned at the thread's
  // end (which may run under the loader lock) rather than called.
  std::atomic<int> live{0};
  std::thread t([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    slot.set(Value::object(counted(&live)));
    otherSlot.set(Value::text(u"text"));
  });
  t.join();
  EXPECT_EQ(live, 1);
}

}  // namespace
}  // namespace ostrel::comtest
