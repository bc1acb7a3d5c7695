/*
 * Builds CSV and JSON text as UTF-8 bytes. The UTF-16 forms convert their text and pass it to the
 * appending forms, which scan it byte by byte. That cannot split a character, since no byte of a
 * multi-byte UTF-8 sequence equals an ASCII one. The appending forms only add to `out`, so pieces
 * can be gathered in one string.
 */
#include "host/export.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "automation/text.h"

namespace ostrel::host {

std::string csvField(std::u16string_view text) {
  std::string out;
  appendCsvField(out, automation::toUtf8(text));
  return out;
}

void appendCsvField(std::string& out, std::string_view utf8) {
  // One pass over the bytes (find_first_of would search the four for each).
  bool quote = !utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ');
  for (std::size_t i = 0; i < utf8.size() && !quote; ++i) {
    const char c = utf8[i];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) {
    out += utf8;
    return;
  }
  out += '"';
  for (char c : utf8) {
    // A quote goes out twice: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csvRecord(const std::vector<std::u16string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

std::string jsonString(std::u16string_view text) {
  std::string out;
  appendJsonString(out, automation::toUtf8(text));
  return out;
}

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // Start of the bytes not yet copied; they go out in one run when an escape interrupts them or
  // the text ends.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const char* escape = nullptr;
    char buffer[8];
    if (c == '"') {
      escape = "\\\"";
    } else if (c == '\\') {
      escape = "\\\\";
    } else if (c == '\n') {
      escape = "\\n";
    } else if (c == '\r') {
      escape = "\\r";
    } else if (c == '\t') {
      escape = "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      escape = buffer;
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      escape = static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      out.append(utf8.substr(plain, i - plain));
      out += escape;
      // Leaves i on the sequence's last byte: found at 3, i becomes 5 and both `plain` and the
      // next round start at 6.
      i += 2;
      plain = i + 1;
      continue;
    }
    if (escape != nullptr) {
      out.append(utf8.substr(plain, i - plain));
      out += escape;
      plain = i + 1;
    }
  }
  out.append(utf8.substr(plain));
  out += '"';
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal too, so it loses the sign that to_chars would write.
  if (value == 0) return "0";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("null");
}

}  // namespace ostrel::host
