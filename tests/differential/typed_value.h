// Values of the numeric types that a host may hand back, made the way each
// backend holds them. The COM backend keeps every VARIANT type; the portable
// backend models I2, I4 and R8 only, so there each type becomes the nearest
// modelled one that holds the same number (the comparison under test is by
// value, which the widening keeps).
#pragma once

#include <string>
#include <vector>

#include "automation/value.h"

namespace ostrel::testing {

enum class NumberType { I1, UI1, I2, UI2, I4, UI4, I8, R4, R8, CY, DECIMAL };

struct NamedType {
  NumberType type;
  const char* name;
};
inline const std::vector<NamedType> kNumberTypes = {
    {NumberType::I1, "I1"},   {NumberType::UI1, "UI1"},        {NumberType::I2, "I2"},
    {NumberType::UI2, "UI2"}, {NumberType::I4, "I4"},          {NumberType::UI4, "UI4"},
    {NumberType::I8, "I8"},   {NumberType::R4, "R4"},          {NumberType::R8, "R8"},
    {NumberType::CY, "CY"},   {NumberType::DECIMAL, "DECIMAL"}};

// A small whole number (0..100) as a value of that type.
automation::Value typedNumber(NumberType type, int number);
// An error value (VT_ERROR on COM; a type the backend does not model on the
// portable backend).
automation::Value errorValue();

}  // namespace ostrel::testing
