// Language source and text catalog of the stand-in host.
//
// VornLocale.LanguageSource answers CurrentLanguage from the setting
// OSTREL_LANGUAGE ("en" when it is not set; set to nothing, it answers the
// empty text).
//
// VornText.Catalog translates the suite's phrases. Its resource file
// (ResFileBaseName, matched without regard to case) and its language
// (LanguageID) select one of the tables below; a language with a region
// ("en-US", "zh_CN") uses the table of its primary language. A key that the
// selected table lacks, or any key when no table is selected, comes back
// unchanged.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/standins.h"
#include "host/support.h"

namespace ostrel::host {

namespace {

using automation::InvokeKind;
using automation::Object;
using automation::Param;
using automation::Value;

constexpr char16_t kLanguageSourceId[] = u"VornLocale.LanguageSource";
constexpr char16_t kCatalogId[] = u"VornText.Catalog";

struct Entry {
  std::u16string_view key;
  std::u16string_view text;
};

// The component's caption phrases. The first is followed directly by a date.
constexpr Entry kEnglish[] = {
    {u"查询截止日期：", u"Cut-off date: "},
    {u"查询截止日期：全部", u"Cut-off date: all"},
};
constexpr Entry kChinese[] = {
    {u"查询截止日期：", u"查询截止日期："},
    {u"查询截止日期：全部", u"查询截止日期：全部"},
};

struct Catalog {
  std::u16string_view resFile;
  std::u16string_view language;
  std::span<const Entry> entries;
};

constexpr Catalog kCatalogs[] = {
    {u"vornmanufacture", u"en", kEnglish},
    {u"vornmanufacture", u"zh", kChinese},
    {u"vornmanufacture", u"chs", kChinese},
};

automation::ErrorState failure(const char16_t* source, std::int32_t number) {
  automation::ErrorState state;
  state.number = number;
  state.source = source;
  state.description = automation::standardDescription(number);
  return state;
}

// The value of a property put: the last argument.
const Value& putValue(const char16_t* source, std::span<Param> args) {
  if (args.empty()) automation::raise(failure(source, automation::errc::ArgumentNotOptional));
  return args.back().value;
}

class LanguageSource final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return sameName(name, u"CurrentLanguage");
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (!sameName(name, u"CurrentLanguage") || (kind & InvokeKind::Get) == 0 || !args.empty()) {
      automation::raise(failure(kLanguageSourceId, automation::errc::NoSuchMember));
    }
    return Value::text(setting("OSTREL_LANGUAGE", u"en"));
  }
};

class TextCatalog final : public automation::ServerObject, Counted {
 public:
  bool hasMember(std::u16string_view name) const override {
    return sameName(name, u"ResFileBaseName") || sameName(name, u"LanguageID") ||
           sameName(name, u"LoadString");
  }

  Value invoke(std::u16string_view name, unsigned kind, std::span<Param> args) override {
    if (sameName(name, u"ResFileBaseName")) return property(resFile_, kind, args);
    if (sameName(name, u"LanguageID")) return property(language_, kind, args);
    if (sameName(name, u"LoadString") && isRead(kind)) {
      if (args.size() != 1) {
        automation::raise(failure(kCatalogId, automation::errc::WrongArgumentCount));
      }
      return Value::text(loadString(automation::toText(args[0].value)));
    }
    automation::raise(failure(kCatalogId, automation::errc::NoSuchMember));
  }

 private:
  static Value property(std::u16string& field, unsigned kind, std::span<Param> args) {
    if ((kind & InvokeKind::Put) != 0) {
      field = automation::toText(putValue(kCatalogId, args));
      return {};
    }
    if ((kind & InvokeKind::Get) != 0 && args.empty()) return Value::text(field);
    automation::raise(failure(kCatalogId, automation::errc::WrongArgumentCount));
  }

  std::u16string loadString(const std::u16string& key) const {
    // The file and language names match without regard to ASCII case.
    std::u16string language = language_;
    std::replace(language.begin(), language.end(), u'_', u'-');
    const std::u16string primary = language.substr(0, language.find(u'-'));
    for (const std::u16string& wanted : {language, primary}) {
      for (const Catalog& catalog : kCatalogs) {
        if (!sameName(catalog.resFile, resFile_) || !sameName(catalog.language, wanted)) continue;
        for (const Entry& entry : catalog.entries) {
          if (entry.key == key) return std::u16string(entry.text);
        }
        return key;
      }
    }
    return key;
  }

  std::u16string resFile_;
  std::u16string language_;
};

}  // namespace

std::vector<StandIn> textComponents() {
  return {
      {kLanguageSourceId, u"{39D3483E-0FA3-4EBB-A3FA-59E434BD4D55}",
       [] { return automation::serve(std::make_unique<LanguageSource>()); }},
      {kCatalogId, u"{AAC90B11-1730-4800-87E7-CB4E674009CB}",
       [] { return automation::serve(std::make_unique<TextCatalog>()); }},
  };
}

}  // namespace ostrel::host
