// Localized text lookup: language resolution, the thread's catalog, the
// head/key/tail split, padding, multi-part texts, failures, and the caller's
// pending error state.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "tests/mmts_text/text_harness.h"

namespace ostrel::testing::text {
namespace {

using MMTS::LoadLocalString;

// The catalog's answer shows exactly which key it was asked for.
Value bracketed(std::span<Param> args) { return Value::text(u"[" + firstText(args) + u"]"); }

// These strings follow the traceOf format: class, member, then get, put or call with its argument.
// host.trace() records the same steps by member name only, so a get and a put look alike there.
const std::string kBaseGet = "VornText.Catalog.ResFileBaseName get()";
// Holds the one base name a lookup writes. Any change of that name shows up in each test that
// expects a put.
const std::string kBasePut = "VornText.Catalog.ResFileBaseName put(Text \"VornManufacture\")";
const std::string kLangGet = "VornText.Catalog.LanguageID get()";
// The quoted text is matched exactly, case included. An empty language gives Text "", which is how
// a put of the empty text is told from no put at all.
std::string langPut(const std::string& language) {
  return "VornText.Catalog.LanguageID put(Text \"" + language + "\")";
}
std::string load(const std::string& key) {
  return "VornText.Catalog.LoadString call(ref Text \"" + key + "\")";
}

// One lookup, checked to hand back the caller's pending error state exactly
// (none, or `pending`) and never to write PadMode.
std::u16string checkedLookup(const std::u16string& text, std::int32_t pad,
                             const std::optional<ErrorState>& pending = std::nullopt) {
  // Both branches set the state explicitly, so an error left by an earlier lookup can't pass for
  // the caller's.
  if (pending) {
    automation::setPendingError(*pending);
  } else {
    automation::clearPendingError();
  }
  // A copy goes in, so that a write through the argument would show as a difference from pad.
  std::int32_t padMode = pad;
  std::u16string result;
  // If the lookup throws, the failure is recorded, result stays empty and the checks below still
  // run.
  EXPECT_NO_THROW(result = LoadLocalString(text, padMode));
  EXPECT_EQ(padMode, pad) << "PadMode is never written";
  // No pending error counts as a default ErrorState. Both sides are compared in their shown form,
  // so a failure prints readable states. This also catches an error raised inside the lookup that
  // leaks out to the caller.
  EXPECT_EQ(show(automation::pendingError()), show(pending.value_or(ErrorState{})))
      << "pending error state not kept for '" << u8(text) << "'";
  return result;
}

// A catalog fake whose properties start Empty and whose LoadString brackets
// the key.
FakeClass& addCatalog(RecordingHost& host) {
  // LoadString is only a default here: tests replace it with on() or make it raise with fail().
  // Because the properties start Empty, the first lookup on a new catalog is expected to put both.
  return host.add(kCatalog)
      .property(u"ResFileBaseName")
      .property(u"LanguageID")
      .on(u"LoadString", bracketed);
}

// Lookups keep the language and the catalog per thread, not per host. Each test must therefore
// begin and end with released thread state, or a catalog from one test's host would serve the next
// test.
class LocalTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the fakes are added, so the first lookup has to create its objects from this
    // test's host.
    automation::releaseThreadState();
    automation::setLocaleForTesting("en-US");
    automation::clearPendingError();
    // The store gets a pointer to props, so a test can assign props later and the session answers
    // with the new text.
    store = &addStore(host, &props);
    source = &host.add(kSource).property(u"CurrentLanguage", Value::text(u""));
    catalog = &addCatalog(host);
  }
  void TearDown() override {
    // Must run before the live count is checked: after a successful lookup the thread still holds
    // its catalog, and the count would be 1.
    automation::releaseThreadState();
    automation::clearPendingError();
    EXPECT_EQ(host.live(), 0) << "something is still held after the thread's state was released";
  }

