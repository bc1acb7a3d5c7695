// The viewer's chart: ATP as bars from zero and cumulative ATP (the balance)
// as a step line over the dates, with the short days shaded.
//
// A report of no more rows than the plot has room for bars draws each row
// (at most one point per horizontal pixel: the rows that fall on one pixel
// keep their lowest and highest value, so that a dip of a single day is
// drawn at its full depth). A longer dated report is summarised by calendar
// periods (weeks, months, quarters or years, the shortest that fit): each
// bar is the period's net ATP, the line the balance at the period's end and
// a thinner one its lowest in the period. The short periods are shaded from
// the summary's list, each at least two pixels wide, so that every one stays
// visible however long the report.
//
// The page has two drawings of one pass over the rows: one for a wide
// window and one for a phone, whose text is as large as the table's.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "automation/civil_date.h"
#include "host/display.h"
#include "host/viewer.h"
#include "host/viewer_html.h"

namespace ostrel::host {

namespace {

// A drawing's frame in pixels, its text size and how many bars fit its plot.
struct Geometry {
  double width, height, left, right, top, bottom;
  double font;
  std::size_t bars;
  const char* name;
  double plotW() const { return width - left - right; }
  double plotH() const { return height - top - bottom; }
  // A character of the text's digits at most (12 px sans-serif digits are at
  // most 7 px wide).
  double charWidth() const { return font * 7 / 12; }
};
constexpr Geometry kWide{860, 340, 70, 20, 40, 60, 12, 180, "wide"};
// Scaled to a phone's 358 px of page, 13 units are 13.7 px: the table's 13.
constexpr Geometry kNarrow{340, 320, 50, 12, 56, 52, 13, 60, "narrow"};
// The room between two date labels.
constexpr double kLabelGap = 10;

// A coordinate to a tenth of a pixel. A value a hair's breadth from a half
// tenth (as the 387 unit's wider intermediates of the 32-bit build may give)
// rounds up either way, so that both builds write the same drawing.
std::string fixed(double v) {
  char buf[32];
  const double tenths = std::floor(v * 10 + 0.5 + 1e-6);
  if (std::fabs(tenths) < 1e15) {
    // A whole number of tenths (never -0): its digits and the last one after
    // the point, as to_chars writes the tenths' value with one decimal.
    const auto whole = static_cast<std::int64_t>(tenths);
    std::uint64_t rest =
        whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
    char* at = buf + sizeof buf;
    *--at = static_cast<char>('0' + rest % 10);
    *--at = '.';
    rest /= 10;
    do {
      *--at = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (whole < 0) *--at = '-';
    return std::string(at, buf + sizeof buf);
  }
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, tenths / 10, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

std::string number(double v) {
  CellBuffer buffer;
  return std::string(cellText(Cell{Cell::Kind::R8, v, {}}, buffer));
}

// An axis label: large values in thousands or millions, so that they fit.
std::string tickText(double v) {
  if (std::fabs(v) >= 1e6) return number(v / 1e6) + "M";
  if (std::fabs(v) >= 1e4) return number(v / 1e3) + "k";
  return number(v);
}

// Axis ticks: round steps of 1, 2 or 5 times a power of ten, the first at or
// below lo and the last at or above hi.
std::vector<double> ticks(double lo, double hi) {
  const double span = hi - lo;
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= raw) break;
  }
  const long first = std::lround(std::floor(lo / step + 1e-9));
  const long last = std::lround(std::ceil(hi / step - 1e-9));
  std::vector<double> out;
  for (long i = first; i <= last; ++i) out.push_back(static_cast<double>(i) * step);
  return out;
}

// What a summarising bar stands for: a calendar period of `years` years
// (1, 2, 5, 10, ...) or of the unit.
enum class Unit { Row, Week, Month, Quarter, Years };

struct Period {
  Unit unit = Unit::Row;
  std::int64_t years = 1;
  // The period's place in the calendar and its first day.
  std::int64_t index(std::int32_t day) const {
    if (unit == Unit::Week) return (static_cast<std::int64_t>(day) - 2 - 6 * (day < 2)) / 7;
    const automation::CivilDate c = automation::civilOfDay(day);
    if (unit == Unit::Month) return static_cast<std::int64_t>(c.year) * 12 + c.month - 1;
    if (unit == Unit::Quarter) return static_cast<std::int64_t>(c.year) * 4 + (c.month - 1) / 3;
    return c.year >= 0 ? c.year / years : -((-c.year + years - 1) / years);
  }
  std::int32_t start(std::int64_t i) const {
    if (unit == Unit::Week) return static_cast<std::int32_t>(i * 7 + 2);  // Mondays
    if (unit == Unit::Month) {
      const std::int64_t y = i >= 0 ? i / 12 : -((-i + 11) / 12);
      return static_cast<std::int32_t>(
          automation::dayNumber(static_cast<int>(y), static_cast<int>(i - y * 12) + 1, 1));
    }
    if (unit == Unit::Quarter) {
      const std::int64_t y = i >= 0 ? i / 4 : -((-i + 3) / 4);
      return static_cast<std::int32_t>(
          automation::dayNumber(static_cast<int>(y), static_cast<int>(i - y * 4) * 3 + 1, 1));
    }
    return static_cast<std::int32_t>(automation::dayNumber(static_cast<int>(i * years), 1, 1));
  }
  std::string label(std::int64_t i) const {
    const std::string day = dayText(start(i));
    if (unit == Unit::Week) return day;
    if (unit == Unit::Month) return day.substr(0, 7);
    if (unit == Unit::Quarter) return day.substr(0, 4) + " Q" + std::to_string(i - (i / 4) * 4 + 1);
    return day.substr(0, 4);
  }
  const char* name() const {
    switch (unit) {
      case Unit::Week:
        return "week";
      case Unit::Month:
        return "month";
      case Unit::Quarter:
        return "quarter";
      default:
        return "year";
    }
  }
};

// The shortest calendar period whose bars over the days fit `bars`.
Period periodFor(std::int32_t first, std::int32_t last, std::size_t bars) {
  Period p;
  for (const Unit unit : {Unit::Week, Unit::Month, Unit::Quarter}) {
    p.unit = unit;
    if (p.index(last) - p.index(first) + 1 <= static_cast<std::int64_t>(bars)) return p;
  }
  p.unit = Unit::Years;
  for (std::int64_t years = 1;; years *= 10) {
    for (const std::int64_t m : {1, 2, 5}) {
      p.years = years * m;
      if (p.index(last) - p.index(first) + 1 <= static_cast<std::int64_t>(bars)) return p;
    }
  }
}

// The rows that fall on one bar: one pixel of the plot, or one period.
struct Bucket {
  std::size_t rows = 0;
  double x = 0;  // of its only row; a pixel with more is drawn at its middle
  bool up = false, down = false;
  double atpHigh = 0, atpLow = 0;  // the tallest bar above zero and below it
  double atpNet = 0;               // the sum of its ATP
  double first = 0, last = 0, low = 0, high = 0;
  bool lowFirst = true;  // the lowest cumulative ATP comes before the highest
  // The dates of its first and last row; a text date's text is its own (the
  // rows are read from a buffer that the next rows overwrite).
  Cell firstCell, lastCell;
  std::string firstText, lastText;
  void setFirst(const Cell& date) {
    firstCell = date;
    if (date.kind == Cell::Kind::Text) firstText.assign(date.text);
  }
  void setLast(const Cell& date) {
    lastCell = date;
    if (date.kind == Cell::Kind::Text) lastText.assign(date.text);
  }
  Cell firstDate() const { return withText(firstCell, firstText); }
  Cell lastDate() const { return withText(lastCell, lastText); }

