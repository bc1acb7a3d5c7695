// docs/host-contract.md against the code. Show and GetLocalCnn run against
// recording fakes of every host component, the foundation classes and the
// recordset: on their main paths, and with each host call and each creation
// of a main path failing in turn. Every call in those traces must be in the
// document's member tables (class, member, kind and argument forms), every
// row of those tables must be a call that some run made, and the document's
// two call sequences must be those of a run, call for call.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/thread_state.h"
#include "component/clsATP.h"
#include "tests/filter/fakes.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing {
namespace {

using filter::RowSpec;

constexpr char16_t kRunner[] = u"VornQuery.Runner";
constexpr char16_t kViewer[] = u"VornViewer.Window";
constexpr char16_t kEnvironment[] = u"VornHost.Environment";
constexpr char16_t kStore[] = u"VornSession.PropertyStore";
constexpr char16_t kFormatter[] = u"VornLocale.DateFormatter";
constexpr char16_t kGateway[] = u"VornData.Gateway";
constexpr char16_t kLanguageSource[] = u"VornLocale.LanguageSource";
constexpr char16_t kCatalog[] = u"VornText.Catalog";

const ErrorState kHostFailure{-2147217900, u"Vorn.Host", u"The host could not do it.", {}, 0};

// ------------------------------------------------------------ the runs

// What the gateway's Execute answers.
enum class Probe { BomItem, OtherItem, Nothing, NoRows };

struct Scenario {
  const char* name = "";
  bool show = true;  // false: GetLocalCnn
  std::int32_t item = 42;
  double date = 0.0;
  std::int32_t bom = 0;
  Probe probe = Probe::OtherItem;
  std::u16string props = u"UserID=163;UserName=Tester;Language=en;";
  Value ok = Value::boolean(true);  // Result("OK")
  std::u16string errorText;         // every Result("Error")
  Value localCnn = Value::text(u"Provider=Test");
  bool sweep = false;  // also run with each of its calls and creations failing
};

// One call or creation made to fail: the nth call of a member, or the nth
// creation of a class (member empty).
struct Fault {
  std::u16string cls, member;
  int nth = 0;
};

bool madeByTheHost(std::u16string_view cls) {
  return cls == filter::kRecordset || cls == filter::kFields || cls == filter::kField;
}
bool isFoundation(std::u16string_view cls) {
  return cls == filter::kValueMap || cls == filter::kValueList;
}

// Recording fakes of everything that Show and GetLocalCnn reach.
class ContractHost {
 public:
  ContractHost(const Scenario& run, const Fault* fault) : foundation_(host) {
    automation::releaseThreadState();
    automation::setLocaleForTesting("en-US");
    filter::declareRecordsetFakes(host);

    auto& runner = declare(kRunner);
    runner.onPut(u"Filter").onPut(u"ExtFirter");
    runner.on(u"GetReportData", [](std::span<Param>) { return Value(); });
    runner.on(u"Result", [run](std::span<Param> args) {
      return automation::toText(args[0].value) == u"OK" ? run.ok : Value::text(run.errorText);
    });
    auto& viewer = declare(kViewer);
    viewer.onPut(u"LCnnString").onPut(u"UserID").onPut(u"UserName");
    viewer.on(u"Show", [](std::span<Param>) { return Value(); });
    declare(kEnvironment).on(u"LocalCnn", [run](std::span<Param>) { return run.localCnn; });
    declare(kStore).on(u"GetProperty", [run](std::span<Param> args) {
      return Value::text(automation::toText(args[0].value) == u"UserName" ? u"Tester" : run.props);
    });
    declare(kFormatter).on(u"VornDateFormat", [](std::span<Param>) {
      return Value::text(u"2026-12-31");
    });
    declare(kGateway).on(u"Execute", [this, run](std::span<Param>) {
      if (run.probe == Probe::Nothing) return Value::object(Object());
      RowSpec row{Value::boolean(run.probe == Probe::NoRows),
                  Value::boolean(run.probe == Probe::NoRows),
                  {{u"FErpClsID", Value::i2(run.probe == Probe::BomItem ? 7 : 1)}}};
      return Value::object(filter::makeRecordset(host, std::move(row)));
    });
    declare(kLanguageSource).property(u"CurrentLanguage", Value::text(u"en"));
    // A new catalog reads differently from what Ostrel wants, so it writes.
    declare(kCatalog).property(u"ResFileBaseName").property(u"LanguageID");
    host.addUnregistered(kCatalog).on(u"LoadString", [](std::span<Param> args) {
      return Value::text(automation::toText(args[0].value));
    });

    if (fault && fault->member.empty()) {
      if (isFoundation(fault->cls)) {
        foundation_.failCreation(fault->cls, fault->nth, kHostFailure);
      } else {
        refuse_[fault->cls] = fault->nth;
      }
    } else if (fault) {
      host.addUnregistered(fault->cls).fail(fault->member, kHostFailure, fault->nth);
    }
  }
  ~ContractHost() { automation::releaseThreadState(); }
  ContractHost(const ContractHost&) = delete;
  ContractHost& operator=(const ContractHost&) = delete;

