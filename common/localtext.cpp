// Localized text: the component's phrases are written in its built-in
// language and are their own lookup keys in the host's text catalog.
//
// Each thread keeps its own language code and its own catalog instance in
// per-thread slots of the automation layer; nothing is shared between
// threads and nothing is locked. The slots are released when the thread ends.
#include <optional>
#include <utility>

#include "common/MMTS.h"

namespace ostrel::MMTS {

using namespace std::string_view_literals;

namespace {

using automation::Arg;
using automation::Object;

constexpr std::u16string_view kResFileBaseName = u"VornManufacture"sv;
constexpr std::u16string_view kSeparator = u"^|^"sv;
constexpr std::u16string_view kMarker = u"~$~"sv;

// CachedLanguage: the thread's language code, empty until one is resolved.
constinit const automation::ThreadSlot languageSlot;

// TextCatalog: the thread's catalog instance, Empty until one is created.
constinit const automation::ThreadSlot catalogSlot;

std::u16string cachedLanguage() {
  const Value held = languageSlot.get();
  return held.type() == automation::VarType::Text ? held.asText() : std::u16string();
}

// The language, resolved while none is cached: the session's "Language"
// first, then the host's language source. An empty answer is kept as empty,
// so the next lookup asks again.
std::u16string resolveLanguage() {
  std::u16string language = cachedLanguage();
  if (!language.empty()) return language;

  language = GetPropsValue(u"Language");
  languageSlot.set(Value::text(language));
  if (!language.empty()) return language;

  Object languageSource = automation::create(u"VornLocale.LanguageSource"sv);
  language = automation::toText(languageSource.get(u"CurrentLanguage"sv));
  languageSlot.set(Value::text(language));
  languageSource.reset();
  return language;
}

// The thread's catalog, created by the first lookup that gets this far and
// then kept; a creation that fails leaves none, and the next lookup tries
// again.
Object threadCatalog() {
  const Value held = catalogSlot.get();
  if (held.isObject()) {
    Object catalog = held.asObject();
    if (catalog) return catalog;
  }
  Object catalog = automation::create(u"VornText.Catalog"sv);
  catalogSlot.set(Value::object(catalog));
  return catalog;
}

// Writes a catalog property only when it reads differently; a value that
// gives no answer when compared (Null) is left as it is.
void bringInLine(const Object& catalog, std::u16string_view property, std::u16string_view wanted) {
  const Value current = catalog.get(property);
  if (automation::equalsText(current, wanted) == std::optional<bool>(false)) {
    catalog.put(property, Value::text(wanted));
  }
}

// The catalog's answer to `key`, with `head` in front and `tail` behind.
std::u16string translate(const Object& catalog, std::u16string_view head, std::u16string_view key,
                         std::u16string_view tail) {
  Value keyArg = Value::text(key);
  const Value answer = catalog.call(u"LoadString"sv, {Arg::byRef(keyArg)});
  // Null is the empty text; anything else but text is converted.
  std::u16string converted;
  std::u16string_view text;
  if (answer.type() == automation::VarType::Text) {
    text = answer.textView();
  } else if (!answer.isNull()) {
    converted = automation::toText(answer);
    text = converted;
  }
  std::u16string out;
  out.reserve(head.size() + text.size() + tail.size());
  out.append(head).append(text).append(tail);
  return out;
}

// The lookup proper; any failure leaves it as an automation::Error (or
// std::bad_alloc) for LoadLocalString to absorb.
std::u16string lookup(const std::u16string& text, std::int32_t padMode) {
  const std::u16string language = resolveLanguage();
  const Object catalog = threadCatalog();
  bringInLine(catalog, u"ResFileBaseName"sv, kResFileBaseName);
  bringInLine(catalog, u"LanguageID"sv, language);

  if (text.find(kSeparator) != std::u16string::npos) return LoadMultiString(text);
  if (text.empty()) return {};

  // head + key + tail, split on U+0020 only: tabs and line breaks belong to
  // the key. A phrase of spaces only is all tail.
  const std::u16string_view whole = text;
  std::u16string_view head;
  std::u16string_view key;
  std::u16string_view tail;
  const auto first = whole.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) {
    tail = whole;
  } else {
    const auto last = whole.find_last_not_of(u' ');
    head = whole.substr(0, first);
    key = whole.substr(first, last - first + 1);
    tail = whole.substr(last + 1);
  }

  // English runs words together with the text around it unless a space is
  // added; only the exact code "en" does this.
  if (language == u"en"sv) {
    if ((padMode == 1 || padMode == 3) && head.empty()) head = u" "sv;
    if ((padMode == 2 || padMode == 3) && tail.empty()) tail = u" "sv;
  }

  return translate(catalog, head, key, tail);
}

}  // namespace

std::u16string LoadLocalString(std::u16string text, std::int32_t& PadMode) {
  automation::ErrorSource source(kSource);

  // The caller's pending error is put aside for the lookup and given back
  // unchanged afterwards, whatever happens in between.
  std::optional<automation::ErrorState> saved;
  if (automation::hasPendingError()) {
    try {
      saved = automation::pendingError();
    } catch (...) {
    }
  }
  automation::clearPendingError();

  std::u16string result;
  bool found = false;
  try {
    result = lookup(text, PadMode);
    found = true;
  } catch (...) {
  }

  automation::clearPendingError();
  if (saved) {
    try {
      automation::setPendingError(*saved);
    } catch (...) {
    }
  }
  // A failed lookup gives the text back exactly as it came.
  if (!found) return text;
  return result;
}

std::u16string LoadMultiString(const std::u16string& text) {
  automation::ErrorSource source(kSource);
  std::u16string result;
  if (text.empty()) return result;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(kSeparator, start);
    const std::u16string_view part =
        std::u16string_view(text).substr(start, end == std::u16string::npos ? end : end - start);
    if (part.starts_with(kMarker)) {
      std::int32_t padMode = 0;
      result += LoadLocalString(std::u16string(part.substr(kMarker.size())), padMode);
    } else {
      result += part;
    }
    if (end == std::u16string::npos) break;
    start = end + kSeparator.size();
  }
  return result;
}

}  // namespace ostrel::MMTS
