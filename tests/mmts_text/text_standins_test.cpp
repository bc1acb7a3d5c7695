// The stand-in host's language source and text catalog, alone and behind
// LoadLocalString.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/standins.h"
#include "tests/mmts_text/text_harness.h"

namespace ostrel::testing::text {
namespace {

using automation::Arg;
using automation::Object;

const std::u16string kCutOff = u"查询截止日期：";
const std::u16string kAll = u"查询截止日期：全部";

class TextStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::releaseThreadState();
    automation::setLocaleForTesting("en-US");
    for (auto& standIn : host::textComponents()) {
      registrations.push_back(automation::registerClass(standIn.progId, standIn.factory));
    }
  }
  // Runs before the registrations member is destroyed, so the thread lets go of its objects while
  // the classes are still registered.
  void TearDown() override { automation::releaseThreadState(); }

  static std::u16string loadString(const Object& catalog, const std::u16string& key) {
    // The key goes by reference, so the catalog could write to it; the check below shows that it
    // does not.
    Value arg = Value::text(key);
    const std::u16string text = automation::toText(catalog.call(u"LoadString", {Arg::byRef(arg)}));
    EXPECT_EQ(u8(arg.asText()), u8(key)) << "the key argument is left as it was";
    return text;
  }

  std::vector<automation::ClassRegistration> registrations;
};

// One catalog serves all rows, so a new LanguageID must take effect at the next lookup. Case and a
// region suffix do not matter: "EN-us" finds the English texts.
TEST_F(TextStandIns, CatalogTranslatesTheCaptionPhrasesPerLanguage) {
  struct Case {
    std::u16string language;
    std::u16string cutOff;
    std::u16string all;
  };
  const Case cases[] = {
      {u"en", u"Cut-off date: ", u"Cut-off date: all"},
      {u"EN-us", u"Cut-off date: ", u"Cut-off date: all"},
      {u"zh", kCutOff, kAll},
      {u"zh-CN", kCutOff, kAll},
      {u"zh_TW", kCutOff, kAll},
      {u"chs", kCutOff, kAll},
      {u"fr", kCutOff, kAll},  // no table: keys come back
      {u"", kCutOff, kAll},
  };
  const Object catalog = automation::create(u"VornText.Catalog");
  catalog.put(u"ResFileBaseName", Value::text(u"VornManufacture"));
  for (const Case& c : cases) {
    catalog.put(u"LanguageID", Value::text(c.language));
    // The property reads back exactly as written, "EN-us" included, whatever form the lookup uses.
    EXPECT_EQ(u8(automation::toText(catalog.get(u"LanguageID"))), u8(c.language));
    EXPECT_EQ(u8(loadString(catalog, kCutOff)), u8(c.cutOff)) << u8(c.language);
    EXPECT_EQ(u8(loadString(catalog, kAll)), u8(c.all)) << u8(c.language);
    EXPECT_EQ(u8(loadString(catalog, u"unknown phrase")), "unknown phrase") << u8(c.language);
    EXPECT_EQ(u8(loadString(catalog, kCutOff + u" ")), u8(kCutOff + u" ")) << "keys are exact";
  }
}

// With no base name, or one that has no texts, the key comes back unchanged. The name can be set
// after the language, is compared without regard to case, and counts from the next lookup on.
TEST_F(TextStandIns, CatalogNeedsItsResourceFile) {
  const Object catalog = automation::create(u"VornText.Catalog");
  catalog.put(u"LanguageID", Value::text(u"en"));
  EXPECT_EQ(u8(automation::toText(catalog.get(u"ResFileBaseName"))), "");
  EXPECT_EQ(u8(loadString(catalog, kAll)), u8(kAll));
  catalog.put(u"ResFileBaseName", Value::text(u"OtherModule"));
  EXPECT_EQ(u8(loadString(catalog, kAll)), u8(kAll));
  catalog.put(u"ResFileBaseName", Value::text(u"vornmanufacture"));
  EXPECT_EQ(u8(loadString(catalog, kAll)), "Cut-off date: all");
}

TEST_F(TextStandIns, CatalogRejectsWhatItDoesNotHave) {
  const Object catalog = automation::create(u"VornText.Catalog");
  try {
    catalog.get(u"Translate");
    ADD_FAILURE() << "no such member";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), automation::errc::NoSuchMember);
  }
  try {
    catalog.call(u"LoadString");
    ADD_FAILURE() << "LoadString needs its key";
  } catch (const automation::Error& e) {
    EXPECT_NE(e.number(), 0);
  }
}

// The environment is read and not changed, so the test holds with or without the setting. A
// setting that is present but empty is expected back as empty text.
TEST_F(TextStandIns, LanguageSourceAnswersTheSettingOrEnglish) {
  const char* setting = std::getenv("OSTREL_LANGUAGE");
  const Object source = automation::create(u"VornLocale.LanguageSource");
  const Value language = source.get(u"CurrentLanguage");
  ASSERT_EQ(language.type(), VarType::Text);
  EXPECT_EQ(u8(language.asText()), setting ? std::string(setting) : std::string("en"));
}

// Spaces around a phrase are kept around its translation. With marks, only the part between "~$~"
// and "^|^" is looked up: the marks vanish and " (2026)" follows the translated text unchanged.
TEST_F(TextStandIns, LoadLocalStringOverTheStandIns) {
  struct Case {
    std::u16string session;
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"UserID=1;Language=en", kCutOff, u"Cut-off date: "},
      {u"UserID=1;Language=en", u" " + kAll + u" ", u" Cut-off date: all "},
      {u"UserID=1;Language=en", u"~$~" + kAll + u"^|^ (2026)", u"Cut-off date: all (2026)"},
      {u"UserID=1;Language=zh", kCutOff, kCutOff},
      {u"UserID=1;Language=zh-CN", kAll, kAll},
      {u"UserID=1;Language=chs", kAll, kAll},
      {u"UserID=1;Language=en", u"not in the catalog", u"not in the catalog"},
  };
  for (const Case& c : cases) {
    // Without this the thread would keep the language of the previous case and never look at the
    // new session string.
    automation::releaseThreadState();
    RecordingHost session;
    Value props = Value::text(c.session);
    addStore(session, &props);
    std::int32_t pad = 0;
    EXPECT_EQ(u8(MMTS::LoadLocalString(c.text, pad)), u8(c.expected)) << u8(c.session);
    // Released while the host and props of this case still exist, since both end with the loop
    // body.
    automation::releaseThreadState();
    EXPECT_EQ(session.live(), 0);
  }
}

}  // namespace
}  // namespace ostrel::testing::text
