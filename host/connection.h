// Connection strings as the host's data providers read them: entries of
// key=value separated by ";", a value in single or double quotes (a quote
// doubled inside stands for itself) or in braces may hold ";" and "=", and
// "==" in a key stands for "=". Used to show a connection string without
// its secrets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::host {

struct ConnectionEntry {
  std::u16string key;    // without surrounding blanks, "==" read as "="
  std::u16string value;  // without its quotes or braces
  // Where the value stands in the text, quotes or braces included (empty
  // when the entry has no "=").
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
  // Where the entry's text ends before its ";" and trailing blanks: after a
  // closing quote there may be more that a provider would read on.
  std::size_t end = 0;
};

// A value as a connection string holds it, so that parseConnection reads
// it back: as it is, or in double quotes (its own doubled) when it holds
// ";" or a quote, begins with a brace or has blanks at either end.
std::u16string connectionValue(std::u16string_view value);

// The entries of a connection string in their order; empty entries (";;")
// are left out. A quote that is never closed runs to the end of the text.
std::vector<ConnectionEntry> parseConnection(std::u16string_view text);

// Whether an entry holds a secret: its key ends in "Password" or "Pwd",
// without regard to ASCII case ("Jet OLEDB:Database Password", "PWD").
bool isSecretKey(std::u16string_view key) noexcept;

// The connection string as written, each secret value (quotes included,
// and whatever follows a closing quote up to the ";") replaced by
// "********"; also inside a value that is a connection string of its own
// (Extended Properties="DSN=x;PWD=..."), which keeps its quotes. Property
// strings of the session are written the same way and masked alike.
std::u16string maskConnectionSecrets(std::u16string_view text);

}  // namespace ostrel::host