  // Forget the thread's language and catalog and what the host saw.
  void freshThread() {
    // Release comes first, so whatever the host records while the old catalog is let go is cleared
    // too and the next trace starts with the create.
    automation::releaseThreadState();
    host.clearCalls();
  }

  std::u16string lookup(const std::u16string& text, std::int32_t pad,
                        const std::optional<ErrorState>& pending = std::nullopt) {
    return checkedLookup(text, pad, pending);
  }

  // Declared before host and so destroyed after it, because the store registered in host keeps a
  // pointer to this value.
  Value props = Value::text(u"UserID=16394;UserName=Demo;Language=en");
  RecordingHost host;
  FakeClass* store = nullptr;
  FakeClass* source = nullptr;
  FakeClass* catalog = nullptr;
};

// One row of the phrase table. Each row is run twice by the test, without and with a pending
// caller error, and must give the same result both times.
struct PhraseCase {
  std::u16string language;  // the session's "Language"
  std::u16string text;
  std::int32_t pad;
  std::u16string expected;
  // An empty key and no key are different: three spaces ask the catalog for "", while the empty
  // text never reaches LoadString.
  std::optional<std::u16string> key;  // what LoadString is asked; none: not asked

  // A test name made of letters, digits and "_" (a space) only: other
  // characters as uXXXX.
  friend void PrintTo(const PhraseCase& c, std::ostream* os) {
    // For language en, pad 0 and text "a^|b" this gives en_pad0_text_au005Eu007Cb.
    std::string name = u8(c.language) + "_pad" + std::to_string(c.pad) + "_text_";
    for (const char16_t ch : c.text) {
      if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')) {
        name += static_cast<char>(ch);
      } else if (ch == u' ') {
        name += '_';
      } else {
        // Large enough for every char16_t: the letter u, four hex digits and the terminating zero
        // take six bytes.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "u%04X", static_cast<unsigned>(ch));
        name += buffer;
      }
    }
    *os << name;
  }
};

class PhraseTable : public LocalTextTest, public ::testing::WithParamInterface<PhraseCase> {};

// Each case on a fresh thread state, once with no error pending and once with
// the caller's error pending: the result, the catalog calls (created, brought
// in line, asked for exactly the key), and nothing held but the catalog.
TEST_P(PhraseTable, SplitsPadsAndLooksUpTheKey) {
  const PhraseCase& c = GetParam();
  SCOPED_TRACE("text '" + u8(c.text) + "' in " + u8(c.language));
  // The language is taken from between "Language=" and ";", so a row's language must not contain a
  // semicolon.
  props = Value::text(u"UserID=1;Language=" + c.language + u";");
  for (const std::optional<ErrorState>& pending :
       {std::optional<ErrorState>(), std::optional<ErrorState>(callerError())}) {
    freshThread();
    EXPECT_EQ(u8(lookup(c.text, c.pad, pending)), u8(c.expected));
    // Both passes expect the two puts, since freshThread makes the lookup create a new catalog
    // whose properties start Empty again. The calls up to here are expected even for the empty
    // text: the catalog is brought in line before the text is looked at.
    std::vector<std::string> expected = {"VornText.Catalog:create", kBaseGet, kBasePut, kLangGet,
                                         langPut(u8(c.language))};
    if (c.key) expected.push_back(load(u8(*c.key)));
    EXPECT_EQ(traceOf(host, kCatalog), expected);
    EXPECT_EQ(host.created(kSource), 0) << "the session named the language";
    EXPECT_EQ(host.live(), 1) << "only the thread's catalog stays held";
  }
}

