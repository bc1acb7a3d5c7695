// Small helpers that the behaviour suites share: the error a call raises,
// text and error states for messages, the name of a value type, member names as the automation
// layer matches them, and setting the process environment that the stand-ins read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "tests/support/recording_host.h"

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace ostrel::testing {

// The error that `f` raises, or a test failure when it raises none.
template <typename F>
automation::ErrorState errorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const automation::Error& e) {
    return e.state();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

// Text of the core as UTF-8, for test messages and traces.
inline std::string u8(std::u16string_view text) { return automation::toUtf8(text); }

// An error state on one line: number [source] [description] [help file]
// help context.
inline std::string show(const automation::ErrorState& e) {
  return std::to_string(e.number) + " [" + u8(e.source) + "] [" + u8(e.description) + "] [" +
         u8(e.helpFile) + "] " + std::to_string(e.helpContext);
}

inline std::string typeName(automation::VarType type) {
  using automation::VarType;
  switch (type) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::I2:
      return "I2";
    case VarType::I4:
      return "I4";
    case VarType::R8:
      return "R8";
    case VarType::Date:
      return "Date";
    case VarType::Text:
      return "Text";
    case VarType::Bool:
      return "Bool";
    case VarType::Object:
      return "Object";
    case VarType::Other:
      return "Other";
  }
  return "?";
}

// An argument as the call traces show it: "ref " when by reference, its
// type, and a text argument's text in quotes ("ref Text \"k\"").
inline std::string describeArg(const ArgRecord& arg) {
  std::string out = arg.byRef ? "ref " : "";
  out += typeName(arg.type);
  if (arg.type == VarType::Text) out += " \"" + u8(arg.value.asText()) + "\"";
  return out;
}

// Member and column names compare without regard to ASCII case.
using automation::sameName;

// Set an environment variable of this process (UTF-8); an empty value
// removes it. On Windows the wide environment, where the stand-ins read
// their settings, so that a non-ASCII value arrives intact.
inline void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  const std::u16string entry = automation::fromUtf8(name) + u"=" + automation::fromUtf8(value);
  _wputenv(std::wstring(entry.begin(), entry.end()).c_str());
#else
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
#endif
}

// What a fake ValueMap holds: keys in the order first stored, a key stored
// again keeps its place and takes the new value; positions count from 1, and
// any other raises 9. The fakes keep it as a member, so that their own
// members can be ordered around it.
class KeptEntries {
 public:
  void put(std::u16string key, const automation::Value& value) {
    for (auto& [k, v] : entries_) {
      if (k == key) {
        v = value;
        return;
      }
    }
    entries_.emplace_back(std::move(key), value);
  }
  automation::Value item(std::u16string_view key) const {
    for (const auto& [k, v] : entries_) {
      if (k == key) return v;
    }
    return {};
  }
  std::int32_t count() const { return static_cast<std::int32_t>(entries_.size()); }
  std::u16string key(std::int32_t position) const {
    if (position < 1 || position > count()) automation::raise(9);
    return entries_[static_cast<std::size_t>(position - 1)].first;
  }

 private:
  std::vector<std::pair<std::u16string, automation::Value>> entries_;
};

}  // namespace ostrel::testing
