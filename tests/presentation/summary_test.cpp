// The summary ahead of the rows: final and lowest cumulative ATP, and the
// first date below zero.
#include "host/summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ostrel::host {
namespace {

struct Row {
  const char* date;
  std::optional<double> total;
};

std::string summarize(const std::vector<Row>& rows, const char* unit = "Pcs") {
  SummaryBuilder b;
  for (const Row& r : rows) b.add(r.date, r.total);
  return summaryText(b.summary(), unit);
}

TEST(Summary, NamesTheFirstShortageAndTheLowestPoint) {
  // Short from the first day below zero, even when it recovers; the lowest
  // point is the first day on which it stands.
  EXPECT_EQ(summarize({{"2026-11-01", 10},
                       {"2026-11-05", -6},
                       {"2026-11-09", 4},
                       {"2026-11-12", -12.5},
                       {"2026-11-20", -12.5},
                       {"2026-12-01", 3}}),
            "Final cumulative ATP 3 Pcs; lowest -12.5 Pcs on 2026-11-12; short from 2026-11-05");
}

TEST(Summary, SaysNeverShortAndSkipsRowsWithoutANumber) {
  EXPECT_EQ(summarize({{"2026-11-02", 500}, {"2026-11-16", std::nullopt}, {"2026-11-20", 0}}, ""),
            "Final cumulative ATP 0; lowest 0 on 2026-11-20; never short");
  EXPECT_EQ(summarize({}), "No ATP rows");
  EXPECT_EQ(summarize({{"2026-11-02", std::nullopt}}), "No ATP rows");
}

}  // namespace
}  // namespace ostrel::host