 private:
  static Cell withText(Cell date, const std::string& text) {
    if (date.kind == Cell::Kind::Text) date.text = text;
    return date;
  }
};

// One drawing: its geometry, its scale and its bars, filled row by row.
class Plot {
 public:
  Plot(const ChartFigures& f, const Geometry& g) : f_(f), g_(g) {
    const std::int32_t first = wholeDay(f.firstDay), last = wholeDay(f.lastDay);
    if (f.allDated && f.points > g.bars && first != kNoDay && last != kNoDay) {
      period_ = periodFor(first, last, g.bars);
      firstIndex_ = period_.index(first);
      buckets_.resize(static_cast<std::size_t>(period_.index(last) - firstIndex_ + 1));
      x0_ = period_.start(firstIndex_);
      x1_ = period_.start(firstIndex_ + static_cast<std::int64_t>(buckets_.size()));
      return;
    }
    // Rows without a readable date are spaced evenly, in their order; half a
    // slot of room on each side so that the first and last bars fit.
    const double xmin = f.allDated ? f.firstDay : 0;
    const double xmax = f.allDated ? f.lastDay : static_cast<double>(f.points - 1);
    const double slots = static_cast<double>(f.points);
    const double pad = xmax > xmin ? (xmax - xmin) / (2 * std::max(1.0, slots - 1)) : 0.5;
    x0_ = xmin - pad;
    x1_ = xmax + pad;
    slot_.assign(static_cast<std::size_t>(g.plotW()), 0);
  }

