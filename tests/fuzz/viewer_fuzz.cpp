// The viewer's rendering of any report: lines of the input give the caption,
// the user's ID and name, the connection string around a password, the
// password, the column names and the rows ("|" between cells; "#" starts a
// number, "@" a date, "%" is Null). Nothing from the data appears as markup
// in the page (its tags and attributes are those of the same report with
// every markup character in the data swapped for a plain one), and the password appears in
// no output.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/connection.h"
#include "host/viewer.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/secret_forms.h"

namespace ostrel::fuzz {
namespace {

using automation::Value;
using host::Report;

Value cellOf(std::u16string text) {
  if (text == u"%") return Value::null();
  if (!text.empty() && (text[0] == u'#' || text[0] == u'@')) {
    const std::string digits = u8(std::u16string_view(text).substr(1));
    double d = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec == std::errc()) return text[0] == u'#' ? Value::r8(d) : Value::date(d);
  }
  return Value::text(std::move(text));
}

std::vector<std::u16string> split(std::u16string_view line) {
  std::vector<std::u16string> out;
  for (;;) {
    const std::size_t at = line.find(u'|');
    out.emplace_back(line.substr(0, at));
    if (at == std::u16string_view::npos) return out;
    line.remove_prefix(at + 1);
  }
}

// What the report is made of, before its rows are kept.
struct Data {
  std::u16string caption, userId, userName, connection;
  std::vector<std::u16string> fields;
  std::vector<std::vector<Value>> rows;
};

Report reportOf(const Data& data, host::KeptMemory memory = {}) {
  Report report;
  report.caption = data.caption;
  report.userId = data.userId;
  report.userName = data.userName;
  report.connection = data.connection;
  report.rows = host::ReportRows(data.fields, std::nullopt, memory);
  for (auto row : data.rows) {
    row.resize(data.fields.size());
    report.rows.append(row);
  }
  return report;
}

// Every text of the data passed through `edit`.
template <typename Edit>
Data edited(const Data& data, Edit edit) {
  Data out = data;
  for (std::u16string* text : {&out.caption, &out.userId, &out.userName, &out.connection}) {
    *text = edit(*text);
  }
  for (auto& field : out.fields) field = edit(field);
  for (auto& row : out.rows) {
    for (auto& cell : row) {
      if (cell.type() == automation::VarType::Text) cell = Value::text(edit(cell.asText()));
    }
  }
  return out;
}

// The text with each markup character and one private-use character swapped
// (and the private-use ones back): a one-to-one replacement, so that texts
// that differ still differ and equal ones stay equal, and every choice the
// viewer makes from the data (which columns vary, what is the item) is the
// same for both.
std::u16string withoutMarkup(std::u16string text) {
  static constexpr std::u16string_view kMarkup = u"<>&\"'";
  static constexpr std::u16string_view kPlain = u"\uE000\uE001\uE002\uE003\uE004";
  for (auto& c : text) {
    if (const std::size_t at = kMarkup.find(c); at != kMarkup.npos) {
      c = kPlain[at];
    } else if (const std::size_t back = kPlain.find(c); back != kPlain.npos) {
      c = kMarkup[back];
    }
  }
  return text;
}

// The page's markup: each tag's name and the names of its attributes, in
// order, read as a browser's tokenizer would (quoted attribute values may
// hold anything but their quote).
std::vector<std::string> markupOf(const std::string& page) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while ((i = page.find('<', i)) != std::string::npos) {
    if (page.compare(i, 4, "<!--") == 0) {
      const std::size_t end = page.find("-->", i + 4);
      out.push_back("<!-- -->");
      i = end == std::string::npos ? page.size() : end + 3;
      continue;
    }
    std::size_t j = i + 1;
    std::string tag = "<";
    while (j < page.size() && !isSpace(page[j]) && page[j] != '>') tag += page[j++];
    for (;;) {
      while (j < page.size() && isSpace(page[j])) ++j;
      if (j >= page.size() || page[j] == '>') break;
      std::string name;
      while (j < page.size() && !isSpace(page[j]) && page[j] != '=' && page[j] != '>') {
        name += page[j++];
      }
      tag += " " + name;
      if (j < page.size() && page[j] == '=') {
        ++j;
        if (j < page.size() && (page[j] == '"' || page[j] == '\'')) {
          const std::size_t close = page.find(page[j], j + 1);
          j = close == std::string::npos ? page.size() : close + 1;
        } else {
          while (j < page.size() && !isSpace(page[j]) && page[j] != '>') ++j;
        }
      }
    }
    out.push_back(tag + ">");
    i = j;
  }
  return out;
}

