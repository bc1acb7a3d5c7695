// The host's foundation classes ValueMap (a dictionary from key text to an
// automation value) and ValueList (an ordered list of automation values):
// created directly as new instances by class ID, not by ProgID, and called
// through their own interfaces, not late-bound.
//
// Client side: the classes ValueMap and ValueList below.
// Server side: an implementation derives from ValueMapServer/ValueListServer
// and is served by serveValueMap()/serveValueList(), which gives an object
// that offers the typed interface on either backend (on Windows a dual COM
// object implementing IValueMap/IValueList of the foundation type library,
// with IDispatch answering the same members by name; on Linux a ServerObject
// found by served() + dynamic_cast) and also answers late-bound callers.
// A Windows implementation may instead implement the COM interfaces of
// automation/com/foundation_idl.h (generated from foundation.idl) directly.
//
// Ownership: a value is lent to the holder for the duration of one store or
// add call only. A holder that keeps it must copy text and take its own
// reference to an object (copying the Value does both).
//
// Errors: what an implementation raises reaches the client unchanged (on
// Windows through the returned status and the error information, which the
// client reads when the object says through ISupportErrorInfo that the
// interface reports it; served objects do, a hand-written COM class must).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/server.h"
#include "automation/value.h"

namespace ostrel::automation {

// The fixed class IDs of the foundation library (the IDL names the same).
inline constexpr char16_t kValueMapClsid[] = u"{CD756417-052A-47DA-AEBD-185250ADFCB4}";
inline constexpr char16_t kValueListClsid[] = u"{340BAE28-C077-41D4-92E7-401D225A3B3B}";

// ---------------------------------------------------------------- server side

// What a ValueMap implementation provides. Keys keep the order of their
// first store; storing a key that is already held replaces its value in
// place. Positions count from 1.
class ValueMapServer {
 public:
  virtual ~ValueMapServer();
  // Value form: the key then holds a copy of the value.
  virtual void storeValue(std::u16string key, Value& value) = 0;
  // Object form: the value holds an object (or Nothing); the map keeps its
  // own reference to it.
  virtual void storeObject(std::u16string key, Value& value) = 0;
  // The value held under a key; Empty when the key is not held.
  virtual Value item(std::u16string_view key) = 0;
  virtual std::int32_t count() = 0;
  // The key at a position (1 .. count()); other positions raise 9.
  virtual std::u16string key(std::int32_t position) = 0;
};

// What a ValueList implementation provides. Positions count from 1.
class ValueListServer {
 public:
  virtual ~ValueListServer();
  // Append a copy of the item; `index` is the caller's variable, which the
  // list may set to the new item's position.
  virtual void add(const Value& item, std::int32_t& index) = 0;
  // The item at a position (1 .. count()); other positions raise 9.
  virtual Value item(std::int32_t position) = 0;
  virtual std::int32_t count() = 0;
};

// Serve an implementation through the typed interface (and late-bound, with
// the members StoreValue, StoreObject, Item, Count, Key / Add, Item, Count).
Object serveValueMap(std::unique_ptr<ValueMapServer> implementation);
Object serveValueList(std::unique_ptr<ValueListServer> implementation);

// Make these factories the process's ValueMap and ValueList classes while
// the returned handle lives (a factory left empty registers nothing): on
// Windows class objects registered for this process under the class IDs
// above (CoRegisterClassObject), on Linux the in-process class-ID registry,
// where the latest registration of a class wins until it ends.
// A factory returns an object offering the typed interface (for instance
// from serveValueMap) or raises; what it raises reaches createNew()'s caller.
struct FoundationFactories {
  Factory valueMap;
  Factory valueList;
};

class FoundationRegistration {
 public:
  FoundationRegistration() noexcept = default;
  FoundationRegistration(FoundationRegistration&& other) noexcept
      : entries_(std::move(other.entries_)) {
    other.entries_.clear();
  }
  FoundationRegistration& operator=(FoundationRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      entries_ = std::move(other.entries_);
      other.entries_.clear();
    }
    return *this;
  }
  ~FoundationRegistration() { reset(); }
  // End the registrations now.
  void reset() noexcept;

 private:
  friend FoundationRegistration registerFoundationClasses(FoundationFactories factories);
  std::vector<unsigned long> entries_;  // the backend's registration cookies
};

FoundationRegistration registerFoundationClasses(FoundationFactories factories);

// ---------------------------------------------------------------- client side

// A reference to a ValueMap through its own interface, or none. Copies share
// the object (each holds its own reference).
class ValueMap {
 public:
  ValueMap() noexcept = default;  // none

  // A new instance by class ID. Raises 429 (with the current source) when
  // the class cannot be created; an error that the class's factory reports
  // passes through unchanged.
  static ValueMap createNew();
  // The typed interface of an object; Nothing gives none. Raises 13 when
  // the object does not offer the interface.
  static ValueMap from(const Object& object);

  void storeValue(std::u16string key, Value& value) const;
  void storeObject(std::u16string key, Value& value) const;
  Value item(std::u16string_view key) const;
  std::int32_t count() const;
  std::u16string key(std::int32_t position) const;
  // key(1) .. key(count())
  std::vector<std::u16string> keys() const {
    std::vector<std::u16string> all;
    const std::int32_t n = count();
    for (std::int32_t i = 1; i <= n; ++i) all.push_back(key(i));
    return all;
  }

  // The object, for handing on late-bound.
  const Object& object() const noexcept { return object_; }
  explicit operator bool() const noexcept { return static_cast<bool>(object_); }
  // Drop this reference now.
  void reset() noexcept;

 private:
  Object object_;
  void* interface_ = nullptr;  // valid while object_ holds the object
};

// A reference to a ValueList through its own interface, or none.
class ValueList {
 public:
  ValueList() noexcept = default;  // none

  static ValueList createNew();                 // as ValueMap::createNew
  static ValueList from(const Object& object);  // as ValueMap::from

  void add(const Value& item, std::int32_t& index) const;
  Value item(std::int32_t position) const;
  std::int32_t count() const;

  const Object& object() const noexcept { return object_; }
  explicit operator bool() const noexcept { return static_cast<bool>(object_); }
  void reset() noexcept;

 private:
  Object object_;
  void* interface_ = nullptr;
};

}  // namespace ostrel::automation