  bool summarised() const { return period_.unit != Unit::Row; }

  void add(double x, double atp, double total, const Cell& date) {
    Bucket* b = nullptr;
    std::size_t place = 0;
    if (summarised()) {
      const std::int32_t day = static_cast<std::int32_t>(std::trunc(x));
      // Rows come in order of their dates: most fall on the bar of the row above.
      if (!(day >= cachedStart_ && day < cachedEnd_)) {
        const std::int64_t i = period_.index(day);
        cachedIndex_ = static_cast<std::size_t>(std::clamp<std::int64_t>(
            i - firstIndex_, 0, static_cast<std::int64_t>(buckets_.size()) - 1));
        cachedStart_ = period_.start(i);
        cachedEnd_ = period_.start(i + 1);
      }
      place = cachedIndex_;
      b = &buckets_[place];
    } else {
      place = static_cast<std::size_t>(std::clamp(across(x) * g_.plotW(), 0.0, g_.plotW() - 1));
      if (slot_[place] == 0) {
        buckets_.emplace_back();
        slot_[place] = static_cast<std::uint32_t>(buckets_.size());
      }
      b = &buckets_[slot_[place] - 1];
    }
    if (b->rows == 0) used_.push_back(place);
    Bucket& p = *b;
    if (p.rows++ == 0) {
      p.x = x;
      p.first = p.low = p.high = total;
      p.setFirst(date);
    } else {
      if (total < p.low) {
        p.low = total;
        p.lowFirst = false;
      }
      if (total > p.high) {
        p.high = total;
        p.lowFirst = true;
      }
    }
    p.last = total;
    p.setLast(date);
    p.atpNet += atp;
    if (atp >= 0) {
      p.atpHigh = p.up ? std::max(p.atpHigh, atp) : atp;
      p.up = true;
    } else {
      p.atpLow = p.down ? std::min(p.atpLow, atp) : atp;
      p.down = true;
    }
  }

  std::string draw(const AtpSummary& summary, std::string_view unit, std::optional<double> today);

 private:
  const Bucket& at(std::size_t place) const {
    return summarised() ? buckets_[place] : buckets_[slot_[place] - 1];
  }
  // Where a day falls across the plot, from 0 to 1. Days so large that the
  // padding is lost in rounding (x0 == x1 when every row has the same date
  // beyond 2^52) have no span to spread over: they stand in the middle.
  double across(double x) const {
    const double at = (x - x0_) / (x1_ - x0_);
    return std::isfinite(at) ? at : 0.5;
  }
  double sx(double x) const { return g_.left + across(x) * g_.plotW(); }
  // Where a bar stands: its row, the middle of its pixel or of its period.
  double xOf(std::size_t place) const {
    if (summarised()) {
      const std::int64_t i = firstIndex_ + static_cast<std::int64_t>(place);
      return (sx(period_.start(i)) + sx(period_.start(i + 1))) / 2;
    }
    return at(place).rows == 1 ? sx(at(place).x) : g_.left + static_cast<double>(place) + 0.5;
  }