// Pad 1 adds a space in front, 2 behind, 3 on both sides, and only where the text has none: " abc"
// with 3 becomes " [abc] ", with one space each side. The values are matched whole, not as bits,
// so -1 and 4 add nothing. For "   " the head is empty and the tail holds all three spaces, so 1
// still adds a space in front, while 2 adds none.
INSTANTIATE_TEST_SUITE_P(
    Phrases, PhraseTable,
    ::testing::Values(
        // Surrounding spaces stay where they were, in every language and mode.
        PhraseCase{u"en", u"  abc ", 0, u"  [abc] ", u"abc"},
        PhraseCase{u"en", u"  abc ", 3, u"  [abc] ", u"abc"},
        PhraseCase{u"zh", u"  abc ", 1, u"  [abc] ", u"abc"},
        PhraseCase{u"zh", u"  abc ", 2, u"  [abc] ", u"abc"},
        // Tabs and line breaks belong to the key.
        PhraseCase{u"en", u"\tabc\r\n", 3, u" [\tabc\r\n] ", u"\tabc\r\n"},
        PhraseCase{u"en", u" \ta b\t ", 0, u" [\ta b\t] ", u"\ta b\t"},
        // Spaces only: the empty key, the whole text as tail.
        PhraseCase{u"en", u"   ", 0, u"[]   ", u""}, PhraseCase{u"en", u"   ", 1, u" []   ", u""},
        PhraseCase{u"en", u"   ", 2, u"[]   ", u""}, PhraseCase{u"en", u"   ", 3, u" []   ", u""},
        PhraseCase{u"zh", u"   ", 3, u"[]   ", u""},
        // The empty text never asks the catalog and gets no space.
        PhraseCase{u"en", u"", 0, u"", std::nullopt}, PhraseCase{u"en", u"", 1, u"", std::nullopt},
        PhraseCase{u"en", u"", 2, u"", std::nullopt}, PhraseCase{u"en", u"", 3, u"", std::nullopt},
        PhraseCase{u"zh", u"", 3, u"", std::nullopt},
        // English padding of a bare phrase.
        PhraseCase{u"en", u"abc", 0, u"[abc]", u"abc"},
        PhraseCase{u"en", u"abc", 1, u" [abc]", u"abc"},
        PhraseCase{u"en", u"abc", 2, u"[abc] ", u"abc"},
        PhraseCase{u"en", u"abc", 3, u" [abc] ", u"abc"},
        PhraseCase{u"en", u"abc", 4, u"[abc]", u"abc"},
        PhraseCase{u"en", u"abc", -1, u"[abc]", u"abc"},
        PhraseCase{u"en", u" abc", 3, u" [abc] ", u"abc"},
        PhraseCase{u"en", u"abc ", 1, u" [abc] ", u"abc"},
        // Only the exact code "en" pads.
        PhraseCase{u"EN", u"abc", 3, u"[abc]", u"abc"},
        PhraseCase{u"En", u"abc", 1, u"[abc]", u"abc"},
        PhraseCase{u"en-US", u"abc", 3, u"[abc]", u"abc"},
        PhraseCase{u"en_GB", u"abc", 2, u"[abc]", u"abc"},
        PhraseCase{u"zh", u"abc", 3, u"[abc]", u"abc"},
        PhraseCase{u"zh", u"查询截止日期：", 0, u"[查询截止日期：]", u"查询截止日期："},
        // A separator that is not complete is part of a single phrase.
        PhraseCase{u"en", u"a^|b", 0, u"[a^|b]", u"a^|b"},
        PhraseCase{u"en", u"~$~a", 0, u"[~$~a]", u"~$~a"}));

