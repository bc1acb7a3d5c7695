// The argument conversions of served objects: numbers and dates from the
// values that late-bound callers pass.
#include "automation/error.h"
#include "automation/text.h"

namespace ostrel::automation {

// Null, text, objects and other types raise 13; text is not parsed. A date goes through the same
// rounding as an R8, as its underlying double.
std::int32_t toI4(const Value& v) {
  switch (v.type()) {
    case VarType::Empty:
      return 0;
    case VarType::I2:
      return v.asI2();
    case VarType::I4:
      return v.asI4();
    case VarType::Bool:
      // True counts as -1, the value of VARIANT_TRUE, not 1.
      return v.asBool() ? -1 : 0;
    case VarType::R8:
      return roundToI4(v.asR8());
    case VarType::Date:
      return roundToI4(v.asDate());
    default:
      raise(errc::TypeMismatch);
  }
}

// Takes the same types as toI4 but never rounds, so R8 2.5 stays 2.5.
double toDate(const Value& v) {
  switch (v.type()) {
    case VarType::Empty:
      return 0.0;
    case VarType::I2:
      return v.asI2();
    case VarType::I4:
      return v.asI4();
    case VarType::Bool:
      return v.asBool() ? -1.0 : 0.0;
    case VarType::R8:
      return v.asR8();
    case VarType::Date:
      return v.asDate();
    default:
      raise(errc::TypeMismatch);
  }
}

}  // namespace ostrel::automation
