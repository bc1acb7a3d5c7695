// Typed fakes for the filter tests: foundation classes (ValueMap, ValueList)
// and a recordset (Recordset, Fields, Field) that readers reach through
// their own interfaces, and whose every typed call also goes, late-bound, to
// a fake of the recording host. So the host's record shows these calls in
// order with the late-bound ones, FakeClass::fail() on a member makes the
// typed call fail with that error, and each fake's create/destroy record is
// the typed object's life.
//
// HostFakes puts these together with recording fakes of every component
// that Show and GetLocalCnn create by ProgID, any one call or creation of
// which can be made to fail.
#pragma once

#include <cstdint>
#include <map>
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

// ------------------------------------------------ every component of Show

inline constexpr char16_t kRunner[] = u"VornQuery.Runner";
inline constexpr char16_t kViewer[] = u"VornViewer.Window";
inline constexpr char16_t kEnvironment[] = u"VornHost.Environment";
inline constexpr char16_t kStore[] = u"VornSession.PropertyStore";
inline constexpr char16_t kFormatter[] = u"VornLocale.DateFormatter";
inline constexpr char16_t kGateway[] = u"VornData.Gateway";
inline constexpr char16_t kLanguageSource[] = u"VornLocale.LanguageSource";
inline constexpr char16_t kCatalog[] = u"VornText.Catalog";

// What the gateway's Execute answers for the item-class probe.
enum class Probe { BomItem, OtherItem, Nothing, NoRows };

// What the fakes answer.
struct HostAnswers {
  Value ok = Value::boolean(true);  // Result("OK")
  std::u16string errorText;         // every Result("Error")
  Value localCnn = Value::text(u"Provider=Test");
  std::u16string props = u"UserID=163;UserName=Tester;Language=en;";  // "PropsString"
  Probe probe = Probe::BomItem;
};

// One call or creation made to fail: the nth call (from 1) of a member over
// all instances of its class, or the nth creation of a class (member empty).
struct Fault {
  std::u16string cls, member;
  int nth = 0;
  std::string label() const;  // "Class.Member #n", "Class:create #n"
};

// The recordset, its fields and field objects are made by the calls that
// give them back, not by a creation of their own.
bool madeByTheHost(std::u16string_view cls);

// A fault for each call and each creation in a run's records, counted as the
// fakes count them (a member's calls by name, case aside), with the instance
// of the class that the record belongs to.
struct Site {
  Fault fault;
  int instance = 0;
};
std::vector<Site> sitesOf(const std::vector<CallRecord>& records);

// Every component that Show and GetLocalCnn reach, registered while this
// lives, on a thread that holds no language and no catalog (and holds none
// after it) under the en-US locale: the runner, viewer, environment, session
// store, date formatter ("2026-12-31"), gateway, language source ("en"),
// text catalog ("[key]" for each key; its properties start Empty), the
// foundation classes and the recordset. `fault`, when given, fails with
// `failure` (a creation by ProgID with 429).
class HostFakes {
 public:
  HostFakes(HostAnswers answers, const Fault* fault, ErrorState failure);
  ~HostFakes();
  HostFakes(const HostFakes&) = delete;
  HostFakes& operator=(const HostFakes&) = delete;

  RecordingHost host;

 private:
  FakeClass& declare(const std::u16string& progId);

  FoundationFakes foundation_;
  std::vector<automation::ClassRegistration> registrations_;
  std::map<std::u16string, int> made_, refuse_;
};

}  // namespace ostrel::testing::filter