// Shows the full order across all classes: the session is read and released before the catalog is
// created. The repeated property names are a get followed by a put.
TEST_F(LocalTextTest, FirstLookupResolvesFromTheSessionAndCreatesTheCatalog) {
  EXPECT_EQ(u8(lookup(u"abc", 0)), "[abc]");
  EXPECT_EQ(host.trace(), (std::vector<std::string>{
                              "VornSession.PropertyStore:create",
                              "VornSession.PropertyStore.GetProperty",
                              "VornSession.PropertyStore.GetProperty",
                              "VornSession.PropertyStore:destroy",
                              "VornText.Catalog:create",
                              "VornText.Catalog.ResFileBaseName",
                              "VornText.Catalog.ResFileBaseName",
                              "VornText.Catalog.LanguageID",
                              "VornText.Catalog.LanguageID",
                              "VornText.Catalog.LoadString",
                          }));
  EXPECT_EQ(u8(catalog->propertyValue(u"ResFileBaseName").asText()), "VornManufacture");
  EXPECT_EQ(u8(catalog->propertyValue(u"LanguageID").asText()), "en");

  // Language and catalog are kept: the next lookup only reads the two
  // properties and asks for the key.
  host.clearCalls();
  // The session now says zh, but the kept language must win. The padded " [def]" proves it, since
  // zh would not pad.
  props = Value::text(u"Language=zh");
  EXPECT_EQ(u8(lookup(u"def", 1)), " [def]");
  EXPECT_EQ(traceOf(host, kCatalog), (std::vector<std::string>{kBaseGet, kLangGet, load("def")}));
  EXPECT_EQ(host.calls().size(), 3U) << "neither the session nor the language source is asked";
  EXPECT_EQ(host.live(), 1);
}

// The language source is only a second choice, created after the session has been released and
// gave no language. Pad 3 adds nothing because the answer is fr.
TEST_F(LocalTextTest, WithoutASessionLanguageTheLanguageSourceIsAskedAndReleased) {
  props = Value::text(u"UserID=1;UserName=Demo");
  source->property(u"CurrentLanguage", Value::text(u"fr"));
  EXPECT_EQ(u8(lookup(u"abc", 3)), "[abc]");
  EXPECT_EQ(host.trace(), (std::vector<std::string>{
                              "VornSession.PropertyStore:create",
                              "VornSession.PropertyStore.GetProperty",
                              "VornSession.PropertyStore.GetProperty",
                              "VornSession.PropertyStore:destroy",
                              "VornLocale.LanguageSource:create",
                              "VornLocale.LanguageSource.CurrentLanguage",
                              "VornLocale.LanguageSource:destroy",
                              "VornText.Catalog:create",
                              "VornText.Catalog.ResFileBaseName",
                              "VornText.Catalog.ResFileBaseName",
                              "VornText.Catalog.LanguageID",
                              "VornText.Catalog.LanguageID",
                              "VornText.Catalog.LoadString",
                          }));
  EXPECT_EQ(traceOf(host, kSource)[1], "VornLocale.LanguageSource.CurrentLanguage get()");
  EXPECT_EQ(u8(catalog->propertyValue(u"LanguageID").asText()), "fr");

  host.clearCalls();
  EXPECT_EQ(u8(lookup(u"abc", 3)), "[abc]");
  // created() counts from the start of the test and is not reset by clearCalls, so 1 means the
  // second lookup created no further object.
  EXPECT_EQ(host.created(kStore), 1) << "the language is kept";
  EXPECT_EQ(host.created(kSource), 1) << "the language is kept";
}

TEST_F(LocalTextTest, TheLanguageSourceAnswersEnglishWhenTheSessionCannotBeRead) {
  // A session that cannot be created is no failure of the lookup: it counts as naming no language,
  // and the language source is asked. The padding in the result shows that its "en" is used.
  store->refuseCreation();
  source->property(u"CurrentLanguage", Value::text(u"en"));
  EXPECT_EQ(u8(lookup(u"abc", 1)), " [abc]");
  EXPECT_EQ(host.created(kSource), 1);
  EXPECT_EQ(host.live(), 1);
}

