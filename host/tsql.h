// The stand-in gateway's adapter from the Transact-SQL texts that the
// component writes to the SQLite dialect of the sample database.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::host::sqlite {

// Transact-SQL read the way SQL Server reads it, written for SQLite. Outside
// quoted literals, quoted names and comments:
// - a number directly followed by a letter is separated from it with a blank
//   (T-SQL ends the number token there: "42order" reads as "42 order", which
//   SQLite rejects as a malformed number);
// - the name IsNull in front of "(" is quoted ("IsNull"), because SQLite reads
//   the bare word as its own postfix operator; the quoted name calls the
//   two-argument function that the database registers under that name.
// Everything else is kept character for character.
std::u16string adaptTransactSql(std::u16string_view sql);

}  // namespace ostrel::host::sqlite
