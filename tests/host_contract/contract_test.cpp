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

using filter::Fault;
using filter::HostAnswers;
using filter::Probe;

const ErrorState kHostFailure{-2147217900, u"Vorn.Host", u"The host could not do it.", {}, 0};

// ------------------------------------------------------------ the runs

struct Scenario {
  const char* name = "";
  bool show = true;  // false: GetLocalCnn
  std::int32_t item = 42;
  double date = 0.0;
  std::int32_t bom = 0;
  HostAnswers answers;
  bool sweep = false;  // also run with each of its calls and creations failing
};

bool isFoundation(std::u16string_view cls) {
  return cls == filter::kValueMap || cls == filter::kValueList;
}

// The records of one run; an error that reaches the caller ends it.
std::vector<CallRecord> recordsOf(const Scenario& run, const Fault* fault) {
  filter::HostFakes h(run.answers, fault, kHostFailure);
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

const std::vector<Scenario>& runs() {
  static const std::vector<Scenario> all = [] {
    std::vector<Scenario> r;
    // The sequence of the document: a BOM item by BOM with a cut-off date.
    Scenario bom;
    bom.name = "BomItemShown";
    bom.item = 57;
    bom.date = 46387.5;
    bom.bom = 1101;
    bom.sweep = true;
    r.push_back(bom);
    // No language in the session: the language source is asked.
    Scenario plain;
    plain.name = "PlainItemLanguageFromTheSource";
    plain.answers.probe = Probe::OtherItem;
    plain.answers.props = u"UserID=163;";
    plain.sweep = true;
    r.push_back(plain);
    Scenario nothing;
    nothing.name = "GatewayAnswersNothing";
    nothing.answers.probe = Probe::Nothing;
    r.push_back(nothing);
    Scenario noRows;
    noRows.name = "ItemWithoutRows";
    noRows.answers.probe = Probe::NoRows;
    r.push_back(noRows);
    Scenario failed;
    failed.name = "FailedWithText";
    failed.answers.ok = Value::boolean(false);
    failed.answers.errorText = u"No rows";
    failed.sweep = true;
    r.push_back(failed);
    Scenario quiet;
    quiet.name = "FailedQuietly";
    quiet.answers.ok = Value::boolean(false);
    r.push_back(quiet);
    Scenario cnn;
    cnn.name = "GetLocalCnn";
    cnn.show = false;
    cnn.sweep = true;
    r.push_back(cnn);
    Scenario nullCnn;
    nullCnn.name = "GetLocalCnnNull";
    nullCnn.show = false;
    nullCnn.answers.localCnn = Value::null();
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
bool isTyped(std::u16string_view cls) { return isFoundation(cls) || filter::madeByTheHost(cls); }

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
      if (!filter::madeByTheHost(r.progId)) out.push_back("create " + cls);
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
    for (const filter::Site& site : filter::sitesOf(records)) {
      const std::string label = std::string(run.name) + ", failing " + site.fault.label();
      SCOPED_TRACE(label);
      take(recordsOf(run, &site.fault), label);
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