// An empty language is usable but not remembered. The lookup goes on with "", which doesn't pad,
// and the next call asks both sources again. A Null answer is different: it makes the lookup fail,
// as the failure table below shows.
TEST_F(LocalTextTest, NoLanguageFromEitherSourceIsAskedForAgainEachCall) {
  props = Value::text(u"UserID=1");
  source->property(u"CurrentLanguage", Value());  // Empty reads as ""
  // Starts from a real value so that writing the empty language shows as a put.
  catalog->property(u"LanguageID", Value::text(u"xx"));
  EXPECT_EQ(u8(lookup(u"abc", 3)), "[abc]");
  EXPECT_EQ(traceOf(host, kCatalog),
            (std::vector<std::string>{"VornText.Catalog:create", kBaseGet, kBasePut, kLangGet,
                                      langPut(""), load("abc")}));
  EXPECT_EQ(u8(catalog->propertyValue(u"LanguageID").asText()), "");

  host.clearCalls();
  EXPECT_EQ(u8(lookup(u"abc", 3)), "[abc]");
  EXPECT_EQ(host.created(kStore), 2) << "no language was kept";
  EXPECT_EQ(host.created(kSource), 2) << "no language was kept";
  EXPECT_EQ(traceOf(host, kCatalog), (std::vector<std::string>{kBaseGet, kLangGet, load("abc")}))
      << "LanguageID already reads the empty text";
  EXPECT_EQ(host.live(), 1);
}

// A put happens only on a difference. With both values already right, the first lookup on a new
// catalog just reads them.
TEST_F(LocalTextTest, PropertiesAlreadyInLineAreNotWritten) {
  catalog->property(u"ResFileBaseName", Value::text(u"VornManufacture"))
      .property(u"LanguageID", Value::text(u"en"));
  EXPECT_EQ(u8(lookup(u"abc", 0)), "[abc]");
  EXPECT_EQ(traceOf(host, kCatalog),
            (std::vector<std::string>{"VornText.Catalog:create", kBaseGet, kLangGet, load("abc")}));
}

TEST_F(LocalTextTest, PropertiesAreComparedExactly) {
  // Both values differ from the wanted ones in case only, and each must still be overwritten.
  catalog->property(u"ResFileBaseName", Value::text(u"vornmanufacture"))
      .property(u"LanguageID", Value::text(u"EN"));
  EXPECT_EQ(u8(lookup(u"abc", 0)), "[abc]");
  EXPECT_EQ(traceOf(host, kCatalog),
            (std::vector<std::string>{"VornText.Catalog:create", kBaseGet, kBasePut, kLangGet,
                                      langPut("en"), load("abc")}));
}

// Null compared with text gives no answer, so it is not taken for a
// difference: the property is left as it is and the lookup goes on.
TEST_F(LocalTextTest, APropertyThatReadsNullIsNotWritten) {
  // Unlike Null, the Empty start value used by the other tests does count as different and is
  // written.
  catalog->property(u"ResFileBaseName", Value::null()).property(u"LanguageID", Value::null());
  EXPECT_EQ(u8(lookup(u"abc", 0)), "[abc]");
  EXPECT_EQ(traceOf(host, kCatalog),
            (std::vector<std::string>{"VornText.Catalog:create", kBaseGet, kLangGet, load("abc")}));
}

TEST_F(LocalTextTest, PropertiesChangedSinceTheLastLookupAreWrittenAgain) {
  std::u16string base;
  // Reads and puts go through the local variable base, so the test can change the property between
  // two lookups as another user of the catalog would.
  catalog->on(u"ResFileBaseName", [&](std::span<Param>) { return Value::text(base); })
      .onPut(u"ResFileBaseName", [&](const Value& v) { base = v.asText(); });
  EXPECT_EQ(u8(lookup(u"a", 0)), "[a]");
  EXPECT_EQ(u8(base), "VornManufacture");
  base = u"Other";
  host.clearCalls();
  EXPECT_EQ(u8(lookup(u"b", 0)), "[b]");
  // Each property is checked on its own: base is written back, while LanguageID still matches and
  // is only read.
  EXPECT_EQ(traceOf(host, kCatalog),
            (std::vector<std::string>{kBaseGet, kBasePut, kLangGet, load("b")}));
  EXPECT_EQ(u8(base), "VornManufacture");
}

