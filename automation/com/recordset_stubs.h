// Every member of ADO's Recordset, Fields and Field interfaces, in both
// layouts that ADO has of them (recordset_stubs.inc): as adoint.h declares
// them under the current IIDs (00001556-... and so on), in this namespace,
// and as adoint_backcompat.h declares them under the older IIDs
// (00000556-...), in ado_backcompat. On 64-bit Windows the two differ: the
// sizes, counts and positions (RecordCount, AbsolutePosition, MaxRecords,
// PageCount, Move, Find, a field's ActualSize and DefinedSize) are long in
// the current layout and ADO_LONGPTR, 8 bytes, in the older one, as in
// ADO's own type library (its Recordset15_Deprecated and the like). A
// served recordset, fields collection or field derives from both stubs of
// its interface and overrides the members that it offers (and IUnknown and
// IDispatch).
#pragma once

#include "automation/com/adoint_cxx.h"

// The older layout: adoint_backcompat.h's declarations, in a namespace of
// their own (its copy in the build tree has include guards of its own).
namespace ostrel::automation::com::ado_backcompat {
#include "automation/com/adoint_backcompat_cxx.h"
}  // namespace ostrel::automation::com::ado_backcompat

namespace ostrel::automation::com {
using AdoLongPtr = long;
using AdoPosition = PositionEnum;
#include "automation/com/recordset_stubs.inc"
}  // namespace ostrel::automation::com

namespace ostrel::automation::com::ado_backcompat {
using AdoLongPtr = ADO_LONGPTR;
using AdoPosition = PositionEnum_Param;
#include "automation/com/recordset_stubs.inc"
}  // namespace ostrel::automation::com::ado_backcompat

// The identities of the stubs for ComObject: the IIDs of each layout.
__CRT_UUID_DECL(ostrel::automation::com::RecordsetStubs, 0x00001556, 0x0000, 0x0010, 0x80, 0x00,
                0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::FieldsStubs, 0x00001564, 0x0000, 0x0010, 0x80, 0x00, 0x00,
                0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::FieldStubs, 0x00001569, 0x0000, 0x0010, 0x80, 0x00, 0x00,
                0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::ado_backcompat::RecordsetStubs, 0x00000556, 0x0000, 0x0010,
                0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::ado_backcompat::FieldsStubs, 0x00000564, 0x0000, 0x0010,
                0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4)
__CRT_UUID_DECL(ostrel::automation::com::ado_backcompat::FieldStubs, 0x00000569, 0x0000, 0x0010,
                0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4)
