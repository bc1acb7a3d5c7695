// clsATP served in-process on Linux: the class object, the instances and the
// four entry points.
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "component/clsATP.h"
#include "component/contract.h"
#include "component/portable/ostrel_server.h"

namespace ostrel::server {

namespace {

using automation::Object;
using automation::Param;
using automation::Value;
using automation::VarType;
namespace errc = automation::errc;

// Trivially destructible counts: nothing runs when the library unloads.
std::atomic<long> liveInstances{0};
automation::LockCount serverLocks;

using automation::sameName;

// Arguments convert as the automation conversion makes them. Errors carry
// the caller's source, as they do when a Windows client's call fails in
// IDispatch::Invoke.
using automation::toDate;
using automation::toI4;

void requireMethod(unsigned kind) {
  if (!(kind & (automation::Method | automation::Get))) automation::raise(errc::NoSuchMember);
}

// One clsATP: it keeps nothing; every call goes to the core.
class ATPServer final : public automation::ServerObject {
 public:
  ATPServer() noexcept { liveInstances.fetch_add(1); }
  ~ATPServer() override { liveInstances.fetch_sub(1); }
  ATPServer(const ATPServer&) = delete;
  ATPServer& operator=(const ATPServer&) = delete;

  bool hasMember(std::u16string_view name) const override {
    for (const contract::Member* member : contract::kMembers) {
      if (sameName(name, member->name)) return true;
    }
    return false;
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (sameName(name, contract::kShow.name)) {
      requireArguments(contract::kShow, kind, args);
      const std::int32_t aItemID = toI4(args[contract::kItemID].value);
      const double aDate = date(args, contract::kDate);
      const std::int32_t lBomInterID = i4(args, contract::kBomInterID);
      automation::clearPendingError();
      return Value::boolean(clsATP::Show(aItemID, aDate, lBomInterID));
    }
    if (sameName(name, contract::kGetLocalCnn.name)) {
      requireArguments(contract::kGetLocalCnn, kind, args);
      automation::clearPendingError();
      return Value::text(clsATP::GetLocalCnn());
    }
    automation::raise(errc::NoSuchMember);
  }

 private:
  // A call of `member` with a count of arguments that it takes.
  static void requireArguments(const contract::Member& member, unsigned kind,
                               std::span<const Param> args) {
    requireMethod(kind);
    if (args.size() < member.required()) automation::raise(errc::ArgumentNotOptional);
    if (args.size() > member.parameters.size()) automation::raise(errc::WrongArgumentCount);
  }
  // Show's argument `p` as its type, or what an omitted one is.
  static double date(std::span<const Param> args, std::size_t p) {
    return p < args.size() ? toDate(args[p].value) : contract::kShow.parameters[p].omitted;
  }
  static std::int32_t i4(std::span<const Param> args, std::size_t p) {
    return p < args.size() ? toI4(args[p].value)
                           : static_cast<std::int32_t>(contract::kShow.parameters[p].omitted);
  }
};

Object newInstance() { return automation::serve(std::make_unique<ATPServer>()); }

// The class object: makes instances and holds locks.
class ATPClass final : public automation::ServerObject {
 public:
  bool hasMember(std::u16string_view name) const override {
    return sameName(name, u"CreateInstance") || sameName(name, u"LockServer");
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (sameName(name, u"CreateInstance")) {
      requireMethod(kind);
      if (!args.empty()) automation::raise(errc::WrongArgumentCount);
      return Value::object(newInstance());
    }
    if (sameName(name, u"LockServer")) {
      requireMethod(kind);
      if (args.size() != 1) automation::raise(errc::WrongArgumentCount);
      serverLocks.lock(toI4(args[0].value) != 0);
      return Value();
    }
    automation::raise(errc::NoSuchMember);
  }
};

// The registration, while there is one. Kept on the heap and never destroyed
// by static destruction: the registry may outlive this library's statics.
std::mutex registrationMutex;
automation::ClassRegistration* registration = nullptr;

bool isClassId(std::u16string_view text) noexcept { return sameName(text, kClassId); }

}  // namespace

}  // namespace ostrel::server

using namespace ostrel::server;

extern "C" std::int32_t DllRegisterServer() {
  try {
    const std::lock_guard lock(registrationMutex);
    if (registration) return kOk;
    auto handle = std::make_unique<ostrel::automation::ClassRegistration>(
        ostrel::automation::registerClass(kProgId, &newInstance));
    registration = handle.release();
    return kOk;
  } catch (...) {
    return ostrel::automation::statusFromCaught();
  }
}

extern "C" std::int32_t DllUnregisterServer() {
  ostrel::automation::ClassRegistration* ended = nullptr;
  {
    const std::lock_guard lock(registrationMutex);
    ended = std::exchange(registration, nullptr);
  }
  delete ended;
  return kOk;
}

extern "C" std::int32_t DllGetClassObject(const char16_t* classId, void** classObject) {
  if (!classObject) return kPointer;
  *classObject = nullptr;
  if (!classId || !isClassId(classId)) return kClassNotAvailable;
  try {
    *classObject = ostrel::automation::serve(std::make_unique<ATPClass>()).detach();
    return *classObject ? kOk : kOutOfMemory;
  } catch (...) {
    return ostrel::automation::statusFromCaught();
  }
}

extern "C" std::int32_t DllCanUnloadNow() {
  bool registered = false;
  {
    const std::lock_guard lock(registrationMutex);
    registered = registration != nullptr;
  }
  return liveInstances.load() == 0 && serverLocks.count() == 0 && !registered ? kOk : kFalse;
}
