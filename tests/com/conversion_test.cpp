// Conversions over OLE Automation where the COM backend does its own work:
// Booleans as "True"/"False", objects through their default value (an error
// the object raises passes through), and values of foreign types.
#include <gtest/gtest.h>

#include "doubles.h"
#include "tests/support/test_helpers.h"

namespace ostrel::comtest {
namespace {

using ostrel::testing::errorOf;

Object withDefault(LambdaObject::Member member) {
  auto object = std::make_unique<LambdaObject>();
  object->on(u"", std::move(member));
  return serve(std::move(object));
}

TEST(ComConversion, TextOfScalars) {
  setLocaleForTesting("en-US");
  EXPECT_EQ(toText(Value::boolean(true)), u"True");
  EXPECT_EQ(toText(Value::boolean(false)), u"False");
  EXPECT_EQ(toText(Value::r8(12.5)), u"12.5");
  EXPECT_EQ(toText(Value::i2(-3)), u"-3");
  EXPECT_EQ(toText(Value::date(46387.5)), u"12/31/2026 12:00:00 PM");
  EXPECT_EQ(dateToText(46387.0), u"12/31/2026");
  EXPECT_EQ(errorOf([] { toText(Value::null()); }).number, 94);
  setLocaleForTesting(nullptr);
}

TEST(ComConversion, ObjectsConvertThroughTheirDefaultValue) {
  EXPECT_EQ(
      toText(Value::object(withDefault([](unsigned, std::span<Param>) { return Value::i4(7); }))),
      u"7");
  // An object whose default value is an object: followed to the end.
  Object inner = withDefault([](unsigned, std::span<Param>) { return Value::text(u"in"); });
  EXPECT_EQ(toText(Value::object(
                withDefault([inner](unsigned, std::span<Param>) { return Value::object(inner); }))),
            u"in");
  // The default-value read's own errors: what the object raises, 438 when
  // it has no default member, 91 for Nothing.
  Object failing = withDefault([](unsigned, std::span<Param>) -> Value {
    raise(ErrorState{1001, u"Host", u"no value", u"", 0});
  });
  EXPECT_EQ(errorOf([&] { toText(Value::object(failing)); }).number, 1001);
  Object bare = serve(std::make_unique<LambdaObject>());
  EXPECT_EQ(errorOf([&] { toText(Value::object(bare)); }).number, 438);
  EXPECT_EQ(errorOf([] { toText(Value::object(Object())); }).number, 91);
  EXPECT_EQ(errorOf([] { notOf(Value::object(Object())); }).number, 91);
  Object nullDefault = withDefault([](unsigned, std::span<Param>) { return Value::null(); });
  EXPECT_EQ(errorOf([&] { toText(Value::object(nullDefault)); }).number, 94);
  EXPECT_EQ(equalsText(Value::object(nullDefault), u""), std::nullopt);
}

TEST(ComConversion, NotAndEqualsOverObjectsAndWidths) {
  Object seven = withDefault([](unsigned, std::span<Param>) { return Value::i2(7); });
  EXPECT_EQ(notOf(Value::object(seven)).asI2(), -8);
  EXPECT_EQ(notOf(Value()).asI2(), -1);
  EXPECT_TRUE(notOf(Value::null()).isNull());
  EXPECT_EQ(notOf(Value::r8(1.5)).asI4(), -3);
  EXPECT_EQ(equals(Value::i2(7), Value::object(seven)), true);
  EXPECT_EQ(equals(Value::i4(7), Value::r8(7.0)), true);
  EXPECT_EQ(equals(Value::boolean(true), Value::i2(-1)), true);
  EXPECT_EQ(equals(Value::text(u"a"), Value::text(u"A")), false);
  EXPECT_EQ(equals(Value(), Value::text(u"")), true);
  // Text against a number: as numbers when the text reads as one.
  EXPECT_EQ(equals(Value::text(u"7"), Value::i2(7)), true);
  EXPECT_EQ(equals(Value::i4(7), Value::text(u"x")), false);
  EXPECT_EQ(equals(Value::null(), Value::i2(1)), std::nullopt);
}

TEST(ComConversion, TextComparisonIgnoresCaseWidthAndKana) {
  EXPECT_TRUE(textEqual(u"\uFF1B", u";"));
  EXPECT_TRUE(textEqual(u"\uFF55", u"U"));
  EXPECT_TRUE(textEqual(u"\u3042", u"\u30A2"));  // hiragana a, katakana a
  EXPECT_FALSE(textEqual(u"a", u"b"));
  EXPECT_TRUE(textEqual(u"", u""));
  EXPECT_EQ(findText(u"x\uFF1By", u";"), 2);
  EXPECT_EQ(upperCase(u"abc\u00e9"), u"ABC\u00c9");
}

}  // namespace
}  // namespace ostrel::comtest
