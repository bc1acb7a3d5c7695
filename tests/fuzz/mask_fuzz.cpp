// The masking of connection strings over any text around a secret: the first
// byte picks the key (a name ending in Password or Pwd, in any case) and how
// the value is written (bare, in double or single quotes with the quote
// doubled inside, in braces); the lines after it give the entries before the
// secret, the entries after it and the secret. The secret never appears in
// the masked text, and the masked text is the whole input with only the
// secret's value replaced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/connection.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/secret_forms.h"

namespace ostrel::fuzz {
namespace {

constexpr std::u16string_view kKeys[] = {u"Password", u"PWD", u"Jet OLEDB:Database Password",
                                         u" pwd "};

}  // namespace
}  // namespace ostrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  using namespace ostrel::fuzz;
  if (size == 0) return 0;
  const std::u16string_view key = kKeys[data[0] % std::size(kKeys)];
  const int form = (data[0] >> 2) % 4;
  const auto lines =
      fieldsOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), '\n', 3);
  const std::u16string before = withoutOpeners(textOf(lines[0])), after = textOf(lines[1]);
  // Marked, so that nothing else in the text holds it by chance; a bare
  // value ends at ";" and loses its trailing blanks.
  std::u16string secret = u"\u00A7" + textOf(lines[2]);
  if (form == 0) {
    std::erase(secret, u';');
    while (secret.back() == u' ' || secret.back() == u'\t') secret.pop_back();
  }
  const std::u16string head = before + u";" + std::u16string(key) + u"=";
  const std::u16string tail = u";" + after;
  // Nothing but the secret's value may hold it.
  if ((head + u"********" + tail).find(secret) != std::u16string::npos) return 0;

  const std::u16string text = head + writtenSecret(secret, form) + tail;
  const std::u16string masked = host::maskConnectionSecrets(text);
  const std::string input = " for '" + u8(text) + "'";
  OSTREL_FUZZ_CHECK(masked.find(secret) == std::u16string::npos,
                    "shows '" + u8(masked) + "'" + input);
  // Only the secret's value is replaced (the entries after it may hold
  // secrets of their own).
  OSTREL_FUZZ_CHECK(masked.starts_with(host::maskConnectionSecrets(before + u";") +
                                       std::u16string(key) + u"=********;"),
                    "gave '" + u8(masked) + "'" + input);
  return 0;
}
