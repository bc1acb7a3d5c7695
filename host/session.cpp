// Session stand-ins: the host's environment (the local connection string) and
// the session property store, which answers for the login session of the
// process that asks.
//
// Settings, read from the environment on every request:
//   OSTREL_LOCAL_CNN     the local connection string
//                        (default "Provider=SQLite;Data Source=ostrel-sample.db")
//   OSTREL_USER_NAME     the logged-in user's name (default "Demo")
//   OSTREL_PROPS_STRING  the session property string
//                        (default "UserID=16394;UserName=Demo;Language=en")
#include <memory>

#include "host/standins.h"
#include "host/support.h"

namespace ostrel::host {

namespace {

using automation::Param;
using automation::Value;

class Environment final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override { return sameName(name, u"LocalCnn"); }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (!sameName(name, u"LocalCnn") || !isRead(kind)) {
      automation::raise(automation::errc::NoSuchMember);
    }
    if (!args.empty()) automation::raise(automation::errc::WrongArgumentCount);
    return Value::text(
        setting("OSTREL_LOCAL_CNN", u"Provider=SQLite;Data Source=ostrel-sample.db"));
  }
};

// GetProperty(name, processId): both arguments arrive by reference and are
// left as they are. Only the session of the asking process is known here; any
// other process or name answers Empty.
class PropertyStore final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override { return sameName(name, u"GetProperty"); }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (!sameName(name, u"GetProperty") || !isRead(kind)) {
      automation::raise(automation::errc::NoSuchMember);
    }
    if (args.size() != 2) automation::raise(automation::errc::WrongArgumentCount);
    const Value& property = args[0].value;
    const Value& processId = args[1].value;
    std::int32_t pid = 0;
    if (processId.type() == automation::VarType::I4) {
      pid = processId.asI4();
    } else if (processId.type() == automation::VarType::I2) {
      pid = processId.asI2();
    } else {
      return {};
    }
    if (pid != automation::currentProcessId() || property.type() != automation::VarType::Text) {
      return {};
    }
    const std::u16string key = property.asText();
    if (sameName(key, u"UserName")) return Value::text(setting("OSTREL_USER_NAME", u"Demo"));
    if (sameName(key, u"PropsString")) {
      return Value::text(setting("OSTREL_PROPS_STRING", u"UserID=16394;UserName=Demo;Language=en"));
    }
    return {};
  }
};

}  // namespace

std::vector<StandIn> sessionComponents() {
  return {
      {u"VornHost.Environment", u"{9F7D4284-36A2-4750-8D20-5142032ABA89}",
       [] { return automation::serve(std::make_unique<Environment>()); }},
      {u"VornSession.PropertyStore", u"{DB6EDF38-F33B-41D3-AAA9-93F1320BD46F}",
       [] { return automation::serve(std::make_unique<PropertyStore>()); }},
  };
}

}  // namespace ostrel::host