  const ChartFigures& f_;
  const Geometry& g_;
  Period period_;
  std::int64_t firstIndex_ = 0;
  double x0_ = 0, x1_ = 1;
  std::vector<Bucket> buckets_;
  // Drawn per pixel: slot_[i] is the place of pixel i in buckets_, plus one.
  std::vector<std::uint32_t> slot_;
  std::vector<std::size_t> used_;  // the places with rows, as first met
  std::size_t cachedIndex_ = 0;
  std::int32_t cachedStart_ = 1, cachedEnd_ = 0;
};

std::string Plot::draw(const AtpSummary& summary, std::string_view unit,
                       std::optional<double> today) {
  const Geometry& g = g_;
  std::string svg;
  // As wide as the page lets it be; the view box keeps its proportions.
  svg += std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart ") + g.name +
         "\" width=\"100%\" viewBox=\"0 0 " + fixed(g.width) + " " + fixed(g.height) +
         "\" preserveAspectRatio=\"xMinYMin meet\" role=\"img\" "
         "aria-label=\"ATP and cumulative ATP by date\">\n";
  svg += "<title>ATP and cumulative ATP by date</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + fixed(g.width) + "\" height=\"" + fixed(g.height) +
         "\" fill=\"#ffffff\"/>\n";
  if (f_.points == 0) {
    svg += "<text x=\"" + fixed(g.width / 2) + "\" y=\"" + fixed(g.height / 2) +
           "\" text-anchor=\"middle\" class=\"empty\">No ATP rows to chart</text>\n</svg>\n";
    return svg;
  }
  std::sort(used_.begin(), used_.end());
  const bool summed = summarised();

  // The values' span: bars (a period's net ATP, or a row's), the balance and zero.
  double ymin = 0, ymax = 0;
  for (std::size_t i : used_) {
    const Bucket& p = at(i);
    const double barLow = summed ? std::min(0.0, p.atpNet) : (p.down ? p.atpLow : 0.0);
    const double barHigh = summed ? std::max(0.0, p.atpNet) : (p.up ? p.atpHigh : 0.0);
    ymin = std::min({ymin, barLow, p.low});
    ymax = std::max({ymax, barHigh, p.high});
  }
  if (ymax == ymin) ymax = ymin + 1;
  const std::vector<double> yt = ticks(ymin, ymax);
  ymin = std::min(ymin, yt.front());
  ymax = std::max(ymax, yt.back());
  const double plotW = g.plotW(), plotH = g.plotH();
  const auto sy = [&](double y) { return g.top + (ymax - y) / (ymax - ymin) * plotH; };

  // The short days: a light band over the plot and a strong one under it,
  // from the summary's periods, merged where they meet on the drawing.
  if (f_.allDated && !summary.periods.empty()) {
    std::string bands;
    double from = 0, to = -1;
    const auto flush = [&] {
      if (to < from) return;
      bands += "M" + fixed(from) + " " + fixed(g.top) + "h" + fixed(to - from) + "v" +
               fixed(plotH + 8) + "h-" + fixed(to - from) + "Z";
    };
    summary.periods.forEach([&](const ShortPeriod& p) {
      if (p.first == kNoDay) return;
      double a = sx(p.first);
      double b = p.open || p.last == kNoDay ? g.left + plotW : sx(p.last + 1.0);
      a = std::clamp(a, g.left, g.left + plotW);
      b = std::clamp(std::max(b, a + 2), g.left, g.left + plotW);
      if (a <= to + 1) {
        to = std::max(to, b);
      } else {
        flush();
        from = a;
        to = b;
      }
    });
    flush();
    svg += "<path class=\"short\" fill=\"#c62828\" fill-opacity=\"0.12\" d=\"" + bands +
           "\"><title>Short: the balance below zero</title></path>\n";
    // The strong band under the plot: the same shapes, clipped to a strip.
    svg += "<clipPath id=\"strip-" + std::string(g.name) + "\"><rect x=\"" + fixed(g.left) +
           "\" y=\"" + fixed(g.top + plotH + 2) + "\" width=\"" + fixed(plotW) +
           "\" height=\"6\"/></clipPath>\n";
    svg += "<path class=\"short strip\" fill=\"#c62828\" clip-path=\"url(#strip-" +
           std::string(g.name) + ")\" d=\"" + bands + "\"/>\n";
  }

  // Grid and y axis.
  for (double t : yt) {
    if (t != 0) {
      svg += "<line x1=\"" + fixed(g.left) + "\" y1=\"" + fixed(sy(t)) + "\" x2=\"" +
             fixed(g.left + plotW) + "\" y2=\"" + fixed(sy(t)) +
             "\" stroke=\"#e3e3e3\" stroke-width=\"1\"/>\n";
    }
    svg += "<text x=\"" + fixed(g.left - 6) + "\" y=\"" + fixed(sy(t) + g.font / 3) +
           "\" text-anchor=\"end\" class=\"tick\">" + escapeHtml(tickText(t)) + "</text>\n";
  }
  svg += "<line x1=\"" + fixed(g.left) + "\" y1=\"" + fixed(g.top) + "\" x2=\"" + fixed(g.left) +
         "\" y2=\"" + fixed(g.top + plotH) + "\" stroke=\"#555555\" stroke-width=\"1\"/>\n";
  // The unit of the y axis.
  svg += "<text class=\"unit\" text-anchor=\"middle\" transform=\"translate(" + fixed(g.font + 2) +
         " " + fixed(g.top + plotH / 2) + ") rotate(-90)\">Quantity" +
         (unit.empty() ? std::string() : " (" + escapeHtml(unit) + ")") + "</text>\n";

  // ATP as bars from zero: one path above it and one below.
  const double slotW = summed ? plotW / static_cast<double>(buckets_.size())
                              : plotW / static_cast<double>(used_.size());
  const double barW =
      summed ? std::max(1.0, slotW * 0.7) : std::max(1.0, std::min(40.0, slotW * 0.5));
  for (const bool up : {true, false}) {
    std::string d;
    for (std::size_t i : used_) {
      const Bucket& p = at(i);
      double top = 0, bottom = 0;
      if (summed) {
        if (up != (p.atpNet >= 0)) continue;
        top = up ? p.atpNet : 0;
        bottom = up ? 0 : p.atpNet;
      } else {
        if (up ? !p.up : !p.down) continue;
        top = up ? p.atpHigh : 0;
        bottom = up ? 0 : p.atpLow;
      }
      const double h = std::max(sy(bottom) - sy(top), 1.0);
      d += "M" + fixed(xOf(i) - barW / 2) + " " + fixed(sy(top)) + "h" + fixed(barW) + "v" +
           fixed(h) + "h-" + fixed(barW) + "Z";
    }
    if (d.empty()) continue;
    svg += std::string("<path class=\"atp ") + (up ? "up" : "down") + "\" fill=\"#2f6fdb\" d=\"" +
           d + "\"><title>ATP " + (up ? "at or above zero" : "below zero") + "</title></path>\n";
  }

  // Zero, over the bars: below it the item is short.
  svg += "<line class=\"zero\" x1=\"" + fixed(g.left) + "\" y1=\"" + fixed(sy(0)) + "\" x2=\"" +
         fixed(g.left + plotW) + "\" y2=\"" + fixed(sy(0)) +
         "\" stroke=\"#1d1d1d\" stroke-width=\"1.5\"/>\n";

  svg += "<path class=\"total\" fill=\"none\" stroke=\"#e8590c\" stroke-width=\"3\" d=\"";
  if (summed) {
    // The balance at each period's end, held over the period; and, thinner,
    // its lowest in the period where that is lower.
    std::string low;
    bool started = false;
    for (std::size_t i : used_) {
      const Bucket& p = at(i);
      const std::int64_t k = firstIndex_ + static_cast<std::int64_t>(i);
      const std::string a = fixed(sx(period_.start(k))), b = fixed(sx(period_.start(k + 1)));
      svg += (started ? "H" + a + "V" : "M" + a + " ") + fixed(sy(p.last)) + "H" + b;
      started = true;
      if (p.low < p.last) low += "M" + a + " " + fixed(sy(p.low)) + "H" + b;
    }
    svg += "\"/>\n";
    if (!low.empty()) {
      svg += "<path class=\"lowest\" fill=\"none\" stroke=\"#e8590c\" stroke-width=\"1.5\" d=\"" +
             low + "\"/>\n";
    }
  } else {
    // A step line: the balance holds from one listed date to the next and
    // changes on the dates only; after the last it holds to the plot's end.
    // A pixel with several rows draws its first, lowest, highest and last
    // value in their order.
    bool started = false;
    for (std::size_t i : used_) {
      const Bucket& p = at(i);
      const std::string x = fixed(xOf(i));
      svg += started ? "H" + x + "V" + fixed(sy(p.first)) : "M" + x + " " + fixed(sy(p.first));
      started = true;
      const double middle[2] = {p.lowFirst ? p.low : p.high, p.lowFirst ? p.high : p.low};
      double drawn = p.first;
      for (double y : {middle[0], middle[1], p.last}) {
        if (y == drawn) continue;
        svg += "V" + fixed(sy(y));
        drawn = y;
      }
    }
    svg += "H" + fixed(g.left + plotW) + "\"/>\n";
  }

  // Today, when it falls within the plotted dates.
  if (today && f_.allDated && *today >= x0_ && *today <= x1_) {
    const std::string x = fixed(sx(*today));
    svg += "<line class=\"today\" x1=\"" + x + "\" y1=\"" + fixed(g.top) + "\" x2=\"" + x +
           "\" y2=\"" + fixed(g.top + plotH) +
           "\" stroke=\"#7b1fa2\" stroke-width=\"1.5\" stroke-dasharray=\"5 4\"/>\n";
    // Its label right of the line, or left of it where it would run off.
    const bool left = sx(*today) + 4 + 5 * g.charWidth() > g.width;
    svg += "<text class=\"today\" x=\"" + fixed(sx(*today) + (left ? -4 : 4)) + "\" y=\"" +
           fixed(g.top + g.font) + "\"" + (left ? " text-anchor=\"end\"" : "") +
           " fill=\"#7b1fa2\">today</text>\n";
  }

  CellBuffer buffer;
  const auto label = [&buffer](const Cell& date) {
    return escapeHtml(std::string(cellText(date, buffer)));
  };
  // A marker with its figures on each bar, where there is room for them.
  if (used_.size() <= std::min<std::size_t>(100, static_cast<std::size_t>(plotW / 8))) {
    for (std::size_t i : used_) {
      const Bucket& p = at(i);
      std::string title = label(p.firstDate());
      std::string figures = number(p.last);
      if (p.rows > 1) {
        title += " to " + label(p.lastDate());
        figures = number(p.low) + " to " + number(p.high) + ", last " + number(p.last);
      }
      svg += "<circle cx=\"" + fixed(xOf(i)) + "\" cy=\"" + fixed(sy(p.last)) +
             "\" r=\"4\" fill=\"#e8590c\"><title>" + title + ": cumulative ATP " +
             escapeHtml(figures) + "</title></circle>\n";
    }
  }

  // Date labels: from the left, each one that keeps its distance from the
  // last one drawn (their width worked out from the font's size), so that no
  // two overlap and none runs off the chart.
  double lastRight = -1e9;
  for (std::size_t i : used_) {
    // The width is that of the text as shown, not of its escaped markup.
    const std::string shown = summed ? period_.label(firstIndex_ + static_cast<std::int64_t>(i))
                                     : std::string(cellText(at(i).firstDate(), buffer));
    const double half = g.charWidth() * static_cast<double>(terminalWidth(shown)) / 2;
    const double x = xOf(i);
    if (x - half < lastRight + kLabelGap || x - half < 0 || x + half > g.width) continue;
    svg += "<text x=\"" + fixed(x) + "\" y=\"" + fixed(g.top + plotH + 8 + g.font * 1.2) +
           "\" text-anchor=\"middle\" class=\"tick date\">" + escapeHtml(shown) + "</text>\n";
    lastRight = x + half;
  }

  // Legend, in rows that fit the drawing.
  struct Key {
    const char* text;
    const char* shape;  // "bar", "line", "thin", "band"
  };
  std::vector<Key> keys{{summed ? "net ATP" : "ATP", "bar"},
                        {summed ? "Balance at end" : "Cumulative ATP", "line"}};
  if (summed) keys.push_back({"lowest", "thin"});
  if (f_.allDated && !summary.periods.empty()) keys.push_back({"Short", "band"});
  double x = g.left, y = g.font + 4;
  for (const Key& k : keys) {
    const double w = 24 + 6 + g.charWidth() * static_cast<double>(std::string_view(k.text).size());
    if (x + w > g.width && x > g.left) {
      x = g.left;
      y += g.font + 8;
    }
    const std::string shape = k.shape;
    if (shape == "bar" || shape == "band") {
      svg += "<rect x=\"" + fixed(x + 5) + "\" y=\"" + fixed(y - g.font + 1) +
             "\" width=\"14\" height=\"" + fixed(g.font) + "\" fill=\"" +
             (shape == "bar" ? "#2f6fdb" : "#c62828") +
             (shape == "band" ? "\" fill-opacity=\"0.5" : "") + "\"/>\n";
    } else {
      svg += "<line x1=\"" + fixed(x) + "\" y1=\"" + fixed(y - g.font / 2 + 1) + "\" x2=\"" +
             fixed(x + 24) + "\" y2=\"" + fixed(y - g.font / 2 + 1) +
             "\" stroke=\"#e8590c\" stroke-width=\"" + (shape == "line" ? "3" : "1.5") + "\"/>\n";
    }
    svg += "<text x=\"" + fixed(x + 30) + "\" y=\"" + fixed(y) + "\" class=\"legend\">" +
           std::string(k.text) + "</text>\n";
    x += w + 14;
  }
  svg += "</svg>\n";
  if (summed) {
    const std::string per = period_.unit == Unit::Years && period_.years > 1
                                ? std::to_string(period_.years) + " years"
                                : std::string(period_.name());
    svg += std::string("<p class=\"chartnote ") + g.name + "\">" + std::to_string(f_.points) +
           " rows, drawn by " + per + ": each bar is the " + per +
           "'s net ATP, the line the balance at its end and the thin line its lowest in it." +
           (summary.periods.empty() ? "" : " Shaded: the short days.") + "</p>\n";
  }
  return svg;
}

}  // namespace

// The drawings, each a Plot, and the place of the next charted row (the x of
// an undated one).
struct ChartDrawings::Plots {
  Plots(const ReportRows& r, bool wide) : rows(r), wideOnly(wide) {
    plots.reserve(2);
    plots.emplace_back(r.chart(), kWide);
    if (!wideOnly) plots.emplace_back(r.chart(), kNarrow);
  }
  const ReportRows& rows;
  bool wideOnly;
  std::vector<Plot> plots;
  std::size_t index = 0;
  std::size_t seen = 0;
};

ChartDrawings::ChartDrawings(const ReportRows& rows, bool wideOnly)
    : plots_(std::make_unique<Plots>(rows, wideOnly)) {}
ChartDrawings::~ChartDrawings() = default;

void ChartDrawings::add(const ReportRows::Reader& reader) {
  Plots& p = *plots_;
  ++p.seen;
  const ChartFigures& f = p.rows.chart();
  if (f.points == 0) return;
  const auto at = [&reader](int column) -> const Cell* {
    return column >= 0 ? &reader[static_cast<std::size_t>(column)] : nullptr;
  };
  const Cell* atpCell = at(p.rows.atpColumn());
  const Cell* totalCell = at(p.rows.totalColumn());
  const Cell* dateCell = at(p.rows.dateColumn());
  const std::optional<double> atp = atpCell ? numberOf(*atpCell) : std::nullopt;
  const std::optional<double> total = totalCell ? numberOf(*totalCell) : std::nullopt;
  if (!atp && !total) return;
  const double x = f.allDated ? dayOf(*dateCell).value_or(0) : static_cast<double>(p.index);
  ++p.index;
  const Cell date = dateCell ? *dateCell : Cell{};
  for (Plot& plot : p.plots) plot.add(x, atp.value_or(0), total.value_or(0), date);
}

std::string ChartDrawings::draw(std::string_view unit, std::optional<double> today) {
  if (plots_->seen != plots_->rows.size()) {
    // Not fed every row (or fed some twice): the drawings read the rows
    // themselves.
    plots_ = std::make_unique<Plots>(plots_->rows, plots_->wideOnly);
    auto reader = plots_->rows.read();
    while (reader.next()) add(reader);
  }
  std::string out;
  const AtpSummary& summary = plots_->rows.study().summary.summary();
  for (Plot& plot : plots_->plots) out += plot.draw(summary, unit, today);
  return out;
}

std::string renderChart(const ReportRows& rows, std::string_view unit,
                        std::optional<double> today) {
  return ChartDrawings(rows, true).draw(unit, today);
}

std::string renderCharts(const ReportRows& rows, std::string_view unit,
                         std::optional<double> today) {
  return ChartDrawings(rows).draw(unit, today);
}

}  // namespace ostrel::host
