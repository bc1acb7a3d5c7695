// Session properties: one named property of this process's login session, read
// from the host's session property store, which keys sessions by process ID.
// Nothing is cached: every read creates its own store and releases it before
// it returns.
#include <utility>

#include "common/MMTS.h"

namespace ostrel::MMTS {

namespace {

using automation::Arg;
using automation::Object;

constexpr char16_t kStoreProgId[] = u"VornSession.PropertyStore";
constexpr char16_t kOperation[] = u"VornCommon.MMTS.GetConnectionProperty";

// The store may write to the name it was handed by reference; the caller's
// variable is text, so what comes back is taken as text.
void takeName(std::u16string& name, const Value& written) {
  name =
      written.type() == automation::VarType::Text ? written.asText() : automation::toText(written);
}

// The second answer taken as an object reference, as the first answer was.
Value asObjectReference(Value answer) {
  if (!answer.isObject()) {
    automation::ErrorState state;
    state.number = automation::errc::ObjectRequired;
    state.source = std::u16string(automation::ErrorSource::current());
    state.description = u"Object required";
    automation::raise(std::move(state));
  }
  return answer;
}

// The second answer taken as a plain value: an object stands for its default
// value.
Value asPlainValue(Value answer) {
  if (!answer.isObject()) return answer;
  const Object object = answer.asObject();
  if (!object) automation::raise(automation::errc::ObjectNotSet);
  return object.get(u"");
}

}  // namespace

Value GetConnectionProperty(std::u16string& name) {
  automation::ErrorSource source(kSource);
  // This operation handles its own failures, so it starts with none pending.
  automation::clearPendingError();
  try {
    Value processId = Value::i4(automation::currentProcessId());
    Object store = automation::create(kStoreProgId);
    Value nameArg = Value::text(name);

    bool isObject = false;
    {
      const Value first = store.call(u"GetProperty", {Arg::byRef(nameArg), Arg::byRef(processId)});
      takeName(name, nameArg);
      isObject = first.isObject();
    }  // the first answer only decides how the second one is taken

    Value second = store.call(u"GetProperty", {Arg::byRef(nameArg), Arg::byRef(processId)});
    takeName(name, nameArg);
    Value result =
        isObject ? asObjectReference(std::move(second)) : asPlainValue(std::move(second));
    store.reset();
    return result;
  } catch (const automation::Error& caught) {
    // The store is released by now; the error goes on with this operation's
    // name in front of the source that reported it.
    automation::ErrorState chained = caught.state();
    chained.source = std::u16string(kOperation) + u"\r\n" + caught.state().source;
    automation::raise(std::move(chained));
  }
}

std::u16string GetUserName() {
  automation::ErrorSource source(kSource);
  std::u16string name = u"UserName";
  return automation::toText(GetConnectionProperty(name));
}

std::u16string GetPropsString() {
  automation::ErrorSource source(kSource);
  std::u16string name = u"PropsString";
  return automation::toText(GetConnectionProperty(name));
}

}  // namespace ostrel::MMTS
