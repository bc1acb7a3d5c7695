/*
 * Stands in for the objects that the filter code talks to, so that a test sees its typed calls in
 * the same record as its late-bound ones. A typed server holds a recorder, a fake made by the
 * recording host, and sends the call there first; only if that does not raise does it answer from
 * its own data. The recorder's answer is ignored. The host must outlive these objects, since
 * recordsets and Fields go back to it to make further ones. HostFakes registers the creatable
 * classes, sets the thread up, and arms at most one fault.
 */
#include "tests/filter/fakes.h"

#include <memory>

#include "automation/thread_state.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing::filter {

using automation::Arg;

namespace {

// Gives an empty value, because the typed servers drop what the recorder answers. The handler is
// there so that the member exists and can be recorded or made to fail.
Value recorded(std::span<Param>) { return {}; }

class RecordedValueMap final : public automation::ValueMapServer {
 public:
  explicit RecordedValueMap(Object recorder) : recorder_(std::move(recorder)) {}
  void storeValue(std::u16string key, Value& value) override {
    // Recorded before it is kept: when the fake is set to fail here, the error leaves at once and
    // the map stays as it was.
    recorder_.call(u"StoreValue", {Arg::byVal(Value::text(key)), Arg::byRef(value)});
    entries_.put(std::move(key), value);
  }
  void storeObject(std::u16string key, Value& value) override {
    recorder_.call(u"StoreObject", {Arg::byVal(Value::text(key)), Arg::byRef(value)});
    entries_.put(std::move(key), value);
  }
  Value item(std::u16string_view key) override { return entries_.item(key); }
  std::int32_t count() override { return entries_.count(); }
  std::u16string key(std::int32_t position) override { return entries_.key(position); }

 private:
  Object recorder_;  // first member: its destroy record comes after what the map held
  KeptEntries entries_;
};

class RecordedValueList final : public automation::ValueListServer {
 public:
  explicit RecordedValueList(Object recorder) : recorder_(std::move(recorder)) {}
  void add(const Value& item, std::int32_t& index) override {
    // The recorder gets a copy of the position by reference, so the caller's index changes only
    // after the item has been added.
    Value position = Value::i4(index);
    recorder_.call(u"Add", {Arg::byVal(item), Arg::byRef(position)});
    items_.push_back(item);
    // Gives the new item's position counted from 1: the first add sets index to 1, the second to
    // 2.
    index = static_cast<std::int32_t>(items_.size());
  }
  Value item(std::int32_t position) override {
    // Positions run from 1 to count(), so 0 and anything in an empty list raise error 9 before the
    // vector is touched.
    if (position < 1 || position > count()) automation::raise(9);
    return items_[static_cast<std::size_t>(position - 1)];
  }
  std::int32_t count() override { return static_cast<std::int32_t>(items_.size()); }

 private:
  Object recorder_;
  std::vector<Value> items_;
};

// Turns a RowSpec flag into the 16-bit form that the recordset interface returns. A Bool becomes
// -1 or 0, while an I2 goes through unchanged, so a test can present a true flag as 1.
std::int16_t flag(const Value& v) {
  switch (v.type()) {
    case VarType::Bool:
      return v.asBool() ? -1 : 0;
    case VarType::I2:
      return v.asI2();
    default:
      return static_cast<std::int16_t>(v.asI4());
  }
}

class RecordedField final : public automation::FieldServer {
 public:
  RecordedField(Object recorder, std::u16string name, Value value)
      : recorder_(std::move(recorder)), name_(std::move(name)), value_(std::move(value)) {}
  std::u16string name() override {
    recorder_.get(u"Name");
    return name_;
  }
  Value value() override {
    recorder_.get(u"Value");
    return value_;
  }

 private:
  Object recorder_;
  std::u16string name_;
  Value value_;
};

class RecordedFields final : public automation::FieldsServer {
 public:
  RecordedFields(RecordingHost& host, std::shared_ptr<const RowSpec> row)
      : host_(host), recorder_(host.make(kFields)), row_(std::move(row)) {}
  std::int32_t count() override {
    recorder_.get(u"Count");
    return static_cast<std::int32_t>(row_->columns.size());
  }
  Object item(const Value& index) override {
    // Recorded before the search, so a lookup of a column that is not there still shows in the
    // record.
    recorder_.get(u"Item", {Arg::byVal(index)});
    for (std::size_t i = 0; i < row_->columns.size(); ++i) {
      const auto& [name, value] = row_->columns[i];
      // Text matches by name and I4 by ordinal from 0, so I4 0 finds the first column. An index of
      // another type, even I2 0, matches nothing and ends in the error below.
      const bool match = index.type() == VarType::Text
                             ? sameName(name, index.asText())
                             : index.type() == VarType::I4 && index.asI4() == static_cast<int>(i);
      if (match)
        return automation::serveField(
            std::make_unique<RecordedField>(host_.make(kField), name, value));
    }
    automation::raise(hostError(automation::kItemNotFound, u"ADODB.Fields",
                                u"Item cannot be found in the collection corresponding to the "
                                u"requested name or ordinal."));
  }

