#include "tests/threads/libostrel_host.h"

#include <memory>
#include <span>
#include <stdexcept>

#include "component/portable/ostrel_server.h"
#include "host/foundation.h"
#include "host/standins.h"
#include "host/support.h"

namespace ostrel::testing::threads {

namespace {

using automation::Arg;
using automation::isMemberOf;
using automation::Object;
using automation::Param;
using automation::sameName;
using automation::Value;

constexpr char16_t kStoreId[] = u"VornSession.PropertyStore";
constexpr char16_t kViewerId[] = u"VornViewer.Window";

thread_local Session threadSession;
thread_local Delivered threadDelivered;

// GetProperty(name, processId): the calling thread's session.
class ThreadStore final : public automation::ServerObject, host::Counted {
 public:
  bool hasMember(std::u16string_view name) const override { return sameName(name, u"GetProperty"); }
  Value invoke(std::u16string_view, unsigned, std::span<Param> args) override {
    const std::u16string name = args.empty() ? u"" : automation::toText(args[0].value);
    if (sameName(name, u"PropsString")) return Value::text(threadSession.props);
    if (sameName(name, u"UserName")) return Value::text(threadSession.userName);
    // Another property name gets an empty Value, not an error.
    return {};
  }
};

// Keeps what it is given; Show reads the runner's filter and readiness.
class KeepingViewer final : public automation::ServerObject, host::Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return isMemberOf(name, {u"LCnnString", u"UserID", u"UserName", u"Show"});
  }
  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    // A property put carries the new value as its last argument; a name not listed here is
    // ignored.
    if ((kind & automation::Put) != 0 && !args.empty()) {
      const std::u16string text = automation::toText(args.back().value);
      if (sameName(name, u"LCnnString")) given_.connection = text;
      if (sameName(name, u"UserID")) given_.userId = text;
      if (sameName(name, u"UserName")) given_.userName = text;
      return {};
    }
    if (!sameName(name, u"Show") || args.size() != 2 || !args[1].value.isObject()) {
      automation::raise(automation::errc::InvalidProcedureCall);
    }
    const Object runner = args[1].value.asObject();
    // Only the type of the answer counts: a Bool of either value means ready.
    given_.runnerReady = runner.call(u"Result", {Arg::byVal(Value::text(u"OK"))}).type() ==
                         automation::VarType::Bool;
    const auto filter = automation::ValueMap::from(runner.get(u"Filter").asObject());
    given_.sql = filter.item(u"SQL").asText();
    const auto head = automation::ValueList::from(filter.item(u"Head").asObject());
    given_.caption = automation::ValueMap::from(head.item(1).asObject()).item(u"FCaption").asText();
    // Counts on from the thread's record because given_ belongs to one viewer: after 4 shows, the
    // next stores 5. The record is replaced last, so a Show that raises earlier leaves the
    // previous one intact.
    given_.shows = threadDelivered.shows + 1;
    threadDelivered = given_;
    return {};
  }

 private:
  Delivered given_;
};

}  // namespace

void setThreadSession(Session session) { threadSession = std::move(session); }

const Delivered& delivered() { return threadDelivered; }

LibostrelHost::LibostrelHost() : foundation_(host::registerFoundation()) {
  if (DllRegisterServer() != server::kOk) throw std::runtime_error("libostrel did not register");
  for (auto& standIn : host::allStandIns()) {
    // Skipped so that these two ProgIDs are registered just once, with the classes below.
    if (sameName(standIn.progId, kStoreId) || sameName(standIn.progId, kViewerId)) continue;
    classes_.push_back(automation::registerClass(standIn.progId, standIn.factory));
  }
  classes_.push_back(automation::registerClass(
      kStoreId, [] { return automation::serve(std::make_unique<ThreadStore>()); }));
  classes_.push_back(automation::registerClass(
      kViewerId, [] { return automation::serve(std::make_unique<KeepingViewer>()); }));
}

LibostrelHost::~LibostrelHost() { DllUnregisterServer(); }

int LibostrelHost::live() { return host::liveObjects(); }

bool show(const Object& atp, std::int32_t item, double date, std::int32_t bom) {
  const Value i = Value::i4(item), d = Value::date(date), b = Value::i4(bom);
  return atp.call(u"Show", {Arg::byVal(i), Arg::byVal(d), Arg::byVal(b)}).asBool();
}

}  // namespace ostrel::testing::threads
