// The report viewer's presentation: terminal table, HTML page and SVG chart.
#include "host/viewer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "automation/error.h"
#include "automation/text.h"
#include "host/sqlite.h"

namespace ostrel::host {

using automation::Value;
using automation::VarType;

namespace {

// `field` is matched against the names the report carries and `heading` is what the reader sees.
// `numeric` only decides right alignment; the chart tests each value by itself.
struct KnownColumn {
  std::u16string_view field;
  std::u16string_view heading;
  bool numeric;
};

// The twelve columns of the ATP query, in its order.
constexpr std::array<KnownColumn, 12> kColumns{{
    {u"FNumber", u"Item number", false},
    {u"FModel", u"Model", false},
    {u"FShortNumber", u"Short number", false},
    {u"FName", u"Item name", false},
    {u"FUnitName", u"Unit", false},
    {u"FDate", u"Date", false},
    {u"FATPQty", u"ATP", true},
    {u"FTotalATPQty", u"Cumulative ATP", true},
    {u"FInitiATPQty", u"Initial ATP", true},
    {u"FTotalInitiATPQty", u"Cumulative initial ATP", true},
    {u"FBomInterID", u"BOM ID", true},
    {u"FBomNumber", u"BOM number", false},
}};

// Column names compare without regard to ASCII case: the query selects
// "t1.Fdate" and a database may report it in either spelling.
using automation::sameName;

// The pointer leads into the constant table, so it stays valid. A null result is normal for a
// column outside the table, and callers then fall back to the raw field name and left alignment.
const KnownColumn* known(std::u16string_view field) {
  for (const auto& c : kColumns) {
    if (sameName(c.field, field)) return &c;
  }
  return nullptr;
}

// The first match wins when a name occurs twice. A missing column gives -1, which renderChart()
// treats as a cell without a value.
int fieldIndex(const Report& report, std::u16string_view field) {
  for (std::size_t i = 0; i < report.fields.size(); ++i) {
    if (sameName(report.fields[i], field)) return static_cast<int>(i);
  }
  return -1;
}

// Widens byte by byte, so it is right for ASCII only. It is meant for the number and date texts
// made here, not for UTF-8.
std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// to_chars without a precision writes the fewest digits that read back as the same double,
// whatever the locale: 0.1 stays "0.1". The buffer holds more than the longest such text needs.
std::string shortest(double v) {
  if (v == 0) return "0";  // also -0
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The whole part of the number selects the day and the fraction the time of day. The time is left
// out at midnight, and the seconds are left out when they are zero.
std::string dateText(double date) {
  // Non-finite or very large values cannot be turned into a calendar day, so they are shown as
  // plain numbers. This must come before the cast to an integer.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return shortest(date);
  const double dayPart = std::floor(date);
  // A fraction of 0.75 gives 64800 seconds, which is printed as 18:00.
  long seconds = std::lround((date - dayPart) * 86400.0);
  std::int64_t day = static_cast<std::int64_t>(dayPart);
  // Rounding can fill the day: a fraction of 0.999999 is 86399.91 seconds and rounds to 86400. The
  // carry shows this as midnight of the next day instead of 24:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  sqlite::CivilDate c;
  sqlite::civilFromDay(day, c);
  char buf[48];
  if (seconds == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  } else if (seconds % 60 == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld", c.year, c.month, c.day,
                  seconds / 3600, seconds / 60 % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld:%02ld", c.year, c.month, c.day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return buf;
}

// The number in a cell, for the chart.
std::optional<double> numberOf(const Value& v) {
  switch (v.type()) {
    case VarType::I2:
      return v.asI2();
    case VarType::I4:
      return v.asI4();
    case VarType::R8:
      // An infinity or NaN would spoil the chart's minimum, maximum and coordinates, so it counts
      // as no number.
      return std::isfinite(v.asR8()) ? std::optional<double>(v.asR8()) : std::nullopt;
    case VarType::Text: {
      const std::string s = automation::toUtf8(automation::trimSpaces(v.asText()));
      double d = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      // The whole trimmed text must be a number: "12.5" is accepted, "12 pcs" is not. from_chars
      // also reads "inf" and "nan", hence the finite test.
      if (ec == std::errc() && end == s.data() + s.size() && std::isfinite(d)) return d;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::string utf8(std::u16string_view s) { return automation::toUtf8(s); }

// Text made safe for HTML element content and attribute values.
std::string escape(std::string_view s) {
  // One pass over the bytes, so the "&" of an entity just written is not escaped again. Bytes of
  // multi-byte UTF-8 characters are all 0x80 or above and pass through unchanged.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}
std::string escape(std::u16string_view s) { return escape(utf8(s)); }

// For SVG coordinates, where a tenth of a unit is fine enough. Values shown to the reader go
// through shortest() instead.
std::string fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Axis ticks: round steps of 1, 2 or 5 times a power of ten, the first at or
// below lo and the last at or above hi.
std::vector<double> ticks(double lo, double hi) {
  // Needs hi > lo, since a span of zero has no logarithm; renderChart() widens an empty range
  // first. For 0 to 37 the raw step is 7.4 and the power is 1; 1, 2 and 5 are too small, so the
  // step is 10 and the ticks are 0, 10, 20, 30 and 40.
  const double span = hi - lo;
  const double raw = span / 5;
  // The largest power of ten not above the raw step, so the multiplier 10 reaches it at the
  // latest.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= raw) break;
  }
  // From the last tick at or below lo to the first at or above hi.
  const long first = std::lround(std::floor(lo / step + 1e-9));
  // The small allowance absorbs division error: a quotient of 3.0000000000000004 would otherwise
  // round up to 4 and add an empty band to the chart.
  const long last = std::lround(std::ceil(hi / step - 1e-9));
  std::vector<double> out;
  // Multiplying the index, rather than adding the step again and again, keeps errors from building
  // up and makes the zero tick exactly 0, which renderChart() compares against to draw the darker
  // line.
  for (long i = first; i <= last; ++i) out.push_back(static_cast<double>(i) * step);
  return out;
}

}  // namespace

// Gives plain text for both outputs: renderTable() still has to replace line breaks and
// renderHtml() to escape markup. Empty and Null both become a blank cell.
std::u16string cellText(const Value& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return {};
    case VarType::I2:
      return ascii(std::to_string(v.asI2()));
    case VarType::I4:
      return ascii(std::to_string(v.asI4()));
    case VarType::R8:
      return ascii(shortest(v.asR8()));
    case VarType::Date:
      return ascii(dateText(v.asDate()));
    case VarType::Text:
      return v.asText();
    default:
      // A value that cannot be converted becomes "?", so that one cell does not abort the whole
      // report.
      try {
        return automation::toText(v);
      } catch (const automation::Error&) {
        return u"?";
      }
  }
}

std::u16string heading(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c ? std::u16string(c->heading) : std::u16string(field);
}

bool isNumericColumn(std::u16string_view field) {
  const KnownColumn* c = known(field);
  return c && c->numeric;
}

// Counts terminal cells, not code units, so that columns line up when scripts are mixed: "A查" has
// two characters and takes three cells.
std::size_t displayWidth(std::u16string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a surrogate pair into one code point before the range tests. D840 DC00 gives 0x10000 +
    // 0x10000 + 0 = 0x20000, an ideograph that is counted once, as wide.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x20 || (c >= 0x300 && c <= 0x36F) || c == 0x200B) continue;  // no column
    // Hangul, kana, CJK ideographs and fullwidth forms, which terminals draw two cells wide.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

std::u16string maskConnection(std::u16string_view connection) {
  // Entries are key=value separated by ";"; the values of Password and Pwd
  // are not shown.
  std::u16string out;
  std::size_t pos = 0;
  // The bound includes the end so that a trailing ";" yields one last empty entry; the break below
  // ends the loop. "Server=a;Pwd=x;" becomes "Server=a;Pwd=********;".
  while (pos <= connection.size()) {
    std::size_t end = connection.find(u';', pos);
    if (end == std::u16string_view::npos) end = connection.size();
    std::u16string_view entry = connection.substr(pos, end - pos);
    const std::size_t eq = entry.find(u'=');
    if (eq != std::u16string_view::npos) {
      // Only the comparison uses the trimmed key; the output keeps the entry's own spelling and
      // blanks.
      const std::u16string_view key = automation::trimSpaces(entry.substr(0, eq));
      if (sameName(key, u"Password") || sameName(key, u"Pwd")) {
        out.append(entry.substr(0, eq + 1));
        // The mask has a fixed length, so it does not show how long the value is, or whether it is
        // empty.
        out.append(u"********");
        // Emptied so that the common append below adds nothing after the mask.
        entry = {};
      }
    }
    out.append(entry);
    if (end == connection.size()) break;
    out.push_back(u';');
    pos = end + 1;
  }
  return out;
}

std::string renderTable(const TextTable& table) {
  const std::size_t n = table.headings.size();
  std::vector<std::size_t> width(n);
  for (std::size_t c = 0; c < n; ++c) width[c] = displayWidth(table.headings[c]);
  std::vector<std::vector<std::u16string>> cells;
  cells.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    // Starts with n empty cells, so a short row is filled up with blanks; cells beyond the last
    // heading are dropped by the loop bound.
    auto& line = cells.emplace_back(n);
    for (std::size_t c = 0; c < n && c < row.size(); ++c) {
      std::u16string text = row[c];
      // A line break would tear the frame apart. It is replaced before measuring because
      // displayWidth() counts it as no cell, while the blank printed in its place takes one.
      std::replace_if(
          text.begin(), text.end(), [](char16_t ch) { return ch == u'\r' || ch == u'\n'; }, u' ');
      width[c] = std::max(width[c], displayWidth(text));
      line[c] = std::move(text);
    }
  }
  // Two more dashes than the column width cover the blank that `line` puts on each side of a cell.
  auto rule = [&](std::string& out) {
    out += '+';
    for (std::size_t c = 0; c < n; ++c) {
      out.append(width[c] + 2, '-');
      out += '+';
    }
    out += '\n';
  };
  auto line = [&](std::string& out, const std::vector<std::u16string>& texts, bool isHead) {
    out += '|';
    for (std::size_t c = 0; c < n; ++c) {
      // Cannot wrap below zero, because the width is the maximum over the heading and all cells of
      // the column. Padding is added by hand since a formatted width would count bytes.
      const std::size_t gap = width[c] - displayWidth(texts[c]);
      // Headings stay left-aligned even over numbers, and a column without an entry in `right` is
      // left-aligned too.
      const bool right = c < table.right.size() && table.right[c] && !isHead;
      out += ' ';
      if (right) out.append(gap, ' ');
      out += utf8(texts[c]);
      if (!right) out.append(gap, ' ');
      out += " |";
    }
    out += '\n';
  };
  std::string out;
  if (n == 0) return out;
  rule(out);
  line(out, table.headings, true);
  rule(out);
  for (const auto& row : cells) line(out, row, false);
  rule(out);
  return out;
}

// Turns the report into a TextTable of plain texts and lets renderTable() do the layout. Rows are
// copied at their own length, as renderTable() evens them out.
std::string renderTerminal(const Report& report) {
  TextTable table;
  for (const auto& f : report.fields) {
    table.headings.push_back(heading(f));
    table.right.push_back(isNumericColumn(f));
  }
  for (const auto& row : report.rows) {
    auto& line = table.rows.emplace_back();
    for (const auto& v : row) line.push_back(cellText(v));
  }
  std::string out;
  out += utf8(report.caption) + "\n";
  out += "User: " + utf8(report.userName) + " (ID " + utf8(report.userId) + ")\n";
  out += "Connection: " + utf8(maskConnection(report.connection)) + "\n";
  // Without columns renderTable() would return nothing, so a note takes the place of both the
  // table and the row count.
  if (report.fields.empty()) {
    out += "(the report has no columns)\n";
    return out;
  }
  out += renderTable(table);
  const std::size_t rows = report.rows.size();
  out += std::to_string(rows) + (rows == 1 ? " row\n" : " rows\n");
  return out;
}

// Gives a day number with the time as its fraction, from a date value or from text that starts
// with yyyy-mm-dd. Other values give nothing, which makes renderChart() space its points evenly.
std::optional<double> dayOf(const Value& v) {
  if (v.type() == VarType::Date) {
    return std::isfinite(v.asDate()) ? std::optional<double>(v.asDate()) : std::nullopt;
  }
  if (v.type() != VarType::Text) return std::nullopt;
  const std::string s = utf8(v.asText());
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  int used = 0;
  // %n stores how many characters were read. Requiring 10 insists on full-length fields:
  // "2024-1-5" ends after 8 and is refused.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &used) != 3 || used != 10) {
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  double day = static_cast<double>(sqlite::dayFromCivil(y, m, d));
  if (s.size() > 10 && (s[10] == ' ' || s[10] == 'T')) {
    // Two fields are enough, so the seconds may be missing and then stay 0: "06:00" adds 0.25. An
    // unreadable time is ignored and the date alone counts.
    if (std::sscanf(s.c_str() + 11, "%2d:%2d:%2d", &hh, &mm, &ss) >= 2) {
      day += (hh * 3600 + mm * 60 + ss) / 86400.0;
    }
  }
  return day;
}

// Works in three steps: collect the points, fix the scales from their extremes, then write the
// SVG. Later elements cover earlier ones, so the grid comes first and the bars, line and markers
// follow.
std::string renderChart(const Report& report) {
  constexpr double W = 860, H = 340, left = 70, right = 20, top = 40, bottom = 60;
  const double plotW = W - left - right, plotH = H - top - bottom;
  const int dateCol = fieldIndex(report, u"FDate");
  const int atpCol = fieldIndex(report, u"FATPQty");
  const int totalCol = fieldIndex(report, u"FTotalATPQty");

  struct Point {
    double x;  // day number, or the row's index when a date cannot be read
    std::u16string label;
    double atp, total;
  };
  std::vector<Point> points;
  bool allDated = true;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    const auto& row = report.rows[r];
    // Null stands for a column the report lacks as well as for a row too short to reach it.
    auto at = [&](int c) -> const Value* {
      return c >= 0 && static_cast<std::size_t>(c) < row.size() ? &row[c] : nullptr;
    };
    const std::optional<double> atp = at(atpCol) ? numberOf(*at(atpCol)) : std::nullopt;
    const std::optional<double> total = at(totalCol) ? numberOf(*at(totalCol)) : std::nullopt;
    // A row is left out only when both values are unreadable. With one of them missing, the other
    // is plotted and the missing one is drawn as zero.
    if (!atp && !total) continue;
    const std::optional<double> day = at(dateCol) ? dayOf(*at(dateCol)) : std::nullopt;
    if (!day) allDated = false;
    points.push_back({day.value_or(0), at(dateCol) ? cellText(*at(dateCol)) : std::u16string(),
                      atp.value_or(0), total.value_or(0)});
  }
  // One point without a date moves all of them to their index, because day numbers and the
  // placeholder 0 cannot share an axis. Indexes count the kept points, so skipped rows leave no
  // gap.
  if (!allDated) {
    for (std::size_t i = 0; i < points.size(); ++i) points[i].x = static_cast<double>(i);
  }

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" + fixed(W) +
         "\" height=\"" + fixed(H) + "\" viewBox=\"0 0 " + fixed(W) + " " + fixed(H) +
         "\" role=\"img\" aria-label=\"ATP and cumulative ATP by date\">\n";
  svg += "<title>ATP and cumulative ATP by date</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + fixed(W) + "\" height=\"" + fixed(H) +
         "\" fill=\"#ffffff\"/>\n";
  // Has to come before the scales, which read the first point and divide by the number of points.
  if (points.empty()) {
    svg += "<text x=\"" + fixed(W / 2) + "\" y=\"" + fixed(H / 2) +
           "\" text-anchor=\"middle\" class=\"empty\">No ATP rows to chart</text>\n</svg>\n";
    return svg;
  }

  double xmin = points.front().x, xmax = points.front().x;
  // Starting from zero keeps the base line of the bars inside the plot even when all values lie on
  // one side of it.
  double ymin = 0, ymax = 0;
  for (const auto& p : points) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min({ymin, p.atp, p.total});
    ymax = std::max({ymax, p.atp, p.total});
  }
  // Only happens when all values are zero. The range 0 to 1 keeps ticks() and sy() from working
  // with a span of zero.
  if (ymax == ymin) ymax = ymin + 1;
  const std::vector<double> yt = ticks(ymin, ymax);
  // Widens the range to the outer ticks, so that the grid reaches the edges of the plot: a maximum
  // of 37 becomes 40.
  ymin = std::min(ymin, yt.front());
  ymax = std::max(ymax, yt.back());
  // Half a slot of room on each side so that the first and last bars fit.
  const double slots = static_cast<double>(points.size());
  // Half the average distance between points. Five daily points on days 10 to 14 give 4 / 8 = 0.5,
  // so the axis runs from 9.5 to 14.5. When all points share one x, the fixed 0.5 keeps the width
  // above zero.
  const double pad = xmax > xmin ? (xmax - xmin) / (2 * std::max(1.0, slots - 1)) : 0.5;
  const double x0 = xmin - pad, x1 = xmax + pad;
  auto sx = [&](double x) { return left + (x - x0) / (x1 - x0) * plotW; };
  // SVG counts y downwards, so the scale is turned over: ymax lands on 40, the top margin, and
  // ymin on 280.
  auto sy = [&](double y) { return top + (ymax - y) / (ymax - ymin) * plotH; };

  // Grid and y axis.
  for (double t : yt) {
    svg += "<line x1=\"" + fixed(left) + "\" y1=\"" + fixed(sy(t)) + "\" x2=\"" +
           fixed(left + plotW) + "\" y2=\"" + fixed(sy(t)) + "\" stroke=\"" +
           (t == 0 ? "#555555" : "#e3e3e3") + "\" stroke-width=\"1\"/>\n";
    // SVG places text by its baseline; the 4 units down bring the digits level with the grid line.
    svg += "<text x=\"" + fixed(left - 8) + "\" y=\"" + fixed(sy(t) + 4) +
           "\" text-anchor=\"end\" class=\"tick\">" + escape(ascii(shortest(t))) + "</text>\n";
  }
  svg += "<line x1=\"" + fixed(left) + "\" y1=\"" + fixed(top) + "\" x2=\"" + fixed(left) +
         "\" y2=\"" + fixed(top + plotH) + "\" stroke=\"#555555\" stroke-width=\"1\"/>\n";

  // ATP as bars from zero, cumulative ATP as a line with markers.
  const double slotW = plotW / slots;
  // Half a slot, held between 2 and 40 units. The plot is 770 wide: 5 points would give 77 and are
  // cut to 40, while 100 points give 3.85.
  const double barW = std::max(2.0, std::min(40.0, slotW * 0.5));
  for (const auto& p : points) {
    // A rectangle needs its upper edge and a positive height, so a positive bar starts at its
    // value and a negative one at the zero line. The minimum height of 1 keeps a zero value
    // visible.
    const double y = sy(std::max(p.atp, 0.0)), h = std::fabs(sy(p.atp) - sy(0));
    svg += "<rect class=\"atp\" x=\"" + fixed(sx(p.x) - barW / 2) + "\" y=\"" + fixed(y) +
           "\" width=\"" + fixed(barW) + "\" height=\"" + fixed(std::max(h, 1.0)) +
           "\" fill=\"#2f6fdb\"><title>" + escape(p.label) + ": ATP " +
           escape(ascii(shortest(p.atp))) + "</title></rect>\n";
  }
  svg += "<polyline class=\"total\" fill=\"none\" stroke=\"#e8590c\" stroke-width=\"3\" points=\"";
  // The line joins the points in row order; they are not sorted by date here.
  for (const auto& p : points) svg += fixed(sx(p.x)) + "," + fixed(sy(p.total)) + " ";
  svg += "\"/>\n";
  // Drawn after the line so that the markers lie on top of it. The title elements give the exact
  // values that rounded coordinates cannot show.
  for (const auto& p : points) {
    svg += "<circle cx=\"" + fixed(sx(p.x)) + "\" cy=\"" + fixed(sy(p.total)) +
           "\" r=\"4\" fill=\"#e8590c\"><title>" + escape(p.label) + ": cumulative ATP " +
           escape(ascii(shortest(p.total))) + "</title></circle>\n";
  }

  // Date labels, thinned out so that they do not overlap.
  const std::size_t every = std::max<std::size_t>(1, (points.size() + 9) / 10);
  // The step is the number of points divided by ten, rounded up, so there are at most ten labels:
  // 25 points give a step of 3 and nine labels.
  for (std::size_t i = 0; i < points.size(); i += every) {
    svg += "<text x=\"" + fixed(sx(points[i].x)) + "\" y=\"" + fixed(top + plotH + 18) +
           "\" text-anchor=\"middle\" class=\"tick\">" + escape(points[i].label) + "</text>\n";
  }

  // Legend.
  svg += "<rect x=\"" + fixed(left) + "\" y=\"12\" width=\"14\" height=\"14\" fill=\"#2f6fdb\"/>\n";
  // The legend sits in the top margin, above the plot that begins at y = 40, so it cannot cover
  // any bars.
  svg += "<text x=\"" + fixed(left + 20) + "\" y=\"24\" class=\"legend\">ATP</text>\n";
  svg += "<line x1=\"" + fixed(left + 80) + "\" y1=\"19\" x2=\"" + fixed(left + 104) +
         "\" y2=\"19\" stroke=\"#e8590c\" stroke-width=\"3\"/>\n";
  svg += "<text x=\"" + fixed(left + 110) + "\" y=\"24\" class=\"legend\">Cumulative ATP</text>\n";
  svg += "</svg>\n";
  return svg;
}

// Builds a page that needs no other file: the styles and the chart are written into it. Texts from
// the report pass through escape() wherever they are inserted.
std::string renderHtml(const Report& report) {
  std::string html;
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + escape(report.caption) + "</title>\n";
  html +=
      "<style>\n"
      "body{font-family:sans-serif;margin:24px;color:#1d1d1d;background:#ffffff}\n"
      "h1{font-size:20px;margin:0 0 8px}\n"
      ".meta{margin:0 0 16px;color:#444444;font-size:14px}\n"
      "table{border-collapse:collapse;font-size:13px;margin-bottom:24px}\n"
      ".rows{overflow-x:auto}\n"
      "th{background:#d7e3f4;text-align:left;padding:4px 8px;border:1px solid #9aaec8;"
      "white-space:nowrap}\n"
      "td{padding:4px 8px;border:1px solid #c8c8c8;white-space:nowrap}\n"
      "td.num,th.num{text-align:right}\n"
      ".chart text{font-family:sans-serif;font-size:12px;fill:#333333}\n"
      "</style>\n</head>\n<body>\n";
  html += "<h1>" + escape(report.caption) + "</h1>\n";
  // The connection is masked before it is escaped. The other way round, the ";" of an entity such
  // as "&amp;" would be taken for the end of an entry and the mask would stop short.
  html += "<p class=\"meta\">User: <span class=\"user\">" + escape(report.userName) +
          "</span> (ID <span class=\"userid\">" + escape(report.userId) +
          "</span>) &middot; Connection: <span class=\"cnn\">" +
          escape(maskConnection(report.connection)) + "</span></p>\n";
  html += "<div class=\"rows\">\n<table class=\"report\">\n<thead><tr>";
  for (const auto& f : report.fields) {
    // The std::string is needed because two plain character pointers cannot be joined with "+".
    html += std::string("<th") + (isNumericColumn(f) ? " class=\"num\"" : "") + ">" +
            escape(heading(f)) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& row : report.rows) {
    html += "<tr>";
    // Runs over the fields, not the row, so that each row has as many cells as the header: a short
    // row gets blank cells and surplus values are left out.
    for (std::size_t c = 0; c < report.fields.size(); ++c) {
      const bool num = isNumericColumn(report.fields[c]);
      html += std::string("<td") + (num ? " class=\"num\"" : "") + ">" +
              (c < row.size() ? escape(cellText(row[c])) : std::string()) + "</td>";
    }
    html += "</tr>\n";
  }
  // The note spans the full table width; the minimum of 1 covers a report that has no columns
  // either.
  if (report.rows.empty()) {
    html += "<tr><td colspan=\"" + std::to_string(std::max<std::size_t>(1, report.fields.size())) +
            "\">No rows</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</div>\n";
  // The SVG goes straight into the body, so the page's ".chart text" style also applies to its
  // labels.
  html += renderChart(report);
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace ostrel::host
