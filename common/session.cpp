// Session properties: one named property of this process's login session, read
// from the host's session property store, which keys sessions by process ID.
// Nothing is cached: every read creates its own store and releases it before
// it returns.
#include <utility>

#include "common/MMTS.h"

namespace ostrel::MMTS {

using namespace std::string_view_literals;

namespace {

using automation::Arg;
using automation::Object;

constexpr std::u16string_view kStoreProgId = u"VornSession.PropertyStore"sv;
constexpr std::u16string_view kOperation = u"VornCommon.MMTS.GetConnectionProperty"sv;

// The store may write to the name it was handed by reference; the caller's
// variable is text, so what comes back is taken as text (a value with no text
// form fails here as it would in that assignment). Without a caller's
// variable, only that conversion is made.
void takeName(std::u16string* name, const Value& written) {
  if (written.type() == automation::VarType::Text) {
    if (name != nullptr && written.textView() != *name) name->assign(written.textView());
    return;
  }
  std::u16string text = automation::toText(written);
  if (name != nullptr) *name = std::move(text);
}

// The second answer taken as an object reference, as the first answer was.
Value asObjectReference(Value answer) {
  if (!answer.isObject()) {
    automation::ErrorState state;
    state.number = automation::errc::ObjectRequired;
    state.source = std::u16string(automation::ErrorSource::current());
    state.description = u"Object required"sv;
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
  return object.get(u""sv);
}

// The two GetProperty calls to the store under `property`; `name`, when given, is the
// caller's variable that takes what the store writes back to the name.
// Its callers set the error source.
Value askStore(std::u16string_view property, std::u16string* name) {
  // This operation handles its own failures, so it starts with none pending.
  automation::clearPendingError();
  try {
    Value processId = Value::i4(automation::currentProcessId());
    Object store = automation::create(kStoreProgId);
    Value nameArg = Value::text(property);

    bool isObject = false;
    {
      const Value first =
          store.call(u"GetProperty"sv, {Arg::byRef(nameArg), Arg::byRef(processId)});
      takeName(name, nameArg);
      isObject = first.isObject();
    }  // the first answer only decides how the second one is taken

    Value second = store.call(u"GetProperty"sv, {Arg::byRef(nameArg), Arg::byRef(processId)});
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

// A property as text: a Text value as it came, anything else converted (Null
// raises 94).
Value textProperty(std::u16string_view property) {
  const Value value = askStore(property, nullptr);
  if (value.type() == automation::VarType::Text) return value;
  return Value::text(automation::toText(value));
}

}  // namespace

Value GetConnectionProperty(std::u16string& name) {
  automation::ErrorSource source(kSource);
  return askStore(name, &name);
}

Value GetUserNameText() {
  automation::ErrorSource source(kSource);
  return textProperty(u"UserName"sv);
}

Value GetPropsStringText() {
  automation::ErrorSource source(kSource);
  return textProperty(u"PropsString"sv);
}

std::u16string GetUserName() { return GetUserNameText().asText(); }

std::u16string GetPropsString() { return GetPropsStringText().asText(); }

}  // namespace ostrel::MMTS
