// The report's export forms: CSV records as RFC 4180 writes them and JSON
// strings and numbers (UTF-8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::host {

// One CSV field: quoted when it holds a comma, a quote, a line break or
// leading or trailing blanks, with its quotes doubled.
std::string csvField(std::u16string_view text);
// The same of UTF-8 text (as toUtf8 writes it), appended to `out`.
void appendCsvField(std::string& out, std::string_view utf8);

// One CSV record: the fields joined by commas, ended by CRLF.
std::string csvRecord(const std::vector<std::u16string>& fields);

// A JSON string literal: quotes, backslashes and control characters escaped
// (U+2028 and U+2029 too, so that the text is also valid JavaScript).
std::string jsonString(std::u16string_view text);
// The same of UTF-8 text (as toUtf8 writes it), appended to `out`.
void appendJsonString(std::string& out, std::string_view utf8);

// A JSON number in its shortest exact form; null for what JSON cannot
// write (infinities, NaN).
std::string jsonNumber(double value);

}  // namespace ostrel::host
