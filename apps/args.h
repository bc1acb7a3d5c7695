// Arguments of the ostrel-host command line that need more than a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::app {

// A cut-off date written YYYY-MM-DD or YYYY-MM-DDTHH:MM, as an automation
// date (days since 1899-12-30, the time of day as the fraction); nothing
// when the text is not such a date (a month 13, a 30 February, 24:00 ...).
std::optional<double> parseCutOff(std::string_view text);

// An ID (an item's FItemID, a BOM's FInterID): decimal digits with an
// optional leading "-", within 32 bits; nothing for anything else (hex,
// blanks, a sign "+", the empty text).
std::optional<std::int32_t> parseId(std::string_view text);

}  // namespace ostrel::app