TEST_F(LocalTextTest, NullFromTheCatalogIsEmptyText) {
  catalog->on(u"LoadString", [](std::span<Param>) { return Value::null(); });
  // The answer becomes "", and the head of one space and the tail of two remain, which makes three
  // spaces.
  EXPECT_EQ(u8(lookup(u" abc  ", 0)), "   ");
}

TEST_F(LocalTextTest, ACatalogAnswerIsTakenAsText) {
  // The number is converted to text before padding, so pad 2 gives "42" and one space.
  catalog->on(u"LoadString", [](std::span<Param>) { return Value::i4(42); });
  EXPECT_EQ(u8(lookup(u"abc", 2)), "42 ");
}

// Text with a complete ^|^ is split there. A part that begins with ~$~ is looked up without that
// marker, and other parts are copied as they are. The caller's pad is ignored: the first row
// passes 3 and gets no added spaces.
TEST_F(LocalTextTest, MultiPartTexts) {
  struct MultiCase {
    std::u16string text;
    std::int32_t pad;
    std::u16string expected;
    // One entry per marked part (each reads both properties): the key that
    // LoadString is asked for, or none when the phrase is empty.
    std::vector<std::optional<std::string>> marked;
  };
  // Row two splits into "x", "~$~", "", " ~$~y" and "~$~ z ". The marked empty part gives nothing,
  // " ~$~y" is copied because the marker isn't at its start, and the last gives " [z] ". In
  // "~$~~$~q" only the first marker is removed. In "a^|^|^b" the scan goes on after the first
  // separator, leaving "|^b".
  const MultiCase cases[] = {
      {u"~$~a^|^: ^|^~$~b", 3, u"[a]: [b]", {"a", "b"}},
      {u"x^|^~$~^|^^|^ ~$~y^|^~$~ z ", 1, u"x ~$~y [z] ", {std::nullopt, "z"}},
      {u"^|^", 3, u"", {}},
      {u"^|^^|^", 0, u"", {}},
      {u"a~$~b^|^c", 0, u"a~$~bc", {}},
      {u"^|^~$~  p", 2, u"  [p]", {"p"}},
      {u"~$~~$~q^|^", 0, u"[~$~q]", {"~$~q"}},
      {u"~$~\tk^|^~$~ ", 3, u"[\tk][] ", {"\tk", ""}},
      {u"a^|^|^b", 0, u"a|^b", {}},  // separators do not overlap
      {u"^|^~$~查询截止日期：^|^2026", 0, u"[查询截止日期：]2026", {"查询截止日期："}},
  };
  for (const MultiCase& c : cases) {
    for (const std::optional<ErrorState>& pending :
         {std::optional<ErrorState>(), std::optional<ErrorState>(callerError())}) {
      freshThread();
      EXPECT_EQ(u8(lookup(c.text, c.pad, pending)), u8(c.expected)) << u8(c.text);
      // The catalog is created and brought in line once for the whole text, even when no part is
      // marked. The reads added below come on top of that.
      std::vector<std::string> expected = {"VornText.Catalog:create", kBaseGet, kBasePut, kLangGet,
                                           langPut("en")};
      for (const auto& key : c.marked) {
        expected.push_back(kBaseGet);
        expected.push_back(kLangGet);
        // A marked part with an empty phrase still reads both properties but makes no LoadString
        // call. A phrase of spaces does make one, with the empty key.
        if (key) expected.push_back(load(*key));
      }
      EXPECT_EQ(traceOf(host, kCatalog), expected) << u8(c.text);
      EXPECT_EQ(host.live(), 1) << u8(c.text);
    }
  }
}

// What each failure gives back, what it leaves behind, and that the next
// lookup recovers.
struct FailureCase {
  const char* what;
  std::u16string props;
  std::u16string text;
  // Runs after the fakes are set up and before the first lookup, to put the failure in place.
  std::function<void(FakeClass& source, FakeClass& catalog)> arrange;
  // May be empty, where the arranged failure happens once and is used up by the first lookup.
  std::function<void(FakeClass& source, FakeClass& catalog)> repair;
  // Checked by whether the second lookup calls the session store. It is true in the rows where the
  // failure comes after the language was found.
  bool languageKept;    // the next lookup does not resolve it again
  // Also decides whether the second lookup must create a catalog. It is false when the language
  // fails, because the catalog is created only after that.
  bool catalogKept;     // the catalog stays held after the failure
  std::u16string next;  // the next lookup of `text` after repair
};

