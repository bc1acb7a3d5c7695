// Typed fakes for the filter tests: foundation classes (ValueMap, ValueList)
// and a recordset (Recordset, Fields, Field) that readers reach through
// their own interfaces, and whose every typed call also goes, late-bound, to
// a fake of the recording host. So the host's record shows these calls in
// order with the late-bound ones, FakeClass::fail() on a member makes the
// typed call fail with that error, and each fake's create/destroy record is
// the typed object's life.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "tests/support/recording_host.h"

namespace ostrel::testing::filter {

inline constexpr char16_t kValueMap[] = u"ValueMap";
inline constexpr char16_t kValueList[] = u"ValueList";
inline constexpr char16_t kRecordset[] = u"Recordset";
inline constexpr char16_t kFields[] = u"Fields";
inline constexpr char16_t kField[] = u"Field";

// The typed foundation classes of this process while it lives. Their calls
// appear as ValueMap.StoreValue / ValueMap.StoreObject / ValueList.Add
// (reads are not recorded).
class FoundationFakes {
 public:
  explicit FoundationFakes(RecordingHost& host);
  FakeClass& valueMap;
  FakeClass& valueList;
  // Make the nth creation (from 1) of ValueMap or ValueList raise `error`.
  void failCreation(const std::u16string& className, int nth, ErrorState error);
  // End the registration: the classes are no longer in the process.
  void unregister() noexcept { registration_.reset(); }

 private:
  struct CreationRule {
    std::u16string className;
    int nth;
    ErrorState error;
  };
  Object create(const std::u16string& className);
  RecordingHost& host_;
  std::vector<CreationRule> rules_;
  int made_[2] = {0, 0};
  automation::FoundationRegistration registration_;
};

// One row of a fake recordset: EOF and BOF as the recordset answers them
// (Bool or I2, any nonzero is true) and the current row's columns.
struct RowSpec {
  Value eof = Value::boolean(false);
  Value bof = Value::boolean(false);
  std::vector<std::pair<std::u16string, Value>> columns;
};

// Declare the recorded members of Recordset, Fields and Field (call once
// per host before making recordsets).
void declareRecordsetFakes(RecordingHost& host);
// A typed recordset over one row. Its calls appear as Recordset.EOF,
// Recordset.BOF, Recordset.MoveNext, Recordset.Fields, Fields.Count,
// Fields.Item, Field.Name, Field.Value. A column it lacks raises 3265.
Object makeRecordset(RecordingHost& host, RowSpec row);

}  // namespace ostrel::testing::filter
