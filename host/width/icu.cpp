// Display widths from ICU's character properties: what the table generator
// writes out.
#include <unicode/uchar.h>

#include "host/display.h"

namespace ostrel::host {

int codePointWidth(char32_t c) noexcept {
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
      // Shown as a blank or U+FFFD (terminalText), one column either way.
      return 1;
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return 0;
    case U_FORMAT_CHAR:
      // The soft hyphen is shown where a terminal shows it at all.
      return c == 0x00AD ? 1 : 0;
    default:
      break;
  }
  switch (u_getIntPropertyValue(cp, UCHAR_HANGUL_SYLLABLE_TYPE)) {
    case U_HST_VOWEL_JAMO:
    case U_HST_TRAILING_JAMO:
      return 0;
    default:
      break;
  }
  switch (u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
}

}  // namespace ostrel::host
