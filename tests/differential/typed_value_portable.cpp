// The portable backend models I2, I4 and R8: each type becomes the nearest
// of them that holds the number.
#include "tests/differential/typed_value.h"
#include "tests/support/other_value.h"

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

// The backend models no error values: one is a type it does not model, as an
// array is.
automation::Value errorValue() { return otherValue(); }

}  // namespace ostrel::testing