TEST(LocalTextFailures, AFailedLookupReturnsTheTextUnchangedAndRecoversNextCall) {
  automation::setLocaleForTesting("en-US");
  const ErrorState oops = hostError(-2147467259, u"Host", u"failed");
  // The number given to fail() picks the access to that member, reads and puts counted together:
  // for a property, 1 is the read and 2 the put that follows it.
  const FailureCase cases[] = {
      {"language source cannot be created", u"UserID=1", u" abc ",
       [](FakeClass& s, FakeClass&) { s.refuseCreation(); },
       [](FakeClass& s, FakeClass&) { s.refuseCreation(false); }, false, false, u" [abc] "},
      {"CurrentLanguage is Null", u"UserID=1", u"abc",
       [](FakeClass& s, FakeClass&) { s.property(u"CurrentLanguage", Value::null()); },
       [](FakeClass& s, FakeClass&) { s.property(u"CurrentLanguage", Value::text(u"en")); }, false,
       false, u"[abc]"},
      {"CurrentLanguage raises", u"UserID=1", u"abc",
       [&](FakeClass& s, FakeClass&) { s.fail(u"CurrentLanguage", oops, 1); },
       [](FakeClass& s, FakeClass&) { s.property(u"CurrentLanguage", Value::text(u"zh")); }, false,
       false, u"[abc]"},
      {"catalog cannot be created", u"Language=en", u"abc",
       [](FakeClass&, FakeClass& c) { c.refuseCreation(); },
       [](FakeClass&, FakeClass& c) { c.refuseCreation(false); }, true, false, u"[abc]"},
      {"ResFileBaseName read raises",
       u"Language=en",
       u"abc",
       [&](FakeClass&, FakeClass& c) { c.fail(u"ResFileBaseName", oops, 1); },
       {},
       true,
       true,
       u"[abc]"},
      {"ResFileBaseName put raises",
       u"Language=en",
       u"abc",
       [&](FakeClass&, FakeClass& c) { c.fail(u"ResFileBaseName", oops, 2); },
       {},
       true,
       true,
       u"[abc]"},
      {"LanguageID read raises",
       u"Language=en",
       u"abc",
       [&](FakeClass&, FakeClass& c) { c.fail(u"LanguageID", oops, 1); },
       {},
       true,
       true,
       u"[abc]"},
      {"LanguageID put raises",
       u"Language=en",
       u"abc",
       [&](FakeClass&, FakeClass& c) { c.fail(u"LanguageID", oops, 2); },
       {},
       true,
       true,
       u"[abc]"},
      {"LoadString raises",
       u"Language=en",
       u"abc",
       [&](FakeClass&, FakeClass& c) { c.fail(u"LoadString", oops, 1); },
       {},
       true,
       true,
       u"[abc]"},
      {"catalog lacks LoadString", u"Language=en", u"abc",
       [](FakeClass&, FakeClass& c) {
         // Replaces the member with one that raises NoSuchMember, so a catalog without LoadString
         // is handled like any other failing call.
         c.on(u"LoadString",
              [](std::span<Param>) -> Value { automation::raise(automation::errc::NoSuchMember); });
       },
       [](FakeClass&, FakeClass& c) { c.on(u"LoadString", bracketed); }, true, true, u"[abc]"},
      {"catalog fails before a multi-part text is split",
       u"Language=en",
       u"~$~a^|^ - ^|^~$~b",
       [&](FakeClass&, FakeClass& c) { c.fail(u"LanguageID", oops, 1); },
       {},
       true,
       true,
       u"[a] - [b]"},
      {"catalog cannot be created for a multi-part text", u"Language=en", u"~$~a^|^~$~b",
       [](FakeClass&, FakeClass& c) { c.refuseCreation(); },
       [](FakeClass&, FakeClass& c) { c.refuseCreation(false); }, true, false, u"[a][b]"},
  };
  for (const FailureCase& c : cases) {
    for (const std::optional<ErrorState>& pending :
         {std::optional<ErrorState>(), std::optional<ErrorState>(callerError())}) {
      // A new host for each pass keeps call records, counts and arranged failures from reaching
      // the next one.
      RecordingHost local;
      Value localProps = Value::text(c.props);
      addStore(local, &localProps);
      FakeClass& s = local.add(kSource).property(u"CurrentLanguage", Value::text(u"en"));
      FakeClass& k = addCatalog(local);
      automation::releaseThreadState();
      c.arrange(s, k);

      // Pad 3 in English would add spaces on success, so getting the text back exactly shows that
      // a failed lookup neither pads nor splits: "~$~a^|^~$~b" keeps its markers and separator.
      EXPECT_EQ(u8(checkedLookup(c.text, 3, pending)), u8(c.text)) << c.what;
      EXPECT_EQ(local.live(), c.catalogKept ? 1 : 0) << c.what;

      // Calling an empty std::function would throw, so rows without a repair are skipped.
      if (c.repair) c.repair(s, k);
      local.clearCalls();
      // Looks up with pad 0, so next holds no added spaces; those in " [abc] " come from the text
      // itself.
      EXPECT_EQ(u8(checkedLookup(c.text, 0, pending)), u8(c.next)) << c.what;
      EXPECT_EQ(local.callsTo(kStore).empty(), c.languageKept) << c.what;
      const auto catalogCalls = traceOf(local, kCatalog);
      const bool createdAgain =
          !catalogCalls.empty() && catalogCalls[0] == "VornText.Catalog:create";
      EXPECT_EQ(createdAgain, !c.catalogKept) << c.what;
      EXPECT_EQ(local.live(), 1) << c.what;
      // This test has no fixture to clean up, so it must let go of the catalog itself before local
      // is destroyed at the end of the pass.
      automation::releaseThreadState();
      EXPECT_EQ(local.live(), 0) << c.what;
    }
  }
}