// The rows of the input's last field twice: appended as cells whose texts
// are the input's bytes, and as values whose texts are those bytes as the
// automation layer reads UTF-8 (the same cells otherwise, as cellOf makes
// them).
struct ReportRowsPair {
  host::ReportRows bytes, values;
};
ReportRowsPair bytesAndValues(const std::vector<std::u16string>& fields, std::string_view lines) {
  ReportRowsPair out{host::ReportRows(fields), host::ReportRows(fields)};
  std::vector<std::string> texts;
  std::vector<host::Cell> cells;
  std::vector<Value> values;
  for (const auto& line : fieldsOf(lines, '\n', 1000)) {
    if (line.empty()) continue;
    texts.clear();
    for (std::string_view rest = line;;) {
      const std::size_t at = rest.find('|');
      texts.emplace_back(rest.substr(0, at));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
    texts.resize(fields.size());
    cells.clear();
    values.clear();
    for (const std::string& text : texts) {
      const Value value = cellOf(textOf(text));
      host::Cell cell;
      switch (value.type()) {
        case automation::VarType::Null:
          cell.kind = host::Cell::Kind::Null;
          break;
        case automation::VarType::R8:
          cell = {host::Cell::Kind::R8, value.asR8(), {}};
          break;
        case automation::VarType::Date:
          cell = {host::Cell::Kind::Date, value.asDate(), {}};
          break;
        default:
          cell = {host::Cell::Kind::Text, 0, text};
      }
      cells.push_back(cell);
      values.push_back(cell.kind == host::Cell::Kind::Text ? Value::text(automation::fromUtf8(text))
                                                           : value);
    }
    out.bytes.append(std::span<const host::Cell>(cells));
    out.values.append(values);
  }
  return out;
}

bool inData(const Data& data, std::u16string_view secret, std::u16string_view around) {
  auto holds = [&](std::u16string_view text) { return text.find(secret) != text.npos; };
  if (holds(data.caption) || holds(data.userId) || holds(data.userName) || holds(around)) {
    return true;
  }
  for (const auto& field : data.fields) {
    if (holds(field)) return true;
  }
  for (const auto& row : data.rows) {
    for (const auto& cell : row) {
      if (holds(host::cellText(cell))) return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  const auto lines = fieldsOf(std::string_view(reinterpret_cast<const char*>(data), size), '\n', 8);
  Data given;
  given.caption = textOf(lines[0]);
  given.userId = textOf(lines[1]);
  given.userName = textOf(lines[2]);
  // The entries before the password end where they seem to: no quote or
  // brace there runs on over it.
  const std::u16string before = withoutOpeners(textOf(lines[3]));
  const std::u16string after = textOf(lines[4]);
  // A password of letters and digits, marked so that the page's own text
  // cannot hold it, written bare, quoted or braced as its first byte says.
  std::u16string secret = u"\u00A7";
  for (char c : lines[5]) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) secret += c;
  }
  const int form = lines[5].empty() ? 0 : static_cast<unsigned char>(lines[5][0]);
  given.connection = before + u";Password=" + writtenSecret(secret, form) + u";" + after;
  given.fields = split(textOf(lines[6]));
  for (const auto& line : fieldsOf(lines[7], '\n', 1000)) {
    if (line.empty()) continue;
    std::vector<Value> row;
    for (auto& cell : split(textOf(line))) row.push_back(cellOf(std::move(cell)));
    given.rows.push_back(std::move(row));
  }

  const Report report = reportOf(given);
  const std::string page = host::renderHtml(report);
  const std::string terminal = host::renderTerminal(report);
  const std::string masked = u8(host::maskConnectionSecrets(report.connection));

  const std::vector<std::string> markup = markupOf(page);
  const std::vector<std::string> plain =
      markupOf(host::renderHtml(reportOf(edited(given, withoutMarkup))));
  if (markup != plain) {
    std::size_t at = 0;
    while (at < markup.size() && at < plain.size() && markup[at] == plain[at]) ++at;
    broken("the data made markup: tag " + std::to_string(at) + " is " +
           (at < markup.size() ? markup[at] : "missing") + " instead of " +
           (at < plain.size() ? plain[at] : "nothing"));
  }

  // The rows and short periods read back from the viewer's temporary file
  // (everything beyond 256 bytes of rows and the last period) give every
  // form byte for byte as from memory.
  {
    const auto forms = [](const Report& r) {
      host::Sink csv, json;
      host::writeCsv(r, csv);
      host::writeJson(r, json);
      return std::vector<std::string>{host::renderTerminal(r), host::renderHtml(r), csv.text(),
                                      json.text()};
    };
    const std::vector<std::string> kept = forms(report);
    const std::vector<std::string> spilled = forms(reportOf(given, {0, 1}));
    OSTREL_FUZZ_CHECK(kept[0] == terminal && kept[1] == page, "the forms differ between runs");
    for (std::size_t i = 0; i < kept.size(); ++i) {
      OSTREL_FUZZ_CHECK(kept[i] == spilled[i], "form " + std::to_string(i) +
                                                   " differs when the rows are read from a file");
    }
  }

  // The same rows as a database's cursor hands them to the viewer, each text
  // as its bytes (which need not be UTF-8), give every form byte for byte as
  // the values that the automation layer reads from those bytes.
  {
    ReportRowsPair pair = bytesAndValues(given.fields, lines[7]);
    const auto forms = [&](host::ReportRows rows) {
      Report r;
      r.caption = given.caption;
      r.rows = std::move(rows);
      host::Sink csv, json;
      host::writeCsv(r, csv);
      host::writeJson(r, json);
      return std::vector<std::string>{host::renderTerminal(r), host::renderHtml(r), csv.text(),
                                      json.text()};
    };
    const std::vector<std::string> fromValues = forms(std::move(pair.values));
    const std::vector<std::string> fromBytes = forms(std::move(pair.bytes));
    for (std::size_t i = 0; i < fromValues.size(); ++i) {
      OSTREL_FUZZ_CHECK(fromValues[i] == fromBytes[i],
                        "form " + std::to_string(i) + " differs when the texts come as bytes");
    }
  }

  if (!inData(given, secret, before + u";" + after)) {
    const std::string hidden = u8(secret);
    OSTREL_FUZZ_CHECK(masked.find(hidden) == std::string::npos, "cnn shows " + masked);
    OSTREL_FUZZ_CHECK(terminal.find(hidden) == std::string::npos, "the terminal shows it");
    OSTREL_FUZZ_CHECK(page.find(hidden) == std::string::npos, "the page shows it");
  }
  return 0;
}
