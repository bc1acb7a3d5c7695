// Error numbers, sources and standard descriptions; the statuses by which
// numbers travel; the thread's pending error state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "automation/automation.h"
#include "fake.h"
#include "tests/support/thrown_kinds.h"

namespace ostrel::automation::test {
namespace {

using Errors = AutomationTest;

struct Described {
  std::int32_t number;
  std::u16string description;
};

// raise with a bare number takes the source from the scope in force and the description from
// standardDescription, and leaves the help fields empty.
TEST_F(Errors, RaiseCarriesNumberSourceAndStandardDescription) {
  const std::vector<Described> cases = {
      {5, u"Invalid procedure call or argument"},
      {6, u"Overflow"},
      {13, u"Type mismatch"},
      {94, u"Invalid use of Null"},
      {429, u"ActiveX component can't create object"},
      {438, u"Object doesn't support this property or method"},
  };
  const ErrorSource source(u"Ostrel.clsATP");
  for (const auto& c : cases) {
    EXPECT_EQ(standardDescription(c.number), c.description);
    const ErrorState e = errorOf([&] { raise(c.number); });
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.source, u"Ostrel.clsATP");
    EXPECT_EQ(e.description, c.description);
    EXPECT_EQ(e.helpFile, u"");
    EXPECT_EQ(e.helpContext, 0);
  }
}

// Each scope replaces the current source and puts the earlier one back when it ends, so scopes
// must end in the reverse of their order of creation, as block scoping ensures.
TEST_F(Errors, SourceScopesNestAndRestore) {
  EXPECT_EQ(ErrorSource::current(), u"");
  {
    const ErrorSource outer(u"Ostrel.clsATP");
    {
      const ErrorSource inner(u"Ostrel");
      EXPECT_EQ(errorOf([] { raise(13); }).source, u"Ostrel");
    }
    EXPECT_EQ(errorOf([] { raise(13); }).source, u"Ostrel.clsATP");
  }
  EXPECT_EQ(errorOf([] { raise(13); }).source, u"");
}

TEST_F(Errors, SourceIsPerThread) {
  const ErrorSource source(u"Ostrel.clsATP");
  std::u16string seen = u"unset";
  // The join comes before seen is read, so the two threads never touch it at once. Its starting
  // value "unset" would show if the thread had not written it.
  std::thread([&] { seen = std::u16string(ErrorSource::current()); }).join();
  EXPECT_EQ(seen, u"");
  EXPECT_EQ(ErrorSource::current(), u"Ostrel.clsATP");
}

// Given a whole ErrorState, raise keeps its source "-1" even though a scope names Ostrel, and the
// help file and context survive too.
TEST_F(Errors, FullyDescribedErrorPassesAsIs) {
  const ErrorState state{-1, u"-1", u"report failed", u"help.chm", 17};
  const ErrorSource source(u"Ostrel");
  EXPECT_EQ(errorOf([&] { raise(state); }), state);
}

struct StatusCase {
  std::int32_t number;
  std::uint32_t status;
  bool reversible;  // numberFromStatus gives the number back
};

// Numbers 1 to 65535 are added to 0x800A0000: 429 is 0x1AD and gives 0x800A01AD. Negative numbers
// keep their own bits, so -1 is 0xFFFFFFFF.
TEST_F(Errors, StatusesOfNumbers) {
  // A number that would read as success (0, or above 65535) travels as
  // E_FAIL, so that an error is never reported as success.
  const std::vector<StatusCase> cases = {
      {5, 0x800A0005u, true},     {13, 0x800A000Du, true},     {429, 0x800A01ADu, true},
      {65535, 0x800AFFFFu, true}, {-1, 0xFFFFFFFFu, true},     {-2147467259, 0x80004005u, true},
      {0, 0x80004005u, false},    {65536, 0x80004005u, false}, {70000, 0x80004005u, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(statusFromNumber(c.number)), c.status) << c.number;
    if (c.reversible) {
      EXPECT_EQ(numberFromStatus(static_cast<std::int32_t>(c.status)), c.number) << c.number;
    }
  }
  // A status outside the 0x800A range comes back unchanged as the number.
  EXPECT_EQ(numberFromStatus(static_cast<std::int32_t>(0x80070057u)),
            static_cast<std::int32_t>(0x80070057u));
}

TEST_F(Errors, PendingErrorSaveAndRestore) {
  clearPendingError();
  EXPECT_EQ(pendingError().number, 0);
  EXPECT_FALSE(hasPendingError());
  const ErrorState saved{1234, u"Host.Store", u"store failed", u"store.hlp", 42};
  setPendingError(saved);
  EXPECT_EQ(pendingError(), saved);
  EXPECT_TRUE(hasPendingError());

  // Another thread has its own state.
  std::int32_t other = -1;
  bool otherPending = true;
  std::thread([&] {
    other = pendingError().number;
    otherPending = hasPendingError();
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_FALSE(otherPending);

  clearPendingError();
  EXPECT_EQ(pendingError(), ErrorState{});
  EXPECT_FALSE(hasPendingError());
  setPendingError(saved);
  EXPECT_EQ(pendingError(), saved);

  // Only the number says whether an error is pending.
  setPendingError(ErrorState{0, u"Host.Store", u"text left behind", {}, 0});
  EXPECT_FALSE(hasPendingError());
  clearPendingError();
}

// The edge of an exported function of the portable library (and the one
// translation under every edge): each kind of exception becomes its status
// and the thread's pending error state.
TEST_F(Errors, EachKindCaughtAtAnEdgeGivesItsStatusAndErrorState) {
  for (const auto& kind : testing::thrownKinds()) {
    clearPendingError();
    const ErrorSource caller(testing::kEdgeCaller);
    std::int32_t status = 0;
    ErrorState caught;
    try {
      kind.raise();
    } catch (...) {
      caught = caughtError();
      status = statusFromCaught();
    }
    EXPECT_EQ(caught, kind.expected) << kind.name;
    EXPECT_EQ(status, statusFromNumber(kind.expected.number)) << kind.name;
    EXPECT_EQ(pendingError(), kind.expected) << kind.name;
  }
  clearPendingError();
}

}  // namespace
}  // namespace ostrel::automation::test
