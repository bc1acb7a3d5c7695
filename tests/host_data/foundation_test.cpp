// The stand-in foundation classes ValueMap and ValueList, created by class ID
// and used through their own interfaces: a holder keeps a copy of text and
// its own reference to an object, because the caller frees its own copy
// right after the call.
#include "host/foundation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "tests/support/test_helpers.h"

namespace ostrel {
namespace {

using automation::Object;
using automation::Value;
using automation::ValueList;
using automation::ValueMap;
using automation::VarType;

// An object that counts its live instances.
int liveProbes = 0;
// The constructor adds one and the destructor takes one away, so the count shows whether a holder
// has really let go. Nothing else in these tests observes the release of an object.
class Probe final : public automation::ServerObject {
 public:
  explicit Probe(std::u16string name) : name_(std::move(name)) { ++liveProbes; }
  ~Probe() override { --liveProbes; }
  bool hasMember(std::u16string_view name) const override { return name == u"Name"; }
  // Answers every call with the stored name and ignores the member asked for and its arguments.
  // That is enough to tell which object a holder gives back.
  Value invoke(std::u16string_view, unsigned, std::span<automation::Param>) override {
    return Value::text(name_);
  }

 private:
  std::u16string name_;
};

// The wrapped object belongs to the returned reference alone, so the count falls again as soon as
// that reference and the ones taken from it are gone.
Object probe(std::u16string name) {
  return automation::serve(std::make_unique<Probe>(std::move(name)));
}

class Foundation : public ::testing::Test {
 protected:
  // The count is zeroed first, so that an object leaked by one test does not fail the next. The
  // registration is kept in a member because the classes must stay registered while the test body
  // creates maps and lists.
  void SetUp() override {
    liveProbes = 0;
    registration_ = host::registerFoundation();
  }
  // Runs after the locals of the test body are destroyed, so a count above zero here means a
  // reference that outlived its map, list or value.
  void TearDown() override {
    EXPECT_EQ(liveProbes, 0) << "an object is still held";
    registration_.reset();
  }

  // Runs the step and compares the number and source of the error it raises. The description is
  // not compared.
  template <typename Step>
  static void expectError(Step&& step, std::int32_t number, const char16_t* source) {
    const automation::ErrorState e = testing::errorOf(std::forward<Step>(step));
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.source, source);
  }

