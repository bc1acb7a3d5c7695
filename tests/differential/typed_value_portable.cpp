// The portable backend models I2, I4 and R8: each type becomes the nearest
// of them that holds the number.
#include <new>

#include "automation/portable/dispatch.h"
#include "tests/differential/typed_value.h"

namespace ostrel::testing {

automation::Value typedNumber(NumberType type, int number) {
  switch (type) {
    case NumberType::I1:
    case NumberType::UI1:
    case NumberType::I2:
      return automation::Value::i2(static_cast<std::int16_t>(number));
    case NumberType::UI2:
    case NumberType::I4:
    case NumberType::UI4:
      return automation::Value::i4(number);
    case NumberType::I8:
    case NumberType::R4:
    case NumberType::R8:
    case NumberType::CY:
    case NumberType::DECIMAL:
      break;
  }
  return automation::Value::r8(number);
}

automation::Value errorValue() {
  automation::Value v;
  auto* rep = std::launder(reinterpret_cast<automation::portable::Rep*>(v.storage()));
  rep->type = automation::VarType::Other;
  rep->i4 = 0;
  return v;
}

}  // namespace ostrel::testing