  RecordingHost host;

 private:
  // A class made by ProgID whose nth creation can be refused (429).
  FakeClass& declare(const std::u16string& progId) {
    FakeClass& fake = host.addUnregistered(progId);
    registrations_.push_back(automation::registerClass(progId, [this, progId]() -> Object {
      if (++made_[progId] == refuse_[progId]) {
        automation::raise(automation::errc::CannotCreateObject);
      }
      return host.make(progId);
    }));
    return fake;
  }

  filter::FoundationFakes foundation_;
  std::vector<automation::ClassRegistration> registrations_;
  std::map<std::u16string, int> made_, refuse_;
};

// The records of one run; an error that reaches the caller ends it.
std::vector<CallRecord> recordsOf(const Scenario& run, const Fault* fault) {
  ContractHost h(run, fault);
  try {
    if (run.show) {
      EXPECT_FALSE(clsATP::Show(run.item, run.date, run.bom));
    } else {
      clsATP::GetLocalCnn();
    }
  } catch (const automation::Error&) {
  }
  std::vector<CallRecord> records = h.host.calls();
  // Once the thread lets go of its catalog, nothing is left.
  automation::releaseThreadState();
  EXPECT_EQ(h.host.live(), 0) << "an object is still alive";
  return records;
}

// Each call and creation of a run's records as a fault, counted as the
// fakes count them (a member's calls by name, case aside, over all
// instances of its class).
std::vector<Fault> faultsOf(const std::vector<CallRecord>& records) {
  std::vector<Fault> faults;
  std::map<std::string, int> count;
  for (const CallRecord& r : records) {
    if (r.kind == kDestroy || (r.kind == kCreate && madeByTheHost(r.progId))) continue;
    std::string key = u8(r.progId) + "." + u8(r.member);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    faults.push_back({r.progId, r.kind == kCreate ? u"" : r.member, ++count[key]});
  }
  return faults;
}

const std::vector<Scenario>& runs() {
  static const std::vector<Scenario> all = [] {
    std::vector<Scenario> r;
    // The sequence of the document: a BOM item by BOM with a cut-off date.
    Scenario bom;
    bom.name = "BomItemShown";
    bom.item = 57;
    bom.date = 46387.5;
    bom.bom = 1101;
    bom.probe = Probe::BomItem;
    bom.sweep = true;
    r.push_back(bom);
    // No language in the session: the language source is asked.
    Scenario plain;
    plain.name = "PlainItemLanguageFromTheSource";
    plain.props = u"UserID=163;";
    plain.sweep = true;
    r.push_back(plain);
    Scenario nothing;
    nothing.name = "GatewayAnswersNothing";
    nothing.probe = Probe::Nothing;
    r.push_back(nothing);
    Scenario noRows;
    noRows.name = "ItemWithoutRows";
    noRows.probe = Probe::NoRows;
    r.push_back(noRows);
    Scenario failed;
    failed.name = "FailedWithText";
    failed.ok = Value::boolean(false);
    failed.errorText = u"No rows";
    failed.sweep = true;
    r.push_back(failed);
    Scenario quiet;
    quiet.name = "FailedQuietly";
    quiet.ok = Value::boolean(false);
    r.push_back(quiet);
    Scenario cnn;
    cnn.name = "GetLocalCnn";
    cnn.show = false;
    cnn.sweep = true;
    r.push_back(cnn);
    Scenario nullCnn;
    nullCnn.name = "GetLocalCnnNull";
    nullCnn.show = false;
    nullCnn.localCnn = Value::null();
    r.push_back(nullCnn);
    return r;
  }();
  return all;
}

const Scenario& runNamed(std::string_view name) {
  for (const Scenario& run : runs()) {
    if (run.name == name) return run;
  }
  throw std::logic_error("no run " + std::string(name));
}

// ------------------------------------------------- records as the document

// The foundation classes and the recordset are called through their own
// interfaces (slots); the rest late-bound.
bool isTyped(std::u16string_view cls) { return isFoundation(cls) || madeByTheHost(cls); }

std::string vtName(const ArgRecord& arg) {
  switch (arg.type) {
    case VarType::Text:
      return "VT_BSTR";
    case VarType::I2:
      return "VT_I2";
    case VarType::I4:
      return "VT_I4";
    case VarType::R8:
      return "VT_R8";
    case VarType::Date:
      return "VT_DATE";
    case VarType::Bool:
      return "VT_BOOL";
    case VarType::Object:
      return "VT_DISPATCH";
    default:
      return typeName(arg.type);
  }
}

std::string kindOf(const CallRecord& r) {
  if (isTyped(r.progId)) return "slot";
  if (r.kind == automation::Get) return "get";
  if (r.kind == (automation::Method | automation::Get)) return "call";
  if (r.kind == automation::Put) return "put";
  return "kind " + std::to_string(r.kind);
}

std::string argumentText(const ArgRecord& arg) { return (arg.byRef ? "ref " : "") + vtName(arg); }

// The call as the document's signature column writes it: `Name` for a get
// without arguments, `Name(VT_BSTR, ref VT_DATE)` for a call, `Name = VT_BSTR`
// for a put. Slots are named only (the document gives their IDL).
std::string signatureOf(const CallRecord& r) {
  std::string out = u8(r.member);
  if (isTyped(r.progId)) return out;
  if (r.kind == automation::Put) {
    return out + " = " + (r.args.empty() ? std::string("?") : argumentText(r.args.back()));
  }
  if (r.kind == automation::Get && r.args.empty()) return out;
  out += "(";
  for (std::size_t i = 0; i < r.args.size(); ++i) out += (i ? ", " : "") + argumentText(r.args[i]);
  return out + ")";
}

struct Entry {
  std::string cls, member, kind, signature;
  auto operator<=>(const Entry&) const = default;
};

std::string shown(const Entry& e) {
  return e.cls + " | " + e.member + " | " + e.kind + " | " + e.signature;
}

std::set<Entry> entriesOf(const std::vector<CallRecord>& records) {
  std::set<Entry> out;
  for (const CallRecord& r : records) {
    if (r.kind == kCreate || r.kind == kDestroy) continue;
    out.insert({u8(r.progId), u8(r.member), kindOf(r), signatureOf(r)});
  }
  return out;
}

// A run's records as the lines of the document's sequences: creations by
// Ostrel, its calls and its releases. What the host itself makes (the
// recordset, its fields) is not created by Ostrel; of the filter's maps and
// lists only the root's release is Ostrel's (the others go with it).
std::vector<std::string> sequenceOf(const std::vector<CallRecord>& records) {
  std::vector<std::string> out;
  for (const CallRecord& r : records) {
    const std::string cls = u8(r.progId);
    if (r.kind == kCreate) {
      if (!madeByTheHost(r.progId)) out.push_back("create " + cls);
    } else if (r.kind == kDestroy) {
      if (!isFoundation(r.progId) || (r.progId == filter::kValueMap && r.instance == 1)) {
        out.push_back("release " + cls);
      }
    } else {
      out.push_back(kindOf(r) + " " + cls + "." + signatureOf(r));
    }
  }
  return out;
}

// ------------------------------------------------------ the document

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The text between the first pair of backticks, or nothing.
std::optional<std::string> firstCode(const std::string& s) {
  const auto open = s.find('`');
  if (open == std::string::npos) return std::nullopt;
  const auto close = s.find('`', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return s.substr(open + 1, close - open - 1);
}

std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  bool code = false;
  for (std::size_t i = 1; i < row.size(); ++i) {  // after the leading |
    const char c = row[i];
    if (c == '`') code = !code;
    if (c == '|' && !code) {
      cells.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

struct Contract {
  std::set<Entry> members;
  std::map<std::string, std::vector<std::string>> sequences;  // by the fence's tag
  std::vector<std::string> faults;                            // rows it could not read
};

// Member tables: under a "### `Class`" heading, a table whose first header
// cell is "Member", with the columns Member, Kind, Signature, ... Sequences:
// fenced blocks opened with "```text sequence-NAME"; a line's "#" starts a
// comment.
Contract readContract(const std::string& path) {
  Contract contract;
  std::ifstream file(path);
  if (!file) {
    contract.faults.push_back("cannot read " + path);
    return contract;
  }
  std::string line, cls, fence;
  bool memberTable = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!fence.empty()) {
      if (line.rfind("```", 0) == 0) {
        fence.clear();
        continue;
      }
      std::string step = trimmed(line.substr(0, line.find('#')));
      if (!step.empty()) contract.sequences[fence].push_back(step);
      continue;
    }
    if (line.rfind("```text sequence-", 0) == 0) {
      fence = line.substr(std::string("```text ").size());
      contract.sequences[fence];
      continue;
    }
    if (line.rfind("#", 0) == 0) {
      memberTable = false;
      cls.clear();
      if (line.rfind("### ", 0) == 0) cls = firstCode(line).value_or("");
      continue;
    }
    if (line.rfind("|", 0) != 0) {
      memberTable = false;
      continue;
    }
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.empty()) continue;
    if (cells[0] == "Member") {
      memberTable = !cls.empty();
      continue;
    }
    if (!memberTable || cells[0].rfind("---", 0) == 0) continue;
    const auto member = firstCode(cells[0]);
    const auto signature = cells.size() > 2 ? firstCode(cells[2]) : std::nullopt;
    if (!member || cells.size() < 3 || !signature) {
      contract.faults.push_back(cls + ": " + line);
      continue;
    }
    contract.members.insert({cls, *member, cells[1], *signature});
  }
  return contract;
}

const Contract& contract() {
  static const Contract c = readContract(OSTREL_CONTRACT_DOC);
  return c;
}

// --------------------------------------------------------------- tests

TEST(HostContract, EveryCallOfShowAndGetLocalCnnIsInTheTablesAndEveryRowIsACall) {
  ASSERT_TRUE(contract().faults.empty()) << contract().faults.front();
  ASSERT_FALSE(contract().members.empty());

  std::set<Entry> called;
  std::map<std::string, std::string> firstSeen;  // entry -> the run that made it
  auto take = [&](const std::vector<CallRecord>& records, const std::string& label) {
    for (const Entry& e : entriesOf(records)) {
      if (called.insert(e).second) firstSeen[shown(e)] = label;
    }
  };
  for (const Scenario& run : runs()) {
    const std::vector<CallRecord> records = recordsOf(run, nullptr);
    take(records, run.name);
    if (!run.sweep) continue;
    for (const Fault& fault : faultsOf(records)) {
      const std::string label = std::string(run.name) + ", failing " + u8(fault.cls) + "." +
                                (fault.member.empty() ? "create" : u8(fault.member)) + " #" +
                                std::to_string(fault.nth);
      SCOPED_TRACE(label);
      take(recordsOf(run, &fault), label);
    }
  }

  for (const Entry& e : called) {
    EXPECT_TRUE(contract().members.contains(e))
        << "called but not in docs/host-contract.md: " << shown(e) << " (" << firstSeen[shown(e)]
        << ")";
  }
  for (const Entry& e : contract().members) {
    EXPECT_TRUE(called.contains(e)) << "in docs/host-contract.md but never called: " << shown(e);
  }
}

TEST(HostContract, TheDocumentsSequencesAreThoseOfARun) {
  const std::map<std::string, const char*> sequences = {
      {"sequence-show", "BomItemShown"},
      {"sequence-getlocalcnn", "GetLocalCnn"},
  };
  EXPECT_EQ(contract().sequences.size(), sequences.size());
  for (const auto& [tag, runName] : sequences) {
    SCOPED_TRACE(tag);
    const auto it = contract().sequences.find(tag);
    ASSERT_NE(it, contract().sequences.end()) << "no ```text " << tag << " block";
    const std::vector<std::string> ran = sequenceOf(recordsOf(runNamed(runName), nullptr));
    std::string listing;
    for (const std::string& step : ran) listing += step + "\n";
    EXPECT_EQ(it->second, ran) << "the run made:\n" << listing;
  }
}

}  // namespace
}  // namespace ostrel::testing
