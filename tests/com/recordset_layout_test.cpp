// A served recordset, its fields collection and its field answer ADO's
// current interface IDs and the older ones, each with the vtable that the
// ID has: under the current IDs a count or a position is a 32-bit long, under
// the older ones ADO_LONGPTR, 8 bytes in a 64-bit process. A client of
// either layout reads whole values, and nothing is written beyond them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "automation/com/handles.h"
#include "automation/com/interop.h"
#include "automation/com/recordset_stubs.h"
#include "automation/recordset.h"
#include "doubles.h"

namespace ostrel::comtest {
namespace {

namespace older = com::ado_backcompat;

class OneField final : public FieldServer {
 public:
  std::u16string name() override { return u"FErpClsID"; }
  Value value() override { return Value::i2(7); }
};

class OneColumn final : public FieldsServer {
 public:
  std::int32_t count() override { return 1; }
  Object item(const Value&) override { return serveField(std::make_unique<OneField>()); }
};

class OneRow final : public RecordsetServer {
 public:
  std::int16_t eof() override { return 0; }
  std::int16_t bof() override { return 0; }
  void moveNext() override {}
  Object fields() override { return serveFields(std::make_unique<OneColumn>()); }
};

// The interface `iid` of a served recordset, as `Interface`.
template <typename Interface>
com::ComPtr<Interface> asked(const Object& object, REFIID iid) {
  com::ComPtr<Interface> typed;
  auto* unknown = static_cast<IUnknown*>(object.handle());
  EXPECT_EQ(unknown->QueryInterface(iid, reinterpret_cast<void**>(typed.put())), S_OK);
  return typed;
}

// A value of type T written into a buffer that is filled with a pattern:
// what the callee writes, and whether it stayed within sizeof(T).
template <typename T>
struct Slot {
  unsigned char bytes[16];
  Slot() { std::memset(bytes, 0xA5, sizeof bytes); }
  T* get() { return reinterpret_cast<T*>(bytes); }
  T value() const {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  bool untouchedBeyond() const {
    for (std::size_t i = sizeof(T); i < sizeof bytes; ++i) {
      if (bytes[i] != 0xA5) return false;
    }
    return true;
  }
};

TEST(RecordsetLayouts, TheCurrentIdsCountInLongs) {
  const Object served = serveRecordset(std::make_unique<OneRow>());
  const auto recordset = asked<_ADORecordset>(served, IID__Recordset);
  ASSERT_TRUE(recordset);

  Slot<long> count;
  ASSERT_EQ(recordset->get_RecordCount(count.get()), S_OK);
  EXPECT_EQ(count.value(), -1);  // a forward-only cursor does not know its count
  EXPECT_TRUE(count.untouchedBeyond());

  Slot<PositionEnum> position;
  ASSERT_EQ(recordset->get_AbsolutePosition(position.get()), S_OK);
  EXPECT_EQ(position.value(), adPosUnknown);
  EXPECT_TRUE(position.untouchedBeyond());

  // Its fields collection and field are those of the same layout.
  com::ComPtr<ADOFields> fields;
  ASSERT_EQ(recordset->get_Fields(fields.put()), S_OK);
  com::ComPtr<ADOField> field;
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(L"FErpClsID");
  ASSERT_EQ(fields->get_Item(name, field.put()), S_OK);
  VariantClear(&name);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(field->get_Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_I2);
  EXPECT_EQ(value.iVal, 7);
}

TEST(RecordsetLayouts, TheOlderIdsCountInLongPtrs) {
  // 8 bytes in a 64-bit process, 4 in a 32-bit one.
  EXPECT_EQ(sizeof(older::ADO_LONGPTR), sizeof(void*));
  const Object served = serveRecordset(std::make_unique<OneRow>());
  const auto recordset = asked<older::_ADORecordset>(served, __uuidof(older::RecordsetStubs));
  ASSERT_TRUE(recordset);

  Slot<older::ADO_LONGPTR> count;
  ASSERT_EQ(recordset->get_RecordCount(count.get()), S_OK);
  EXPECT_EQ(count.value(), -1);  // the whole value, not its lower half
  EXPECT_TRUE(count.untouchedBeyond());

  Slot<older::PositionEnum_Param> position;
  ASSERT_EQ(recordset->get_AbsolutePosition(position.get()), S_OK);
  EXPECT_EQ(position.value(), older::adPosUnknown);
  EXPECT_TRUE(position.untouchedBeyond());

  com::ComPtr<older::ADOFields> fields;
  ASSERT_EQ(recordset->get_Fields(fields.put()), S_OK);
  long n = 0;
  ASSERT_EQ(fields->get_Count(&n), S_OK);
  EXPECT_EQ(n, 1);
  com::ComPtr<older::ADOField> field;
  VARIANT index;
  index.vt = VT_I4;
  index.lVal = 0;
  ASSERT_EQ(fields->get_Item(index, field.put()), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(field->get_Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_I2);
  EXPECT_EQ(value.iVal, 7);
  // The field it hands out is the field of the older layout.
  com::ComPtr<older::ADOField> same;
  EXPECT_EQ(
      field->QueryInterface(__uuidof(older::FieldStubs), reinterpret_cast<void**>(same.put())),
      S_OK);
  EXPECT_EQ(same.get(), field.get());
}

}  // namespace
}  // namespace ostrel::comtest
