// The viewer's chart: ATP as bars from zero and cumulative ATP as a step
// line over the dates, drawn from at most one point per horizontal pixel of the
// plot. The rows that fall on one pixel keep their lowest and highest value,
// so that a dip of a single day is drawn at its full depth however many rows
// the report has.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/display.h"
#include "host/viewer.h"
#include "host/viewer_html.h"

namespace ostrel::host {

namespace {

// The plot's frame in pixels.
constexpr double kWidth = 860, kHeight = 340, kLeft = 70, kRight = 20, kTop = 40, kBottom = 60;
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;
constexpr std::size_t kPixels = static_cast<std::size_t>(kPlotW);
// The width of a date label's character (12 px sans-serif digits are at most
// 7 px wide) and the room between two labels.
constexpr double kLabelCharWidth = 7, kLabelGap = 10;
// Up to this many pixels with rows, each has a marker with its figures.
constexpr std::size_t kMarkedPixels = 100;

std::string fixed(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

std::string number(double v) {
  CellBuffer buffer;
  return std::string(cellText(Cell{Cell::Kind::R8, v, {}}, buffer));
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

// The rows that fall on one pixel of the plot.
struct Pixel {
  std::size_t rows = 0;
  double x = 0;  // of its only row; a pixel with more is drawn at its middle
  bool up = false, down = false;
  double atpHigh = 0, atpLow = 0;  // the tallest bar above zero and below it
  double first = 0, last = 0, low = 0, high = 0;
  bool lowFirst = true;  // the lowest cumulative ATP comes before the highest
  Cell firstDate, lastDate;
};

}  // namespace

std::string renderChart(const ReportRows& rows, std::string_view unit,
                        std::optional<double> today) {
  const ChartFigures& f = rows.chart();
  std::string svg;
  // As wide as the page lets it be; the view box keeps its proportions.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"100%\" viewBox=\"0 0 " +
         fixed(kWidth) + " " + fixed(kHeight) +
         "\" preserveAspectRatio=\"xMinYMin meet\" role=\"img\" "
         "aria-label=\"ATP and cumulative ATP by date\">\n";
  svg += "<title>ATP and cumulative ATP by date</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + fixed(kWidth) + "\" height=\"" + fixed(kHeight) +
         "\" fill=\"#ffffff\"/>\n";
  if (f.points == 0) {
    svg += "<text x=\"" + fixed(kWidth / 2) + "\" y=\"" + fixed(kHeight / 2) +
           "\" text-anchor=\"middle\" class=\"empty\">No ATP rows to chart</text>\n</svg>\n";
    return svg;
  }

  // Rows without a readable date are spaced evenly, in their order.
  const double xmin = f.allDated ? f.firstDay : 0;
  const double xmax = f.allDated ? f.lastDay : static_cast<double>(f.points - 1);
  double ymin = f.low, ymax = f.high;
  if (ymax == ymin) ymax = ymin + 1;
  const std::vector<double> yt = ticks(ymin, ymax);
  ymin = std::min(ymin, yt.front());
  ymax = std::max(ymax, yt.back());
  // Half a slot of room on each side so that the first and last bars fit.
  const double slots = static_cast<double>(f.points);
  const double pad = xmax > xmin ? (xmax - xmin) / (2 * std::max(1.0, slots - 1)) : 0.5;
  const double x0 = xmin - pad, x1 = xmax + pad;
  // Where a day falls across the plot, from 0 to 1. Days so large that the
  // padding is lost in rounding (x0 == x1 when every row has the same date
  // beyond 2^52) have no span to spread over: they stand in the middle.
  const auto across = [&](double x) {
    const double at = (x - x0) / (x1 - x0);
    return std::isfinite(at) ? at : 0.5;
  };
  const auto sx = [&](double x) { return kLeft + across(x) * kPlotW; };
  const auto sy = [&](double y) { return kTop + (ymax - y) / (ymax - ymin) * kPlotH; };

  // The pixels with rows, in the order they were first met; slot[i] is the
  // place of pixel i among them, plus one (0: none yet).
  std::vector<Pixel> pixels;
  std::vector<std::uint32_t> slot(kPixels, 0);
  std::vector<std::size_t> used;
  {
    auto reader = rows.read();
    std::size_t index = 0;
    const auto at = [&reader](int column) -> const Cell* {
      return column >= 0 ? &reader[static_cast<std::size_t>(column)] : nullptr;
    };
    while (reader.next()) {
      const Cell* atpCell = at(rows.atpColumn());
      const Cell* totalCell = at(rows.totalColumn());
      const Cell* dateCell = at(rows.dateColumn());
      const std::optional<double> atp = atpCell ? numberOf(*atpCell) : std::nullopt;
      const std::optional<double> total = totalCell ? numberOf(*totalCell) : std::nullopt;
      if (!atp && !total) continue;
      const double x = f.allDated ? dayOf(*dateCell).value_or(0) : static_cast<double>(index);
      ++index;
      const double t = total.value_or(0), a = atp.value_or(0);
      const auto column = static_cast<std::size_t>(std::clamp(across(x) * kPlotW, 0.0, kPlotW - 1));
      if (slot[column] == 0) {
        pixels.emplace_back();
        used.push_back(column);
        slot[column] = static_cast<std::uint32_t>(pixels.size());
      }
      Pixel& p = pixels[slot[column] - 1];
      const Cell date = dateCell ? *dateCell : Cell{};
      if (p.rows++ == 0) {
        p.x = x;
        p.first = p.low = p.high = t;
        p.firstDate = date;
      } else {
        if (t < p.low) {
          p.low = t;
          p.lowFirst = false;
        }
        if (t > p.high) {
          p.high = t;
          p.lowFirst = true;
        }
      }
      p.last = t;
      p.lastDate = date;
      if (a >= 0) {
        p.atpHigh = p.up ? std::max(p.atpHigh, a) : a;
        p.up = true;
      } else {
        p.atpLow = p.down ? std::min(p.atpLow, a) : a;
        p.down = true;
      }
    }
  }
  std::sort(used.begin(), used.end());
  const auto at = [&](std::size_t i) -> const Pixel& { return pixels[slot[i] - 1]; };
  const auto xOf = [&](std::size_t i) {
    return at(i).rows == 1 ? sx(at(i).x) : kLeft + static_cast<double>(i) + 0.5;
  };

  // Grid and y axis.
  for (double t : yt) {
    if (t != 0) {
      svg += "<line x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(sy(t)) + "\" x2=\"" +
             fixed(kLeft + kPlotW) + "\" y2=\"" + fixed(sy(t)) +
             "\" stroke=\"#e3e3e3\" stroke-width=\"1\"/>\n";
    }
    svg += "<text x=\"" + fixed(kLeft - 8) + "\" y=\"" + fixed(sy(t) + 4) +
           "\" text-anchor=\"end\" class=\"tick\">" + escapeHtml(number(t)) + "</text>\n";
  }
  svg += "<line x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(kTop) + "\" x2=\"" + fixed(kLeft) +
         "\" y2=\"" + fixed(kTop + kPlotH) + "\" stroke=\"#555555\" stroke-width=\"1\"/>\n";
  // The unit of the y axis.
  svg += "<text class=\"unit\" text-anchor=\"middle\" transform=\"translate(14 " +
         fixed(kTop + kPlotH / 2) + ") rotate(-90)\">Quantity" +
         (unit.empty() ? std::string() : " (" + escapeHtml(unit) + ")") + "</text>\n";

  // ATP as bars from zero: one path above it and one below.
  const double slotW = kPlotW / static_cast<double>(used.size());
  const double barW = std::max(1.0, std::min(40.0, slotW * 0.5));
  for (const bool up : {true, false}) {
    std::string d;
    for (std::size_t i : used) {
      const Pixel& p = at(i);
      if (up ? !p.up : !p.down) continue;
      const double y = up ? sy(p.atpHigh) : sy(0);
      const double h = std::max(std::fabs(sy(up ? p.atpHigh : p.atpLow) - sy(0)), 1.0);
      d += "M" + fixed(xOf(i) - barW / 2) + " " + fixed(y) + "h" + fixed(barW) + "v" + fixed(h) +
           "h-" + fixed(barW) + "Z";
    }
    if (d.empty()) continue;
    svg += std::string("<path class=\"atp ") + (up ? "up" : "down") + "\" fill=\"#2f6fdb\" d=\"" +
           d + "\"><title>ATP " + (up ? "at or above zero" : "below zero") + "</title></path>\n";
  }

  // Zero, over the bars: below it the item is short.
  svg += "<line class=\"zero\" x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(sy(0)) + "\" x2=\"" +
         fixed(kLeft + kPlotW) + "\" y2=\"" + fixed(sy(0)) +
         "\" stroke=\"#1d1d1d\" stroke-width=\"1.5\"/>\n";

  // Cumulative ATP as a step line: the balance holds from one listed date to
  // the next and changes on the dates only; after the last it holds to the
  // plot's end. A pixel with several rows draws its first, lowest, highest
  // and last value in their order.
  svg += "<path class=\"total\" fill=\"none\" stroke=\"#e8590c\" stroke-width=\"3\" d=\"";
  bool started = false;
  for (std::size_t i : used) {
    const Pixel& p = at(i);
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
  svg += "H" + fixed(kLeft + kPlotW) + "\"/>\n";

  // Today, when it falls within the plotted dates.
  if (today && f.allDated && *today >= x0 && *today <= x1) {
    const std::string x = fixed(sx(*today));
    svg += "<line class=\"today\" x1=\"" + x + "\" y1=\"" + fixed(kTop) + "\" x2=\"" + x +
           "\" y2=\"" + fixed(kTop + kPlotH) +
           "\" stroke=\"#7b1fa2\" stroke-width=\"1.5\" stroke-dasharray=\"5 4\"/>\n";
    svg += "<text class=\"today\" x=\"" + fixed(sx(*today) + 4) + "\" y=\"" + fixed(kTop + 12) +
           "\" fill=\"#7b1fa2\">today</text>\n";
  }

  CellBuffer buffer;
  const auto label = [&buffer](const Cell& date) {
    return escapeHtml(std::string(cellText(date, buffer)));
  };
  if (used.size() <= kMarkedPixels) {
    for (std::size_t i : used) {
      const Pixel& p = at(i);
      std::string title = label(p.firstDate);
      std::string figures = number(p.last);
      if (p.rows > 1) {
        title += " to " + label(p.lastDate);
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
  for (std::size_t i : used) {
    // The width is that of the text as shown, not of its escaped markup.
    const std::string_view shown = cellText(at(i).firstDate, buffer);
    const double half = kLabelCharWidth * static_cast<double>(terminalWidth(shown)) / 2;
    const std::string text = escapeHtml(std::string(shown));
    const double x = xOf(i);
    if (x - half < lastRight + kLabelGap || x - half < 0 || x + half > kWidth) continue;
    svg += "<text x=\"" + fixed(x) + "\" y=\"" + fixed(kTop + kPlotH + 18) +
           "\" text-anchor=\"middle\" class=\"tick date\">" + text + "</text>\n";
    lastRight = x + half;
  }

  // Legend.
  svg +=
      "<rect x=\"" + fixed(kLeft) + "\" y=\"12\" width=\"14\" height=\"14\" fill=\"#2f6fdb\"/>\n";
  svg += "<text x=\"" + fixed(kLeft + 20) + "\" y=\"24\" class=\"legend\">ATP</text>\n";
  svg += "<line x1=\"" + fixed(kLeft + 80) + "\" y1=\"19\" x2=\"" + fixed(kLeft + 104) +
         "\" y2=\"19\" stroke=\"#e8590c\" stroke-width=\"3\"/>\n";
  svg += "<text x=\"" + fixed(kLeft + 110) + "\" y=\"24\" class=\"legend\">Cumulative ATP</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace ostrel::host
