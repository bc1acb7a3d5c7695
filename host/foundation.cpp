// ValueMap: keys in the order of their first store, each with a copy of its
// value; storing a key again replaces the value in place. ValueList: items in
// the order of their adding. Both copy what they are given (text copied,
// objects referenced), since the caller frees its own copy right after the
// call.
#include "host/foundation.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/support.h"

namespace ostrel::host {

namespace {

using automation::Value;

[[noreturn]] void raiseError(const char16_t* source, std::int32_t number,
                             std::u16string description) {
  automation::ErrorState state;
  state.number = number;
  state.source = source;
  state.description = std::move(description);
  automation::raise(std::move(state));
}

[[noreturn]] void outOfRange(const char16_t* source) {
  raiseError(source, automation::errc::SubscriptOutOfRange, u"Subscript out of range");
}

class ValueMapImpl final : public automation::ValueMapServer, Counted {
 public:
  void storeValue(std::u16string key, Value& value) override { put(std::move(key), value); }

  void storeObject(std::u16string key, Value& value) override {
    if (!value.isObject()) {
      raiseError(kValueMapSource, automation::errc::TypeMismatch,
                 automation::standardDescription(automation::errc::TypeMismatch));
    }
    put(std::move(key), value);
  }

  Value item(std::u16string_view key) override {
    const auto* entry = find(key);
    return entry ? entry->second : Value();
  }

  std::int32_t count() override { return static_cast<std::int32_t>(entries_.size()); }

  std::u16string key(std::int32_t position) override {
    if (position < 1 || position > count()) outOfRange(kValueMapSource);
    return entries_[static_cast<std::size_t>(position - 1)].first;
  }

 private:
  using Entry = std::pair<std::u16string, Value>;

  Entry* find(std::u16string_view key) {
    for (auto& entry : entries_) {
      if (entry.first == key) return &entry;
    }
    return nullptr;
  }

  void put(std::u16string key, const Value& value) {
    Value copy(value);  // copied before anything changes: a failure leaves the map as it was
    if (auto* entry = find(key)) {
      entry->second = std::move(copy);
    } else {
      entries_.emplace_back(std::move(key), std::move(copy));
    }
  }

  std::vector<Entry> entries_;
};

class ValueListImpl final : public automation::ValueListServer, Counted {
 public:
  void add(const Value& item, std::int32_t& index) override {
    items_.push_back(item);
    index = static_cast<std::int32_t>(items_.size());
  }

  Value item(std::int32_t position) override {
    if (position < 1 || position > count()) outOfRange(kValueListSource);
    return items_[static_cast<std::size_t>(position - 1)];
  }

  std::int32_t count() override { return static_cast<std::int32_t>(items_.size()); }

 private:
  std::vector<Value> items_;
};

}  // namespace

automation::FoundationFactories foundationFactories() {
  return {
      [] { return automation::serveValueMap(std::make_unique<ValueMapImpl>()); },
      [] { return automation::serveValueList(std::make_unique<ValueListImpl>()); },
  };
}

automation::FoundationRegistration registerFoundation() {
  return automation::registerFoundationClasses(foundationFactories());
}

}  // namespace ostrel::host