 private:
  RecordingHost& host_;
  Object recorder_;
  // Shared with the recordset, so a Fields object can go on reading the row after the recordset is
  // gone.
  std::shared_ptr<const RowSpec> row_;
};

class RecordedRecordset final : public automation::RecordsetServer {
 public:
  RecordedRecordset(RecordingHost& host, RowSpec row)
      : host_(host),
        recorder_(host.make(kRecordset)),
        row_(std::make_shared<const RowSpec>(std::move(row))) {}
  std::int16_t eof() override {
    recorder_.get(u"EOF");
    return flag(row_->eof);
  }
  std::int16_t bof() override {
    recorder_.get(u"BOF");
    return flag(row_->bof);
  }
  // Recorded only: the row and both flags stay the same, so a loop that waits for EOF would not
  // end on this fake.
  void moveNext() override { recorder_.call(u"MoveNext"); }
  Object fields() override {
    recorder_.get(u"Fields");
    // A new Fields object for each call, each with its own instance number and its own create and
    // destroy records.
    return automation::serveFields(std::make_unique<RecordedFields>(host_, row_));
  }

 private:
  RecordingHost& host_;
  Object recorder_;
  std::shared_ptr<const RowSpec> row_;
};

}  // namespace

FoundationFakes::FoundationFakes(RecordingHost& host)
    : valueMap(host.addUnregistered(kValueMap)),
      valueList(host.addUnregistered(kValueList)),
      host_(host) {
  valueMap.on(u"StoreValue", recorded).on(u"StoreObject", recorded);
  valueList.on(u"Add", recorded);
  // The creators hold `this`, so registration comes last, when the fakes they use are ready.
  // registration_ is also the last member and therefore the first to be destroyed.
  registration_ = automation::registerFoundationClasses(
      {[this] { return create(kValueMap); }, [this] { return create(kValueList); }});
}

void FoundationFakes::failCreation(const std::u16string& className, int nth, ErrorState error) {
  rules_.push_back({className, nth, std::move(error)});
}

Object FoundationFakes::create(const std::u16string& className) {
  const bool isMap = className == kValueMap;
  // Counted before the rules are checked, so a refused creation uses up its number: with a rule
  // for 2, the third attempt succeeds. It raises before host_.make, so it leaves no create record.
  const int n = ++made_[isMap ? 0 : 1];
  for (const auto& rule : rules_)
    if (rule.className == className && rule.nth == n) automation::raise(rule.error);
  if (isMap)
    return automation::serveValueMap(std::make_unique<RecordedValueMap>(host_.make(kValueMap)));
  return automation::serveValueList(std::make_unique<RecordedValueList>(host_.make(kValueList)));
}

void declareRecordsetFakes(RecordingHost& host) {
  host.addUnregistered(kRecordset)
      .on(u"EOF", recorded)
      .on(u"BOF", recorded)
      .on(u"MoveNext", recorded)
      .on(u"Fields", recorded);
  host.addUnregistered(kFields).on(u"Count", recorded).on(u"Item", recorded);
  host.addUnregistered(kField).on(u"Name", recorded).on(u"Value", recorded);
}

Object makeRecordset(RecordingHost& host, RowSpec row) {
  return automation::serveRecordset(std::make_unique<RecordedRecordset>(host, std::move(row)));
}

// For example "Recordset.EOF #2" for a call and "ValueMap:create #1" for a creation.
std::string Fault::label() const {
  return u8(cls) + (member.empty() ? ":create" : "." + u8(member)) + " #" + std::to_string(nth);
}

bool madeByTheHost(std::u16string_view cls) {
  return cls == kRecordset || cls == kFields || cls == kField;
}