  automation::FoundationRegistration registration_;
};

TEST_F(Foundation, MapKeepsCopiesOfValuesInTheOrderOfTheirFirstStore) {
  const auto map = ValueMap::createNew();
  {
    Value index = Value::i2(10);
    // The variable is passed by name and overwritten below with an I4 of 99. A map that kept a
    // reference to it instead of a copy would give 99 back.
    map.storeValue(u"Index", index);
    Value caption = Value::text(u"Cut-off date: 12/31/2026");
    map.storeValue(u"FCaption", caption);
    // The caller reuses and frees its variables right after each call.
    caption = Value::text(u"changed");
    index = Value::i4(99);
  }
  Value sql = Value::text(u"select 1");
  map.storeValue(u"SQL", sql);
  Value replaced = Value::text(u"Cut-off date: all");
  // FCaption keeps its second place and the count stays 3. A store that removed and appended would
  // give the order Index, SQL, FCaption.
  map.storeValue(u"FCaption", replaced);  // replaced in place

  EXPECT_EQ(map.count(), 3);
  EXPECT_EQ(map.keys(), (std::vector<std::u16string>{u"Index", u"FCaption", u"SQL"}));
  const Value index = map.item(u"Index");
  EXPECT_EQ(index.type(), VarType::I2);  // the type as stored, not widened
  EXPECT_EQ(index.asI2(), 10);
  EXPECT_EQ(map.item(u"FCaption").asText(), u"Cut-off date: all");
  EXPECT_EQ(map.item(u"SQL").asText(), u"select 1");
  EXPECT_TRUE(map.item(u"sql").isEmpty());  // keys are exact
  EXPECT_TRUE(map.item(u"Head").isEmpty());
  // Positions count from 1, so with three keys 0 and 4 are the nearest ones outside the range.
  expectError([&] { map.key(0); }, 9, host::kValueMapSource);
  expectError([&] { map.key(4); }, 9, host::kValueMapSource);
}

TEST_F(Foundation, MapTakesItsOwnReferenceToAnObject) {
  auto map = ValueMap::createNew();
  {
    Object head = probe(u"head list");
    Value v = Value::object(head);
    map.storeObject(u"Head", v);
    // Both of the caller's references, the one in the value and the one in the variable, are
    // dropped. The count of 1 after the block can then only come from the map.
    v = Value();
    head.reset();
  }
  EXPECT_EQ(liveProbes, 1);
  const Value held = map.item(u"Head");
  ASSERT_EQ(held.type(), VarType::Object);
  EXPECT_EQ(held.asObject().get(u"Name").asText(), u"head list");

  // An empty reference still has the object type, so it is accepted and takes a key of its own.
  // This is why the count below is 2.
  Value nothing = Value::object(Object());
  map.storeObject(u"Nothing", nothing);
  EXPECT_FALSE(map.item(u"Nothing").asObject());

  // The object form takes objects only; a refused store leaves the map as it was.
  Value text = Value::text(u"not an object");
  expectError([&] { map.storeObject(u"Head", text); }, automation::errc::TypeMismatch,
              host::kValueMapSource);
  EXPECT_EQ(map.count(), 2);
  EXPECT_EQ(map.item(u"Head").asObject().get(u"Name").asText(), u"head list");

  // The map drops its reference here, but the value read from it earlier has its own, which keeps
  // the probe alive until the test body ends.
  map.reset();
  EXPECT_EQ(liveProbes, 1);  // `held` still refers to it
}

TEST_F(Foundation, ListKeepsCopiesAndReferencesInOrder) {
  auto list = ValueList::createNew();
  std::int32_t index = 0;
  {
    Object entry = probe(u"head entry");
    // The second argument is an output: the list writes the position of the new entry there,
    // counted from 1.
    list.add(Value::object(entry), index);
    EXPECT_EQ(index, 1);
    entry.reset();
  }
  {
    Value text = Value::text(u"second");
    list.add(text, index);
    EXPECT_EQ(index, 2);
    text = Value::text(u"changed");
  }
  list.add(Value::i2(0), index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(liveProbes, 1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(1).asObject().get(u"Name").asText(), u"head entry");
  EXPECT_EQ(list.item(2).asText(), u"second");
  EXPECT_EQ(list.item(3).type(), VarType::I2);
  expectError([&] { list.item(0); }, 9, host::kValueListSource);
  expectError([&] { list.item(4); }, 9, host::kValueListSource);
  // The values read through item() were temporaries and are gone by now, so the list has the last
  // reference and the count must reach 0.
  list.reset();
  EXPECT_EQ(liveProbes, 0);
}

TEST_F(Foundation, AFilterShapedTreeIsReadBackAndFreedWithItsRoot) {
  auto root = ValueMap::createNew();
  {
    Value index = Value::i2(10);
    root.storeValue(u"Index", index);
    auto list = ValueList::createNew();
    auto entry = ValueMap::createNew();
    Value caption = Value::text(u"Cut-off date: all");
    entry.storeValue(u"FCaption", caption);
    // The probe sits two levels down, in a map inside a list inside the root. Its count therefore
    // shows whether the whole chain is still held.
    Value marker = Value::object(probe(u"inside the entry"));
    entry.storeObject(u"Marker", marker);
    marker = Value();
    std::int32_t position = 0;
    // From here the list holds the entry, and further down the root holds the list. The local
    // handles can be reset without losing either.
    list.add(Value::object(entry.object()), position);
    entry.reset();
    Value head = Value::object(list.object());
    root.storeObject(u"Head", head);
    head = Value();
    list.reset();
  }
  EXPECT_EQ(liveProbes, 1);
  const auto list = ValueList::from(root.item(u"Head").asObject());
  ASSERT_EQ(list.count(), 1);
  const auto entry = ValueMap::from(list.item(1).asObject());
  EXPECT_EQ(entry.item(u"FCaption").asText(), u"Cut-off date: all");
  // Late-bound readers see the same.
  EXPECT_EQ(automation::equals(root.object().get(u"Count"), Value::i4(2)), std::optional(true));
}

TEST_F(Foundation, TreeIsFreedWithItsLastReference) {
  auto root = ValueMap::createNew();
  {
    auto list = ValueList::createNew();
    std::int32_t position = 0;
    list.add(Value::object(probe(u"in the list")), position);
    Value head = Value::object(list.object());
    root.storeObject(u"Head", head);
  }
  EXPECT_EQ(liveProbes, 1);
  // The list and the values were released at the end of the block, so the root is the only owner
  // left. Releasing it must free the list and then the probe.
  root.reset();
  EXPECT_EQ(liveProbes, 0);
}

}  // namespace
}  // namespace ostrel
