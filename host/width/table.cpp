// Display widths from a table generated from ICU's character properties
// (width_table.inc, written by the width_table_generator program), as every
// build reads them.
#include <algorithm>
#include <iterator>

#include "host/display.h"

namespace ostrel::host {

namespace {

struct WidthRange {
  char32_t first;
  char32_t last;
  int width;
};

// Every code point outside these ranges takes one column.
constexpr WidthRange kRanges[] = {
#include "host/width/width_table.inc"
};

}  // namespace

int codePointWidth(char32_t c) noexcept {
  const auto* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                    [](char32_t v, const WidthRange& r) { return v < r.first; });
  if (it == std::begin(kRanges)) return 1;
  --it;
  return c <= it->last ? it->width : 1;
}

}  // namespace ostrel::host