std::vector<Site> sitesOf(const std::vector<CallRecord>& records) {
  std::vector<Site> sites;
  std::map<std::u16string, int> calls, creations;
  for (const CallRecord& r : records) {
    // Destroy records cannot be made to fail, and a recordset object's creation is covered by the
    // call that returns it.
    if (r.kind == kDestroy || (r.kind == kCreate && madeByTheHost(r.progId))) continue;
    if (r.kind == kCreate) {
      sites.push_back({{r.progId, {}, ++creations[r.progId]}, r.instance});
      continue;
    }
    // The count runs over all instances of the class: Execute on gateway 1 and then on gateway 2
    // gives #1 and #2. The fault keeps the member name as it was recorded.
    const std::u16string key = automation::nameKey(r.progId + u"." + r.member);
    sites.push_back({{r.progId, r.member, ++calls[key]}, r.instance});
  }
  return sites;
}

HostFakes::HostFakes(HostAnswers answers, const Fault* fault, ErrorState failure)
    : foundation_(host) {
  automation::releaseThreadState();
  automation::setLocaleForTesting("en-US");
  declareRecordsetFakes(host);

  auto& runner = declare(kRunner);
  runner.onPut(u"Filter").onPut(u"ExtFirter");
  runner.on(u"GetReportData", [](std::span<Param>) { return Value(); });
  runner.on(u"Result", [answers](std::span<Param> args) {
    return automation::toText(args[0].value) == u"OK" ? answers.ok : Value::text(answers.errorText);
  });
  auto& viewer = declare(kViewer);
  viewer.onPut(u"LCnnString").onPut(u"UserID").onPut(u"UserName");
  viewer.on(u"Show", [](std::span<Param>) { return Value(); });
  declare(kEnvironment).on(u"LocalCnn", [answers](std::span<Param>) { return answers.localCnn; });
  // UserName has an answer of its own; any other property name gets the whole props string.
  declare(kStore).on(u"GetProperty", [answers](std::span<Param> args) {
    return Value::text(automation::toText(args[0].value) == u"UserName" ? u"Tester"
                                                                        : answers.props);
  });
  declare(kFormatter).on(u"VornDateFormat", [](std::span<Param>) {
    return Value::text(u"2026-12-31");
  });
  declare(kGateway).on(u"Execute", [this, probe = answers.probe](std::span<Param>) {
    if (probe == Probe::Nothing) return Value::object(Object());
    const bool noRows = probe == Probe::NoRows;
    // With NoRows both flags are true, though the column is still there with 1. Otherwise both are
    // false and the class is 7 for BomItem or 1 for OtherItem.
    RowSpec row{Value::boolean(noRows),
                Value::boolean(noRows),
                {{u"FErpClsID", Value::i2(probe == Probe::BomItem ? 7 : 1)}}};
    return Value::object(makeRecordset(host, std::move(row)));
  });
  declare(kLanguageSource).property(u"CurrentLanguage", Value::text(u"en"));
  declare(kCatalog).property(u"ResFileBaseName").property(u"LanguageID");
  host.addUnregistered(kCatalog).on(u"LoadString", [](std::span<Param> args) {
    return Value::text(u"[" + automation::toText(args[0].value) + u"]");
  });

  // Armed after the declarations above. A foundation class fails through its creation rules with
  // `failure`, a ProgID class through refuse_ with its fixed error, and a call through its fake.
  if (fault && fault->member.empty()) {
    if (fault->cls == kValueMap || fault->cls == kValueList) {
      foundation_.failCreation(fault->cls, fault->nth, std::move(failure));
    } else {
      refuse_[fault->cls] = fault->nth;
    }
  } else if (fault) {
    host.addUnregistered(fault->cls).fail(fault->member, std::move(failure), fault->nth);
  }
}

// Runs before the members are destroyed, so whatever the thread still holds is released while the
// host is alive.
HostFakes::~HostFakes() { automation::releaseThreadState(); }

FakeClass& HostFakes::declare(const std::u16string& progId) {
  FakeClass& fake = host.addUnregistered(progId);
  registrations_.push_back(automation::registerClass(progId, [this, progId]() -> Object {
    // A class without a fault reads 0 from refuse_, which a count starting at 1 does not equal.
    // Only the nth creation is refused; later ones succeed again.
    if (++made_[progId] == refuse_[progId]) {
      automation::raise(automation::errc::CannotCreateObject);
    }
    return host.make(progId);
  }));
  return fake;
}

}  // namespace ostrel::testing::filter
