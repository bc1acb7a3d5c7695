// ADO recordsets, as a host's data gateway hands them back, used through the
// recordset's own interface rather than late-bound: on Windows ADO's
// _Recordset, Fields and Field interfaces (as adoint.h declares them), on
// Linux the same members through RecordsetServer/FieldsServer/FieldServer.
//
// Client side: Recordset, Fields and Field below, each a scoped reference.
// Server side: an implementation derives from the *Server classes and is
// served by serveRecordset()/serveFields()/serveField(), which gives an
// object that offers the typed interface on either backend (on Windows a COM
// object implementing ADO's interface, whose other members fail with
// E_NOTIMPL and whose IDispatch knows no names).
//
// Errors: what an implementation raises reaches the client unchanged (on
// Windows through the returned status and the error information). ADO's
// error for a field name that the recordset does not have is 3265
// (kItemNotFound) with a description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "automation/value.h"

namespace ostrel::automation {

// ADO's "item cannot be found in the collection" error number.
inline constexpr std::int32_t kItemNotFound = 3265;

// ---------------------------------------------------------------- server side

class FieldServer {
 public:
  virtual ~FieldServer();
  virtual std::u16string name() = 0;
  // The field's value in the recordset's current row.
  virtual Value value() = 0;
};

class FieldsServer {
 public:
  virtual ~FieldsServer();
  virtual std::int32_t count() = 0;
  // A field by name (Text) or by position from 0 (a number); a served field
  // (serveField). A name the recordset lacks raises kItemNotFound.
  virtual Object item(const Value& index) = 0;
};

class RecordsetServer {
 public:
  virtual ~RecordsetServer();
  // As ADO's 16-bit Booleans: 0 is false, any other value true.
  virtual std::int16_t eof() = 0;
  virtual std::int16_t bof() = 0;
  virtual void moveNext() = 0;
  // The fields collection (serveFields).
  virtual Object fields() = 0;
};

Object serveRecordset(std::unique_ptr<RecordsetServer> implementation);
Object serveFields(std::unique_ptr<FieldsServer> implementation);
Object serveField(std::unique_ptr<FieldServer> implementation);

// ---------------------------------------------------------------- client side

class Field {
 public:
  Field() noexcept = default;
  std::u16string name() const;
  Value value() const;
  explicit operator bool() const noexcept { return static_cast<bool>(object_); }
  const Object& object() const noexcept { return object_; }
  void reset() noexcept;

 private:
  friend class Fields;
  Object object_;
  void* interface_ = nullptr;
};

class Fields {
 public:
  Fields() noexcept = default;
  std::int32_t count() const;
  // By column name; a missing column raises the error that the recordset
  // gives (ADO: kItemNotFound).
  Field item(std::u16string_view name) const;
  // By position from 0.
  Field item(std::int32_t position) const;
  explicit operator bool() const noexcept { return static_cast<bool>(object_); }
  const Object& object() const noexcept { return object_; }
  void reset() noexcept;

 private:
  friend class Recordset;
  Field itemOf(const Value& index) const;
  Object object_;
  void* interface_ = nullptr;
};

class Recordset {
 public:
  Recordset() noexcept = default;  // none

  // The recordset interface of a value: Nothing gives none; an object that
  // does not offer the interface, or a value that holds no object, raises 13
  // (with the current source).
  static Recordset from(const Value& value);

  // Any nonzero value that the recordset gives counts as true.
  bool eof() const;
  bool bof() const;
  void moveNext() const;
  Fields fields() const;

  explicit operator bool() const noexcept { return static_cast<bool>(object_); }
  const Object& object() const noexcept { return object_; }
  // Drop this reference now (the recordset is released, not closed).
  void reset() noexcept;

 private:
  Object object_;
  void* interface_ = nullptr;
};

}  // namespace ostrel::automation
