// The portable backend's typed recordset interfaces: a ServerObject that also
// derives from one of these is found by Recordset/Fields/Field through
// served() + dynamic_cast. serveRecordset()/serveFields()/serveField() make
// such an object from any implementation.
#pragma once

#include "automation/recordset.h"

namespace ostrel::automation::portable {

using IRecordset = RecordsetServer;
using IFields = FieldsServer;
using IField = FieldServer;

}  // namespace ostrel::automation::portable