TEST_F(LocalTextTest, AFailedMarkedPartGivesThePhraseWithoutItsMarker) {
  // The second LoadString call is the one for " b ". That part comes back as its phrase, spaces
  // kept and marker dropped, and "c" is still looked up. A failure before the split gives back the
  // whole text instead.
  catalog->fail(u"LoadString", hostError(5, u"Catalog", u"no"), 2);
  EXPECT_EQ(u8(lookup(u"~$~a^|^ / ^|^~$~ b ^|^~$~c", 0, callerError())), "[a] /  b [c]");
  EXPECT_EQ(host.live(), 1);
}

TEST_F(LocalTextTest, TheRealCaptionPhrasesReachTheCatalogAsTheyAre) {
  const std::u16string cutOff = u"查询截止日期：";
  const std::u16string all = u"查询截止日期：全部";
  // One key is the beginning of the other, so the answers differ only if the whole key arrives. A
  // key that was altered on the way would come back as itself and fail the comparison.
  catalog->on(u"LoadString", [&](std::span<Param> args) -> Value {
    const std::u16string key = firstText(args);
    if (key == cutOff) return Value::text(u"Cut-off date: ");
    if (key == all) return Value::text(u"Cut-off date: all");
    return Value::text(key);
  });
  // The space at the end comes from the catalog's answer and must survive: only the caller's text
  // is split into head, key and tail.
  EXPECT_EQ(u8(lookup(cutOff, 0)), "Cut-off date: ");
  EXPECT_EQ(u8(lookup(all, 0)), "Cut-off date: all");
}

}  // namespace
}  // namespace ostrel::testing::text
