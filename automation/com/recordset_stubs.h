// Every member of ADO's Recordset, Fields and Field interfaces, as
// mingw-w64's adoint.h declares them, answering E_NOTIMPL. A served
// recordset, fields collection or field derives from one of these and
// overrides the members that it offers (and IUnknown and IDispatch).
// Written out from adoint.h's declarations, one line per member.
#pragma once

#include "automation/com/adoint_cxx.h"

namespace ostrel::automation::com {

// Default bodies that let a served object implement just part of ADO's large interfaces. The three
// classes are independent of each other, and each fills the slots of one interface for the
// matching class in recordset.cpp to override. The base interface fixes the vtable order, so the
// order of the lines here has no effect, but each signature must match its declaration or
// `override` fails to compile. The classes stay abstract, since IUnknown and IDispatch are left to
// the derived class. A stub leaves its out parameters untouched, so a caller must look at the
// status before it reads a result.
class RecordsetStubs : public _ADORecordset {
 public:
  // _ADO
  HRESULT STDMETHODCALLTYPE get_Properties(ADOProperties**) override { return E_NOTIMPL; }
  // Recordset15
  HRESULT STDMETHODCALLTYPE get_AbsolutePosition(PositionEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AbsolutePosition(PositionEnum) override { return E_NOTIMPL; }
  // putref_ and put_ are two separate slots: this one takes an object reference, the next one a
  // VARIANT such as a connection string. Overriding one leaves the other at E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE putref_ActiveConnection(IDispatch*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ActiveConnection(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ActiveConnection(VARIANT*) override { return E_NOTIMPL; }
  // Overridden by ComRecordset, as are get_EOF, get_Fields and MoveNext; for those four this body
  // is not reached through a served recordset.
  HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bookmark(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Bookmark(VARIANT) override { return E_NOTIMPL; }
  // Even a getter with a harmless default answers E_NOTIMPL, so that a caller can tell an
  // unsupported property from a real value.
  HRESULT STDMETHODCALLTYPE get_CacheSize(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_CacheSize(long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CursorType(CursorTypeEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_CursorType(CursorTypeEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Fields(ADOFields**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LockType(LockTypeEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LockType(LockTypeEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MaxRecords(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MaxRecords(long) override { return E_NOTIMPL; }
  // A served recordset gives no row count through this slot; callers have to step with MoveNext
  // until get_EOF reports the end.
  HRESULT STDMETHODCALLTYPE get_RecordCount(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_Source(IDispatch*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Source(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(VARIANT*) override { return E_NOTIMPL; }
  // Unused parameters still have to match exactly. On 32-bit Windows, STDMETHODCALLTYPE is
  // __stdcall and the callee pops the arguments: 4 bytes for `this` and 16 for each VARIANT make
  // 36 here. A wrong signature would unbalance the caller's stack.
  HRESULT STDMETHODCALLTYPE AddNew(VARIANT, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CancelUpdate() override { return E_NOTIMPL; }
  // Not overridden by ComRecordset, so closing a served recordset fails; a client gives it up by
  // releasing its reference.
  HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Delete(AffectEnum) override { return E_NOTIMPL; }
  // Bulk reading is not offered by ComRecordset, so rows are read one at a time through
  // get_Fields.
  HRESULT STDMETHODCALLTYPE GetRows(long, VARIANT, VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Move(long, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveNext() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MovePrevious() override { return E_NOTIMPL; }
  // ComRecordset leaves this and the other backward moves unanswered, which makes a served
  // recordset one forward pass through these slots.
  HRESULT STDMETHODCALLTYPE MoveFirst() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveLast() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Open(VARIANT, VARIANT, CursorTypeEnum, LockTypeEnum, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Requery(LONG) override { return E_NOTIMPL; }
  // The _x members are older forms that keep their own slots. This one takes no ResyncEnum, unlike
  // Resync further down, and an override of either does not serve the other.
  HRESULT STDMETHODCALLTYPE _xResync(AffectEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update(VARIANT, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AbsolutePage(PositionEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AbsolutePage(PositionEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EditMode(EditModeEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Filter(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Filter(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PageCount(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PageSize(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_PageSize(long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Sort(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Sort(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Status(long*) override { return E_NOTIMPL; }
  // With this stub in place a caller cannot test whether a served recordset is open. The LONG it
  // passed keeps its earlier content, so a state read without checking the status means nothing.
  HRESULT STDMETHODCALLTYPE get_State(LONG*) override { return E_NOTIMPL; }
  // The older form of Clone, without the lock type. The pointer behind the out parameter is not
  // set to null, so a caller must not release it after the failure.
  HRESULT STDMETHODCALLTYPE _xClone(_ADORecordset**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateBatch(AffectEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CancelBatch(AffectEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NextRecordset(VARIANT*, _ADORecordset**) override { return E_NOTIMPL; }
  // The question about capabilities itself goes unanswered: the status is a failure, not a success
  // with VARIANT_FALSE.
  HRESULT STDMETHODCALLTYPE Supports(CursorOptionEnum, VARIANT_BOOL*) override { return E_NOTIMPL; }
  // In ADO, Collect reaches a field's value directly from the recordset. ComRecordset does not
  // offer that shortcut, so a value is read through get_Fields, get_Item and get_Value.
  HRESULT STDMETHODCALLTYPE get_Collect(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Collect(VARIANT, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MarshalOptions(MarshalOptionsEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MarshalOptions(MarshalOptionsEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Find(BSTR, long, SearchDirectionEnum, VARIANT) override {
    return E_NOTIMPL;
  }
  // Recordset20
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DataSource(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_DataSource(IUnknown*) override { return E_NOTIMPL; }
  // Takes the destination as a BSTR, while the later Save takes a VARIANT; the two are different
  // slots.
  HRESULT STDMETHODCALLTYPE _xSave(BSTR, PersistFormatEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ActiveCommand(IDispatch**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StayInSync(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StayInSync(VARIANT_BOOL*) override { return E_NOTIMPL; }
  // The three BSTR inputs remain the caller's, so the stub has nothing to free.
  HRESULT STDMETHODCALLTYPE GetString(StringFormatEnum, long, BSTR, BSTR, BSTR, BSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DataMember(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DataMember(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareBookmarks(VARIANT, VARIANT, CompareEnum*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Clone(LockTypeEnum, _ADORecordset**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resync(AffectEnum, ResyncEnum) override { return E_NOTIMPL; }
  // Recordset21
  HRESULT STDMETHODCALLTYPE Seek(VARIANT, SeekEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Index(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Index(BSTR*) override { return E_NOTIMPL; }
  // _ADORecordset
  HRESULT STDMETHODCALLTYPE Save(VARIANT, PersistFormatEnum) override { return E_NOTIMPL; }
};

// Base of ComFields, which replaces get_Count and get_Item. The members that would change the
// collection keep the stub's answer there, so a served collection is read-only through the vtable.
class FieldsStubs : public ADOFields {
 public:
  // _ADOCollection
  HRESULT STDMETHODCALLTYPE get_Count(long*) override { return E_NOTIMPL; }
  // ADO's enumerator for For Each loops. ComFields does not override it, so its fields are walked
  // through get_Count and get_Item.
  HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
  // Fields15
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT, ADOField**) override { return E_NOTIMPL; }
  // Fields20
  HRESULT STDMETHODCALLTYPE _Append(BSTR, DataTypeEnum, long, FieldAttributeEnum) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Delete(VARIANT) override { return E_NOTIMPL; }
  // ADOFields
  HRESULT STDMETHODCALLTYPE Append(BSTR, DataTypeEnum, long, FieldAttributeEnum, VARIANT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Update() override { return E_NOTIMPL; }
  // One parameter here against two in the recordset's Resync; the classes share member names but
  // no slots.
  HRESULT STDMETHODCALLTYPE Resync(ResyncEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CancelUpdate() override { return E_NOTIMPL; }
};

// Base of ComField, which replaces get_Name and get_Value and leaves the rest as it is here.
class FieldStubs : public ADOField {
 public:
  // _ADO
  HRESULT STDMETHODCALLTYPE get_Properties(ADOProperties**) override { return E_NOTIMPL; }
  // Field20
  HRESULT STDMETHODCALLTYPE get_ActualSize(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Attributes(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefinedSize(long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  // Not answered by ComField, so a caller learns the type of a value from the VARIANT that
  // get_Value fills in.
  HRESULT STDMETHODCALLTYPE get_Type(DataTypeEnum*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT*) override { return E_NOTIMPL; }
  // ComField overrides the getter but not this setter, so assigning to a served field through the
  // vtable fails and leaves the implementation untouched.
  HRESULT STDMETHODCALLTYPE put_Value(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Precision(BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NumericScale(BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AppendChunk(VARIANT) override { return E_NOTIMPL; }
  // Reading long data in pieces is not offered by ComField; get_Value delivers the whole value in
  // one call.
  HRESULT STDMETHODCALLTYPE GetChunk(long, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_OriginalValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnderlyingValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DataFormat(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_DataFormat(IUnknown*) override { return E_NOTIMPL; }
  // The setters for precision, scale, type, size and attributes sit apart from their getters, in
  // the order of the interface declaration. An override of a getter does not bring its setter
  // along.
  HRESULT STDMETHODCALLTYPE put_Precision(BYTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NumericScale(BYTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Type(DataTypeEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefinedSize(long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Attributes(long) override { return E_NOTIMPL; }
  // ADOField
  HRESULT STDMETHODCALLTYPE get_Status(long*) override { return E_NOTIMPL; }
};

}  // namespace ostrel::automation::com

// The identities of the stubs for ComObject: ADO's current IIDs of the
// interfaces (the served objects answer the older ones as well).
__CRT_UUID_DECL(ostrel::automation::com::RecordsetStubs, 0x00001556, 0x0000, 0x0010, 0x80, 0x00,
                0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::FieldsStubs, 0x00001564, 0x0000, 0x0010, 0x80, 0x00, 0x00,
                0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::FieldStubs, 0x00001569, 0x0000, 0x0010, 0x80, 0x00, 0x00,
                0xAA, 0x00, 0x6D, 0x2E, 0xA4)
