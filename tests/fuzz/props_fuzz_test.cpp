// Property strings made at random from the characters that matter to the
// reader (the delimiters in both widths, braces, spaces, tabs, letters):
// the reader always ends, never raises, and gives back a piece of its input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "common/MMTS.h"
#include "tests/fuzz/props_invariants.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_helpers.h"

namespace ostrel::testing {
namespace {

using automation::Param;
using automation::Value;

// Each test starts its own generator from this seed plus 0, 1 or 2, so its cases don't depend on
// which other tests ran. A failure message names seed and case, but case i is reached only by
// drawing all the cases before it, as they share one generator.
constexpr std::uint32_t kSeed = 20261222;

// Pieces, not single characters: the double space and the line break are two code units each, so a
// text can have up to twice as many units as pieces.
const std::u16string kAlphabet[] = {
    u"=",  u";", u"}", u"{", u"\uFF1D", u"\uFF1B", u"\uFF5D", u"\uFF5B", u" ",    u"  ",
    u"\t", u"a", u"b", u"K", u"\uFF4B", u"e",      u"n",      u"\u00E9", u"\r\n",
};

// The piece count is drawn from 0 to maxPieces inclusive, so empty texts occur too.
std::u16string randomText(std::mt19937& rng, std::size_t maxPieces) {
  std::uniform_int_distribution<std::size_t> length(0, maxPieces);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kAlphabet) - 1);
  std::u16string out;
  for (std::size_t n = length(rng); n > 0; --n) out += kAlphabet[piece(rng)];
  return out;
}

// A key: half of the time a stretch of the string itself, so that keys that
// occur are asked for as often as keys that do not.
std::u16string randomKey(std::mt19937& rng, const std::u16string& props) {
  // The empty check must come first: size() - 1 below would wrap around for an empty string.
  if (!props.empty() && rng() % 2 == 0) {
    std::uniform_int_distribution<std::size_t> at(0, props.size() - 1);
    const std::size_t from = at(rng);
    // At most 8 units, and never past the end: from 5 in a string of 7 allows lengths 0 to 2.
    // Length 0 gives an empty key.
    std::uniform_int_distribution<std::size_t> len(0,
                                                   std::min<std::size_t>(8, props.size() - from));
    return props.substr(from, len(rng));
  }
  return randomText(rng, 4);
}

TEST(PropsFuzz, GetPropsValueEndsQuietlyWithAPieceOfTheString) {
  automation::setLocaleForTesting("en-US");
  RecordingHost host;
  // The handler captures this by reference, so assigning it in the loop sets what the next read is
  // answered with.
  Value props;
  host.add(u"VornSession.PropertyStore").on(u"GetProperty", [&](std::span<Param>) {
    return props;
  });
  std::mt19937 rng(kSeed);
  for (int i = 0; i < 5000; ++i) {
    const std::u16string text = randomText(rng, 24);
    const std::u16string key = randomKey(rng, text);
    props = Value::text(text);
    const std::string where = "seed " + std::to_string(kSeed) + " case " + std::to_string(i) +
                              ": key '" + u8(key) + "' in '" + u8(text) + "'";
    std::u16string value;
    ASSERT_NO_THROW(value = MMTS::GetPropsValue(key)) << where;
    // This also looks at the pending error, so it has to follow the read before anything else can
    // change that state.
    ASSERT_EQ(fuzz::valueBroken(text, value), "") << where;
    ASSERT_EQ(host.live(), 0) << where;
  }
}

TEST(PropsFuzz, SplitTokenCutsOneDelimiterOrTakesEverything) {
  automation::setLocaleForTesting("en-US");
  std::mt19937 rng(kSeed + 1);
  const std::u16string delimiters[] = {u"=", u";", u"}"};
  for (int i = 0; i < 10000; ++i) {
    const std::u16string original = randomText(rng, 16);
    const std::u16string& delimiter = delimiters[rng() % std::size(delimiters)];
    // SplitToken shortens its argument in place, so the original is kept for the comparison.
    std::u16string rest = original;
    const std::u16string piece = MMTS::SplitToken(rest, delimiter);
    const std::string where = "seed " + std::to_string(kSeed + 1) + " case " + std::to_string(i) +
                              ": '" + u8(original) + "' at '" + u8(delimiter) + "'";
    ASSERT_EQ(fuzz::splitBroken(original, delimiter, piece, rest), "") << where;
  }
}

TEST(PropsFuzz, TokensConsumeTheWorkingCopyFromTheFront) {
  automation::setLocaleForTesting("en-US");
  std::mt19937 rng(kSeed + 2);
  for (int i = 0; i < 10000; ++i) {
    const std::u16string original = randomText(rng, 20);
    std::u16string working = original;
    // The order matters: the value token is read from what the key token left in the working copy.
    const std::u16string key = MMTS::GetKeyToken(working);
    const std::u16string value = MMTS::GetValueToken(working);
    const std::string where = "seed " + std::to_string(kSeed + 2) + " case " + std::to_string(i) +
                              ": '" + u8(original) + "'";
    ASSERT_EQ(fuzz::tokensBroken(original, key, value, working), "") << where;
  }
}

}  // namespace
}  // namespace ostrel::testing
