// Late-bound calls on served objects, creation by ProgID, the lifetime of
// references, values' copies, and the per-thread slots.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "automation/automation.h"
#include "fake.h"

namespace ostrel::automation::test {
namespace {

using Objects = AutomationTest;

// A fake with a read/write property "Value", a method "Twice" and a method
// "Swap" that writes both of its arguments.
std::unique_ptr<Fake> probe() {
  auto fake = std::make_unique<Fake>();
  // The handler is a non-mutable lambda, so its captures are const; going through a shared pointer
  // lets a put change the value that later gets return. The stored value lives as long as the
  // fake's handler, and so does an object reference put into it.
  auto stored = std::make_shared<Value>(Value::i4(1));
  // The kind is a set of bits, so it is tested with a mask. A put brings the new value as args[0].
  fake->on(u"Value", [stored](unsigned kind, std::span<Param> args) {
    if (kind & InvokeKind::Put) {
      *stored = args[0].value;
      return Value();
    }
    return *stored;
  });
  fake->on(u"Twice",
           [](unsigned, std::span<Param> args) { return Value::i4(2 * args[0].value.asI4()); });
  fake->on(u"Swap", [](unsigned, std::span<Param> args) {
    // The swap acts on the callee's parameters; whether the caller sees it depends on how each
    // argument was passed.
    std::swap(args[0].value, args[1].value);
    return Value::boolean(true);
  });
  return fake;
}

TEST_F(Objects, GetPutAndCallReachTheMemberWithTheirKinds) {
  Fake* seen = nullptr;
  // The pointer does not own the fake and is valid while o holds its reference.
  const Object o = serveFake(probe(), &seen);

  EXPECT_EQ(o.get(u"Value").asI4(), 1);
  EXPECT_EQ(seen->lastKind, unsigned{InvokeKind::Get});

  o.put(u"Value", Value::text(u"new"));
  EXPECT_EQ(seen->lastKind, unsigned{InvokeKind::Put});
  // The new value of a put arrives as one by-value argument.
  EXPECT_EQ(seen->lastByRef, std::vector<bool>{false});
  // The lower-case name reaches the member registered as "Value": member names ignore case.
  EXPECT_EQ(o.get(u"value").asText(), u"new");

  const Value three = Value::i4(3);
  EXPECT_EQ(o.call(u"Twice", {Arg::byVal(three)}).asI4(), 6);
  // A late-bound call cannot tell a method from a property read with arguments, so both bits are
  // expected together.
  EXPECT_EQ(seen->lastKind, unsigned{InvokeKind::Method | InvokeKind::Get});
  EXPECT_EQ(seen->lastName, u"Twice");
}

TEST_F(Objects, ByReferenceArgumentsAreWrittenBack) {
  Fake* seen = nullptr;
  const Object o = serveFake(probe(), &seen);
  Value a = Value::text(u"a");
  Value b = Value::text(u"b");
  EXPECT_TRUE(o.call(u"Swap", {Arg::byRef(a), Arg::byRef(b)}).asBool());
  EXPECT_EQ(seen->lastByRef, (std::vector<bool>{true, true}));
  EXPECT_EQ(a.asText(), u"b");
  EXPECT_EQ(b.asText(), u"a");

  // A by-value argument keeps the caller's value whatever the callee does.
  Value c = Value::i4(3);
  Value d = Value::i4(4);
  // The callee turns (3, 4) into (4, 3). The 4 is dropped because c went by value, and the 3 is
  // written back to d, so both variables end as 3.
  o.call(u"Swap", {Arg::byVal(c), Arg::byRef(d)});
  EXPECT_EQ(seen->lastByRef, (std::vector<bool>{false, true}));
  EXPECT_EQ(c.asI4(), 3);
  EXPECT_EQ(d.asI4(), 3);

  // Through get, as a property with arguments.
  Value e = Value::i4(5);
  const Value f = Value::i4(6);
  // Starting from 5 and 6, e receives 6 while f stays 6, although the callee's second parameter
  // now holds 5.
  o.get(u"Swap", {Arg::byRef(e), Arg::byVal(f)});
  EXPECT_EQ(e.asI4(), 6);
  EXPECT_EQ(f.asI4(), 6);

  // An Empty variable takes whatever type the callee writes.
  Value empty;
  const Value text = Value::text(u"Demo");
  o.call(u"Swap", {Arg::byRef(empty), Arg::byVal(text)});
  EXPECT_EQ(empty.asText(), u"Demo");
}

TEST_F(Objects, MissingMemberRaises438) {
  const Object o = serveFake(probe());
  const ErrorSource source(u"Ostrel.clsATP");
  // The three errors are collected while the source above is in scope, which is how they come to
  // carry its name. Get, put and call must fail alike.
  for (const auto& e :
       {errorOf([&] { o.get(u"Nope"); }), errorOf([&] { o.put(u"Nope", Value::i2(1)); }),
        errorOf([&] { o.call(u"Nope"); })}) {
    EXPECT_EQ(e.number, 438);
    EXPECT_EQ(e.source, u"Ostrel.clsATP");
    EXPECT_EQ(e.description, u"Object doesn't support this property or method");
  }
}

TEST_F(Objects, NothingRaises91) {
  const Object nothing;
  EXPECT_FALSE(nothing);
  const ErrorSource source(u"Ostrel");
  // Both names exist on a probe, but there is no object to ask, so the number is 91 and not 438.
  for (const auto& e : {errorOf([&] { nothing.get(u"Value"); }),
                        errorOf([&] { nothing.put(u"Value", Value::i2(1)); }),
                        errorOf([&] { nothing.call(u"Twice"); })}) {
    EXPECT_EQ(e.number, 91);
    EXPECT_EQ(e.source, u"Ostrel");
    EXPECT_EQ(e.description, u"Object variable or With block variable not set");
  }
}

TEST_F(Objects, CalleeErrorsPassThroughUnchanged) {
  const ErrorState thrown{1234, u"VornSession.PropertyStore", u"no session", u"store.hlp", 9};
  auto fake = std::make_unique<Fake>();
  // The return type is spelled out because a body that just raises would be deduced as void.
  fake->on(u"GetProperty", [thrown](unsigned, std::span<Param>) -> Value { raise(thrown); });
  fake->on(u"Empty", [](unsigned, std::span<Param>) -> Value {
    raise(ErrorState{77, u"", u"", u"", 0});
  });
  const Object o = serveFake(std::move(fake));
  // This source names the caller. The errors below must keep the callee's own source instead of
  // taking this one.
  const ErrorSource source(u"Ostrel");
  EXPECT_EQ(errorOf([&] { o.call(u"GetProperty"); }), thrown);
  const ErrorState empty = errorOf([&] { o.get(u"Empty"); });
  EXPECT_EQ(empty.number, 77);
  // An empty source is passed on empty too, not filled in with "Ostrel".
  EXPECT_EQ(empty.source, u"");
}

TEST_F(Objects, PutOfAnObjectAndServedIdentity) {
  const Object holder = serveFake(probe());
  Fake* inner = nullptr;
  const Object held = serveFake(probe(), &inner);
  // The reference leads back to the very C++ object that was served, and a reference to nothing
  // gives a null pointer.
  EXPECT_EQ(served(held), inner);
  EXPECT_EQ(served(Object()), nullptr);

  holder.put(u"Value", Value::object(held));
  const Value back = holder.get(u"Value");
  // Asserted, not just expected, since asObject raises 13 on a value that holds no object.
  ASSERT_TRUE(back.isObject());
  EXPECT_EQ(served(back.asObject()), inner);
  holder.put(u"Value", Value());  // drop the holder's reference before the fakes go
}

TEST_F(Objects, ServedObjectIsDestroyedAtItsLastRelease) {
  // Counts are compared with this starting point, so the checks do not depend on the counter being
  // zero.
  const int before = liveFakes.load();
  Object a = serveFake(probe());
  EXPECT_EQ(liveFakes.load(), before + 1);
  Object b = a;
  Value v = Value::object(a);
  Value w = v;  // copies of values hold their own references
  a.reset();
  EXPECT_FALSE(a);
  b = Object();
  v = Value();
  // Of the four references a, b, v and w, the first three are gone; w alone keeps the fake alive
  // until it is overwritten below.
  EXPECT_EQ(liveFakes.load(), before + 1);
  EXPECT_EQ(served(w.asObject()) != nullptr, true);
  w = Value::i2(0);
  EXPECT_EQ(liveFakes.load(), before);

  // A call holds nothing once it returns, on success and on failure.
  {
    const Object o = serveFake(probe());
    const Value three = Value::i4(3);
    o.call(u"Twice", {Arg::byVal(three)});
    // The error itself is ignored here; what matters is that the failed call leaves no reference
    // behind.
    errorOf([&] { o.call(u"Nope"); });
  }
  EXPECT_EQ(liveFakes.load(), before);
}

TEST_F(Objects, ExactAccessorsRaiseTypeMismatch) {
  const ErrorSource source(u"Ostrel");
  const Value i4 = Value::i4(7);
  // The accessors match the stored type and do not convert: 7 would fit an I2, yet asking for one
  // is a mismatch.
  EXPECT_EQ(errorOf([&] { i4.asI2(); }).number, 13);
  EXPECT_EQ(errorOf([&] { i4.asR8(); }).number, 13);
  EXPECT_EQ(errorOf([&] { Value::r8(1).asDate(); }).number, 13);
  EXPECT_EQ(errorOf([&] { Value().asText(); }).number, 13);
  EXPECT_EQ(errorOf([&] { Value::text(u"x").asObject(); }).number, 13);
  // An I2 of -1 is the usual numeric form of True, but it is still not a boolean.
  EXPECT_EQ(errorOf([&] { Value::i2(-1).asBool(); }).number, 13);
  EXPECT_EQ(Value::boolean(true).asBool(), true);
  EXPECT_EQ(Value::date(46387.5).asDate(), 46387.5);
  // A value holding a reference to nothing still has the object type, so this returns an empty
  // reference instead of raising 13.
  EXPECT_FALSE(Value::object(Object()).asObject());
}

TEST_F(Objects, CopiesOfATextKeepItsCharacters) {
  Value a = Value::text(u"abc");
  const Value b = a;
  const std::u16string_view view = b.textView();
  a = Value::text(u"xyz");
  EXPECT_EQ(b.asText(), u"abc");
  EXPECT_EQ(view, u"abc");  // the copy's own view outlives the original
  Value moved = std::move(a);
  EXPECT_EQ(moved.textView(), u"xyz");
  // An empty text is still a text and gives an empty view, unlike the Empty value below, which
  // raises 13.
  EXPECT_EQ(Value::text(u"").textView(), u"");
  const ErrorSource source(u"Ostrel");
  EXPECT_EQ(errorOf([] { Value::i4(1).textView(); }).number, 13);
  EXPECT_EQ(errorOf([] { Value().textView(); }).number, 13);
}

// Copies of one text made and dropped on several threads at once: each
// keeps the characters, and the last one to go frees them (the sanitizer
// builds see a count that is not safe across threads).
TEST_F(Objects, CopiesOfATextMadeAndDroppedOnManyThreads) {
  const Value shared = Value::text(u"a text shared by every thread");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // Capturing by reference is sound because the threads are joined before shared and wrong go
    // out of scope.
    threads.emplace_back([&shared, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        Value copy = shared;
        const Value second = copy;
        // Dropping the first copy while the second is still in use makes the count go up and down
        // on each pass; the second must keep the characters.
        copy = Value();
        if (second.textView() != u"a text shared by every thread") ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(shared.textView(), u"a text shared by every thread");
}

// --- Creation by ProgID ----------------------------------------------------

Factory probeFactory(int tag) {
  // The tag is captured by value because the factory runs after this function has returned. Each
  // run builds a new probe, whose Tag member tells which registration made it.
  return [tag] {
    auto fake = probe();
    fake->on(u"Tag", [tag](unsigned, std::span<Param>) { return Value::i4(tag); });
    return serve(std::move(fake));
  };
}

TEST_F(Objects, CreateByProgIdIgnoringCase) {
  // The handle must be kept in a variable: the registration ends when its handle is destroyed.
  const ClassRegistration reg = registerClass(u"OstrelTest.Probe", probeFactory(1));
  EXPECT_EQ(create(u"OstrelTest.Probe").get(u"Tag").asI4(), 1);
  EXPECT_EQ(create(u"ostreltest.PROBE").get(u"Tag").asI4(), 1);
}

TEST_F(Objects, CreationFailuresRaise429) {
  const ClassRegistration throws =
      registerClass(u"OstrelTest.Throws", []() -> Object { throw std::runtime_error("no"); });
  const ClassRegistration fails = registerClass(u"OstrelTest.Fails", []() -> Object {
    // Unlike an error raised by a member, one raised during creation does not reach the caller
    // with its own number; it becomes 429.
    raise(ErrorState{1, u"x", u"y", u"", 0});
  });
  const ClassRegistration nothing = registerClass(u"OstrelTest.Nothing", [] { return Object(); });
  const ErrorSource source(u"Ostrel.clsATP");
  // Four ways to fail: no registration, a foreign exception, a raised error, and a factory that
  // returns nothing.
  for (const char16_t* progId :
       {u"OstrelTest.Unknown", u"OstrelTest.Throws", u"OstrelTest.Fails", u"OstrelTest.Nothing"}) {
    const ErrorState e = errorOf([&] { create(progId); });
    EXPECT_EQ(e.number, 429) << show(progId);
    EXPECT_EQ(e.source, u"Ostrel.clsATP") << show(progId);
    EXPECT_EQ(e.description, u"ActiveX component can't create object") << show(progId);
  }
}

TEST_F(Objects, LaterRegistrationHidesEarlierUntilItEnds) {
  const ErrorSource source(u"Ostrel");
  ClassRegistration first = registerClass(u"OstrelTest.Layered", probeFactory(1));
  {
    // The name differs from the first in case alone, so it counts as the same ProgID and hides it.
    ClassRegistration second = registerClass(u"OstrelTest.LAYERED", probeFactory(2));
    EXPECT_EQ(create(u"OstrelTest.Layered").get(u"Tag").asI4(), 2);
    // A moved registration stays in force.
    ClassRegistration moved = std::move(second);
    EXPECT_EQ(create(u"OstrelTest.Layered").get(u"Tag").asI4(), 2);
    second.reset();  // the moved-from handle holds nothing
    EXPECT_EQ(create(u"OstrelTest.Layered").get(u"Tag").asI4(), 2);
  }
  // The second registration ended when moved was destroyed at the close of the block, so the first
  // answers again with tag 1.
  EXPECT_EQ(create(u"OstrelTest.Layered").get(u"Tag").asI4(), 1);
  first.reset();
  EXPECT_EQ(errorOf([] { create(u"OstrelTest.Layered"); }).number, 429);
}

// --- Per-thread slots --------------------------------------------------------

const ThreadSlot slotA;
// The slots are shared constants; what set stores belongs to the calling thread, which is why a
// const slot can be written.
const ThreadSlot slotB;

TEST_F(Objects, ThreadSlotsArePerThread) {
  // Clears what earlier code on this thread may have left in the slots.
  releaseThreadState();
  EXPECT_TRUE(slotA.get().isEmpty());
  slotA.set(Value::i4(1));
  slotB.set(Value::text(u"main"));

  // Filled on the other thread and checked here after it is joined.
  Value seenA, seenB, afterA;
  runOnThread([&] {
    seenA = slotA.get();
    seenB = slotB.get();
    slotA.set(Value::i4(2));
    afterA = slotA.get();
  });
  EXPECT_TRUE(seenA.isEmpty());
  EXPECT_TRUE(seenB.isEmpty());
  EXPECT_EQ(afterA.asI4(), 2);
  // The 2 set on the other thread has not replaced this thread's 1.
  EXPECT_EQ(slotA.get().asI4(), 1);
  EXPECT_EQ(slotB.get().asText(), u"main");

  releaseThreadState();
  EXPECT_TRUE(slotA.get().isEmpty());
  EXPECT_TRUE(slotB.get().isEmpty());
}

TEST_F(Objects, ThreadSlotReleasesItsObjectAtThreadExitAndOnRequest) {
  const int before = liveFakes.load();
  int whileRunning = 0;
  runOnThread([&] {
    slotA.set(Value::object(serveFake(probe())));
    whileRunning = liveFakes.load();
  });
  EXPECT_EQ(whileRunning, before + 1);
  // Nothing on that thread released the slot explicitly; its end alone dropped the reference.
  EXPECT_EQ(liveFakes.load(), before);

  // This thread outlives the test, so the slot must be released by request, or TearDown would
  // count the fake as leaked.
  slotB.set(Value::object(serveFake(probe())));
  EXPECT_EQ(liveFakes.load(), before + 1);
  releaseThreadState();
  EXPECT_EQ(liveFakes.load(), before);
}

}  // namespace
}  // namespace ostrel::automation::test
