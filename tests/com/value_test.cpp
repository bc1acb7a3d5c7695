// Value over VARIANT: each maker gives the VARIANT type a COM caller expects,
// copies are deep, and values received from COM keep their type (by-ref
// dereferenced, foreign types kept as Other).
#include <gtest/gtest.h>

#include "doubles.h"

namespace ostrel::comtest {
namespace {

using com::variantOf;

// The type is checked twice, on the underlying VARIANT (vt) and as Value itself reports it (type),
// so a maker that gets only one of them right still fails its row.
struct MakerCase {
  const char* name;
  Value value;
  VARTYPE vt;
  VarType type;
};

TEST(ComValue, MakersGiveTheVariantTypes) {
  const MakerCase cases[] = {
      {"empty", Value(), VT_EMPTY, VarType::Empty},
      {"null", Value::null(), VT_NULL, VarType::Null},
      {"i2", Value::i2(-7), VT_I2, VarType::I2},
      {"i4", Value::i4(123456), VT_I4, VarType::I4},
      {"r8", Value::r8(12.5), VT_R8, VarType::R8},
      {"date", Value::date(46387.5), VT_DATE, VarType::Date},
      {"text", Value::text(u"a\0b"), VT_BSTR, VarType::Text},
      {"bool", Value::boolean(true), VT_BOOL, VarType::Bool},
      {"nothing", Value::object(Object()), VT_DISPATCH, VarType::Object},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(variantOf(c.value)->vt, c.vt);
    EXPECT_EQ(c.value.type(), c.type);
  }
  // VARIANT_TRUE is -1, all bits set, not 1. A C++ true stored as it is would pass the type check
  // above and fail here.
  EXPECT_EQ(variantOf(Value::boolean(true))->boolVal, VARIANT_TRUE);
  EXPECT_EQ(variantOf(Value::boolean(false))->boolVal, VARIANT_FALSE);
  EXPECT_EQ(Value::date(46387.5).asDate(), 46387.5);
  EXPECT_EQ(Value::i2(-7).asI2(), -7);
}

TEST(ComValue, TextKeepsEmbeddedNulsAndLength) {
  // The explicit length 4 counts a, the NUL, b and the blank. Without it the string would end at
  // the NUL and hold one character.
  const std::u16string text(u"a\0b ", 4);
  const Value v = Value::text(text);
  EXPECT_EQ(SysStringLen(variantOf(v)->bstrVal), 4u);
  EXPECT_EQ(v.asText(), text);
  EXPECT_NE(variantOf(Value::text(u""))->bstrVal, nullptr);
}

TEST(ComValue, CopiesAreDeepAndMovesLeaveEmpty) {
  Value a = Value::text(u"abc");
  Value b = a;
  // Different pointers show that each VARIANT owns its own BSTR; a shared one would be freed
  // twice.
  EXPECT_NE(variantOf(a)->bstrVal, variantOf(b)->bstrVal);
  EXPECT_EQ(b.asText(), u"abc");
  Value c = std::move(a);
  EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move): moved-from is Empty
  EXPECT_EQ(c.asText(), u"abc");
  // Assigns over a value that already holds a string, first with another string and then with a
  // number.
  c = b;
  c = Value::i4(1);
  EXPECT_EQ(c.asI4(), 1);
}

TEST(ComValue, ObjectValuesCountReferences) {
  // The wire lives on the stack and starts with one reference. Sharing makes 2, the Value 3, its
  // copy 4 and asObject() 5; reset() goes back to 4, and the end of the block drops o, v and copy,
  // which leaves 1.
  WireDispatch wire;
  {
    Object o = Object::share(&wire);
    EXPECT_EQ(wire.refs, 2);
    Value v = Value::object(o);
    EXPECT_EQ(variantOf(v)->vt, VT_DISPATCH);
    EXPECT_EQ(wire.refs, 3);
    Value copy = v;
    EXPECT_EQ(wire.refs, 4);
    Object back = copy.asObject();
    EXPECT_EQ(back.handle(), &wire);
    EXPECT_EQ(wire.refs, 5);
    back.reset();
    EXPECT_FALSE(back);
    EXPECT_EQ(wire.refs, 4);
  }
  EXPECT_EQ(wire.refs, 1);
}

TEST(ComValue, ExactAccessorsRaiseTypeMismatch) {
  ErrorSource source(u"Ostrel");
  try {
    (void)Value::i2(1).asI4();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_EQ(e.state().source, u"Ostrel");
  }
  // Exact accessors do not convert: the text "1" is not read as a number, just as the I2 above is
  // not widened to an I4.
  EXPECT_THROW((void)Value::text(u"1").asR8(), Error);
  EXPECT_THROW((void)Value::null().asText(), Error);
  EXPECT_THROW((void)Value::i4(1).asObject(), Error);
}

TEST(ComValue, ReceivedVariantsAreDereferencedAndForeignTypesKept) {
  // By reference: the value behind the reference, as its own copy.
  BSTR text = SysAllocString(L"ref");
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &text;
  const Value copied = com::copyVariant(byRef);
  EXPECT_EQ(copied.asText(), u"ref");
  // The copy has its own string, so freeing the original below leaves it intact.
  EXPECT_NE(variantOf(copied)->bstrVal, text);
  SysFreeString(text);

  // A currency is none of the named types, and stays what it is.
  VARIANT cy;
  VariantInit(&cy);
  cy.vt = VT_CY;
  // A currency is a 64-bit integer in ten-thousandths, so 125000 / 10000 = 12.5.
  cy.cyVal.int64 = 125000;  // 12.5
  com::Variant owned = com::Variant::attach(cy);
  Value other = com::takeVariant(owned);
  EXPECT_EQ(cy.vt, VT_EMPTY);
  EXPECT_EQ(other.type(), VarType::Other);
  EXPECT_EQ(variantOf(other)->vt, VT_CY);
  EXPECT_EQ(toText(other), u"12.5");
}

}  // namespace
}  // namespace ostrel::comtest
