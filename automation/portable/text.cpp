// Conversions, operators and the text comparison of the portable backend,
// over ICU for everything that depends on the locale.
#include "automation/text.h"

#include <locale.h>
#include <stdlib.h>
#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "automation/civil_date.h"
#include "automation/error.h"
#include "automation/text_backend.h"

namespace ostrel::automation {

namespace {

// --- The locale -------------------------------------------------------------

// What the conversions and comparisons need of one locale, built once per
// thread and locale.
struct LocaleData {
  std::string name;  // ICU's name of the locale it was built for
  icu::Locale locale;
  // en-US (also the C/POSIX locale): the fixed M/d/yyyy and h:mm:ss AM/PM forms.
  bool usFormats = false;
  // The text comparison of printable ASCII is ASCII case folding
  // (backend::asciiFoldsPlainly).
  bool asciiFoldsPlainly = false;
  std::u16string decimal = u".";
  std::u16string grouping = u",";
  std::u16string currency = u"$";
  std::unique_ptr<icu::Collator> collator;            // made at first use (collatorOf)
  std::unique_ptr<icu::SimpleDateFormat> dateFormat;  // null with usFormats
  std::unique_ptr<icu::SimpleDateFormat> timeFormat;
};

// The thread's test locale (tests only) and what was built for its locale:
// one thread-local object, reached once per use.
struct ThreadLocale {
  std::unique_ptr<icu::Locale> test;
  std::unique_ptr<LocaleData> cached;
  // The locale object that `cached` was last found to stand for.
  const icu::Locale* cachedFor = nullptr;
};
thread_local ThreadLocale threadLocale;

std::u16string fromIcu(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

void check(UErrorCode status) {
  if (U_FAILURE(status)) raise(status == U_MEMORY_ALLOCATION_ERROR ? errc::OutOfMemory : 5);
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const icu::Locale& locale,
                                                  icu::DateTimePatternGenerator& generator,
                                                  const char16_t* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString(skeleton), status);
  check(status);
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  check(status);
  // Automation dates are proleptic Gregorian and carry no time zone.
  auto calendar =
      std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
  check(status);
  calendar->setGregorianChange(U_DATE_MIN, status);
  check(status);
  format->adoptCalendar(calendar.release());
  return format;
}

std::unique_ptr<LocaleData> buildLocale(const icu::Locale& requested) {
  auto data = std::make_unique<LocaleData>();
  data->name = requested.getName();
  // The POSIX variant (ICU's view of the C locale) would compare in code
  // point order: use its language and country alone.
  icu::Locale locale = requested;
  if (std::strcmp(requested.getVariant(), "POSIX") == 0) {
    locale = icu::Locale(requested.getLanguage(), requested.getCountry());
  }
  data->locale = locale;
  const std::string language = locale.getLanguage();
  const std::string country = locale.getCountry();
  data->usFormats = language.empty() || (language == "en" && (country.empty() || country == "US"));
  // Languages whose collation (CLDR's, under ICU) leaves every ASCII
  // character as the root collation has it; a locale with keywords (another
  // collation, another strength or alternate handling) is never taken.
  static constexpr const char* kPlainLanguages[] = {"",   "en", "de", "fr", "it", "pt",
                                                    "nl", "ja", "zh", "ko", "ru"};
  if (std::strchr(requested.getName(), '@') == nullptr) {
    for (const char* plain : kPlainLanguages) {
      if (language == plain) data->asciiFoldsPlainly = true;
    }
  }

  UErrorCode status = U_ZERO_ERROR;
  if (!data->usFormats) {
    const icu::DecimalFormatSymbols symbols(locale, status);
    check(status);
    data->decimal =
        fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    data->grouping =
        fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    data->currency = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));

    icu::Locale gregorian = locale;
    gregorian.setKeywordValue("calendar", "gregorian", status);
    check(status);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(gregorian, status));
    check(status);
    data->dateFormat = makeFormat(gregorian, *generator, u"yyyyMMdd");
    data->timeFormat = makeFormat(gregorian, *generator, u"jjmmss");
  }
  return data;
}

LocaleData& localeData() {
  ThreadLocale& thread = threadLocale;
  // The default is asked for every time, so that a change of it is followed
  // at once. ICU keeps each locale that has been the default as one object
  // for the rest of the process and never changes it, so the object last
  // seen is the same locale, and only another object needs its name
  // compared. The test locale is replaced together with the cache.
  const icu::Locale& locale = thread.test ? *thread.test : icu::Locale::getDefault();
  if (thread.cached && thread.cachedFor == &locale) return *thread.cached;
  if (!thread.cached || thread.cached->name != locale.getName()) {
    thread.cachedFor = nullptr;
    thread.cached = buildLocale(locale);
  }
  thread.cachedFor = &locale;
  return *thread.cached;
}

// The locale's collator, made at the first comparison that needs one (most
// searches never do: findText compares plain ASCII itself).
const icu::Collator& collatorOf(LocaleData& data) {
  if (!data.collator) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(data.locale, status));
    check(status);
    if (!collator) raise(errc::OutOfMemory);
    // Tertiary strength: the comparison folds case, width and kana type away
    // itself (foldForComparison) and keeps every other difference.
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    check(status);
    data.collator = std::move(collator);
  }
  return *data.collator;
}

// --- Numbers ----------------------------------------------------------------

std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string formatDouble(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", x);
  if (std::strcmp(buffer, "-0") == 0) return u"0";
  const std::u16string& decimal = localeData().decimal;
  std::u16string out;
  for (const char* p = buffer; *p; ++p) {
    if (*p == '.') {
      out += decimal;
    } else {
      out.push_back(static_cast<char16_t>(*p));
    }
  }
  return out;
}

enum class Parse { Ok, Mismatch, Overflow };

bool isSpace(char16_t c) { return u_isUWhiteSpace(c); }

// Text to a double as the platform reads numbers: surrounding white space, a
// sign in front or behind, parentheses for a negative number, the locale's
// currency symbol, its decimal point and grouping separators, an exponent,
// and &H / &O for hexadecimal and octal.
Parse parseNumber(std::u16string_view s, double& out) {
  const LocaleData& ld = localeData();
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skipSpaces = [&] {
    while (i < n && isSpace(s[i])) ++i;
  };
  auto at = [&](std::u16string_view t) { return !t.empty() && s.substr(i, t.size()) == t; };

  bool negative = false, sign = false, paren = false, currency = false;
  skipSpaces();
  for (;;) {
    if (!sign && i < n && (s[i] == u'+' || s[i] == u'-')) {
      sign = true;
      negative = s[i] == u'-';
    } else if (!paren && i < n && s[i] == u'(') {
      paren = true;
    } else if (!currency && at(ld.currency)) {
      currency = true;
      i += ld.currency.size() - 1;
    } else {
      break;
    }
    ++i;
    skipSpaces();
  }

  double value = 0;
  if (i + 1 < n && s[i] == u'&' &&
      (s[i + 1] == u'H' || s[i + 1] == u'h' || s[i + 1] == u'O' || s[i + 1] == u'o')) {
    const int base = (s[i + 1] == u'H' || s[i + 1] == u'h') ? 16 : 8;
    i += 2;
    const std::size_t first = i;
    std::uint64_t bits = 0;
    for (; i < n; ++i) {
      int digit = -1;
      const char16_t c = s[i];
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      if (digit < 0 || digit >= base) break;
      if (bits > (UINT64_MAX >> 4)) return Parse::Overflow;
      bits = bits * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (i == first) return Parse::Mismatch;
    value = static_cast<double>(bits);
  } else {
    std::string number;
    bool digits = false, point = false;
    while (i < n) {
      const char16_t c = s[i];
      if (c >= u'0' && c <= u'9') {
        number.push_back(static_cast<char>(c));
        digits = true;
        ++i;
      } else if (!point && at(ld.decimal)) {
        number.push_back('.');
        point = true;
        i += ld.decimal.size();
      } else if (!point && digits && at(ld.grouping)) {
        i += ld.grouping.size();
      } else {
        break;
      }
    }
    if (!digits) return Parse::Mismatch;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
      std::size_t j = i + 1;
      number.push_back('e');
      if (j < n && (s[j] == u'+' || s[j] == u'-')) number.push_back(static_cast<char>(s[j++]));
      const std::size_t first = j;
      while (j < n && s[j] >= u'0' && s[j] <= u'9') number.push_back(static_cast<char>(s[j++]));
      if (j == first) return Parse::Mismatch;
      i = j;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    value = strtod_l(number.c_str(), &end, cLocale);
    if (end != number.c_str() + number.size()) return Parse::Mismatch;
    if (std::isinf(value)) return Parse::Overflow;
  }

  skipSpaces();
  if (!sign && i < n && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
    skipSpaces();
  }
  if (!currency && at(ld.currency)) {
    i += ld.currency.size();
    skipSpaces();
  }
  if (paren) {
    if (i >= n || s[i] != u')') return Parse::Mismatch;
    negative = true;
    ++i;
    skipSpaces();
  }
  if (i != n) return Parse::Mismatch;
  out = negative ? -value : value;
  return Parse::Ok;
}

// Round half to even, as the platform rounds a double to an integer.
double roundToEven(double x) {
  const double whole = std::trunc(x);
  if (std::fabs(x - whole) == 0.5) return 2.0 * std::round(x / 2.0);
  return std::round(x);
}

Value notOfDouble(double x) {
  const double r = roundToEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(errc::Overflow);
  return Value::i4(~static_cast<std::int32_t>(r));
}

// An object's default value, followed through objects that answer with an
// object. Nothing raises 91; a chain that does not end raises 13.
Value defaultValue(const Value& v) {
  Value current = v;
  for (int depth = 0; current.isObject(); ++depth) {
    if (depth == 16) raise(errc::TypeMismatch);
    const Object object = current.asObject();
    if (!object) raise(errc::ObjectNotSet);
    current = object.get(u"");
  }
  return current;
}

// --- Dates ------------------------------------------------------------------

// The decimal digits of a number that is not negative, at least `width` of
// them (zeros in front), written at `out`; gives the end.
char16_t* putDigits(char16_t* out, long long n, int width) {
  if (n >= 0 && n < 10000) {
    // Every part of a date and a time of day: the digits counted first, then
    // written from the last.
    const int count = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
    for (int k = count; k < width; ++k) *out++ = u'0';
    auto m = static_cast<unsigned>(n);
    char16_t* const end = out + count;
    for (char16_t* p = end; p != out; m /= 10) *--p = static_cast<char16_t>(u'0' + m % 10);
    return end;
  }
  char16_t digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n != 0 && count < 20);
  while (count < width) digits[count++] = u'0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::u16string formatIcu(icu::SimpleDateFormat& format, double udate) {
  icu::UnicodeString text;
  format.format(udate, text);
  std::u16string out = fromIcu(text);
  for (char16_t& c : out) {
    if (c == u'\u202F' || c == u'\u00A0') c = u' ';
  }
  return out;
}

// --- The text comparison ------------------------------------------------------

// Exact equality of two texts, compared as bytes.
bool sameChars(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

template <class F>
void forEachCodePoint(std::u16string_view text, F f) {
  const auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, n, c);
    f(c);
  }
}

void appendCodePoint(std::u16string& out, UChar32 c) {
  if (c <= 0xFFFF) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(U16_LEAD(c)));
    out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

// The Latin ligatures and digraphs ("ﬁ", "ﬆ", "ǆ", "Ǳ", "Ĳ"): letters whose
// compatibility decomposition is two or more Latin letters. The platform's
// comparison weighs each as its letters; the decomposition is taken as it
// stands, so "ﬅ" is "ſt", not "st".
bool isLetterLigature(UChar32 c, const icu::Normalizer2& nfkc, icu::UnicodeString& letters) {
  if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != U_DT_COMPAT || !u_isalpha(c)) {
    return false;
  }
  if (!nfkc.getRawDecomposition(c, letters) || letters.countChar32() < 2) return false;
  for (std::int32_t i = 0; i < letters.length(); i = letters.moveIndex32(i, 1)) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 letter = letters.char32At(i);
    if (!u_isalpha(letter) || uscript_getScript(letter, &status) != USCRIPT_LATIN) return false;
  }
  return true;
}

// The text with exactly what the text comparison ignores folded away:
// character width (the wide and narrow compatibility forms: full-width
// ASCII, half-width katakana and Hangul), kana type (hiragana as katakana,
// small kana staying small) and letter case (one character to one, plus the
// expansions that the platform's comparison makes: "ß" as "ss", "æ" as "ae",
// "œ" as "oe", "İ" as "i" with a combining dot above, the ligatures and
// digraphs as their letters). The long s "ſ" stays a letter of its own, and
// the other compatibility forms ("①") stay apart.
std::u16string foldForComparison(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  check(status);
  std::u16string out;
  out.reserve(text.size());
  auto fold = [&out](UChar32 c) {
    if (c >= 0x3041 && c <= 0x3096) c += 0x60;                // hiragana to katakana
    if (c == 0x309D || c == 0x309E) c += 0x60;                // the iteration marks
    if (c != 0x017F) c = u_foldCase(c, U_FOLD_CASE_DEFAULT);  // "ſ" is no "s"
    switch (c) {
      case 0x0130:
        out += u"i\u0307";
        return;
      case 0x00DF:
        out += u"ss";
        return;
      case 0x00E6:
        out += u"ae";
        return;
      case 0x0153:
        out += u"oe";
        return;
      default:
        appendCodePoint(out, c);
    }
  };
  forEachCodePoint(text, [&](UChar32 c) {
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    icu::UnicodeString narrow;
    if (((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(c, narrow)) ||
        isLetterLigature(c, *nfkc, narrow)) {
      forEachCodePoint(
          std::u16string_view(narrow.getBuffer(), static_cast<std::size_t>(narrow.length())), fold);
    } else {
      fold(c);
    }
  });
  return out;
}

}  // namespace

// --- Public operations --------------------------------------------------------

void setLocaleForTesting(const char* bcp47) {
  UErrorCode status = U_ZERO_ERROR;
  auto locale = std::make_unique<icu::Locale>(icu::Locale::forLanguageTag(bcp47, status));
  if (U_FAILURE(status) || locale->isBogus()) locale.reset();
  threadLocale.test = std::move(locale);
  threadLocale.cached.reset();
  threadLocale.cachedFor = nullptr;
}

std::u16string dateToText(double date) {
  // The platform's range: 1 January 100 to 31 December 9999.
  if (!inSerialRange(date)) raise(errc::InvalidProcedureCall);
  // The whole part counts days; the fraction's absolute value is the time of
  // day (so -1.25 is 29 December 1899, 6 AM).
  const double whole = std::trunc(date);
  const double fraction = std::fabs(date - whole);
  const bool timeOnly = whole == 0.0;
  const bool dateOnly = !timeOnly && fraction < 1e-12;
  long long seconds = std::llround(std::floor(fraction * 86400.0 + 0.5));
  long long day = static_cast<long long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  const LocaleData& ld = localeData();
  std::u16string out;
  if (ld.usFormats) {
    // M/d/yyyy and h:mm:ss AM/PM, written digit by digit.
    char16_t text[48];
    char16_t* end = text;
    if (!timeOnly) {
      const CivilDate c = civilOfDay(day);
      end = putDigits(end, c.month, 1);
      *end++ = u'/';
      end = putDigits(end, c.day, 1);
      *end++ = u'/';
      end = putDigits(end, c.year, 1);
    }
    if (!dateOnly) {
      const long long h = seconds / 3600;
      if (end != text) *end++ = u' ';
      end = putDigits(end, h % 12 == 0 ? 12 : h % 12, 1);
      *end++ = u':';
      end = putDigits(end, seconds / 60 % 60, 2);
      *end++ = u':';
      end = putDigits(end, seconds % 60, 2);
      *end++ = u' ';
      *end++ = h < 12 ? u'A' : u'P';
      *end++ = u'M';
    }
    return std::u16string(text, end);
  }
  const double udate =
      (static_cast<double>(day - kUnixEpochDay) * 86400.0 + static_cast<double>(seconds)) * 1000.0;
  if (!timeOnly) out = formatIcu(*ld.dateFormat, udate);
  if (!dateOnly) {
    if (!out.empty()) out.push_back(u' ');
    out += formatIcu(*ld.timeFormat, udate);
  }
  return out;
}

std::u16string toText(const Value& v) {
  switch (v.type()) {
    case VarType::Empty:
      return {};
    case VarType::Null:
      raise(errc::InvalidUseOfNull);
    case VarType::I2:
      return widen(std::to_string(v.asI2()));
    case VarType::I4:
      return widen(std::to_string(v.asI4()));
    case VarType::R8:
      return formatDouble(v.asR8());
    case VarType::Date:
      return dateToText(v.asDate());
    case VarType::Text:
      return v.asText();
    case VarType::Bool:
      return v.asBool() ? u"True" : u"False";
    case VarType::Object:
      return toText(defaultValue(v));
    case VarType::Other:
      break;
  }
  raise(errc::TypeMismatch);
}

Value notOf(const Value& v) {
  switch (v.type()) {
    case VarType::Empty:
      return Value::i2(-1);
    case VarType::Null:
      return Value::null();
    case VarType::I2:
      return Value::i2(static_cast<std::int16_t>(~v.asI2()));
    case VarType::I4:
      return Value::i4(~v.asI4());
    case VarType::Bool:
      return Value::boolean(!v.asBool());
    case VarType::R8:
      return notOfDouble(v.asR8());
    case VarType::Date:
      return notOfDouble(v.asDate());
    case VarType::Text: {
      const std::u16string text = v.asText();
      double x = 0;
      switch (parseNumber(text, x)) {
        case Parse::Ok:
          return notOfDouble(x);
        case Parse::Overflow:
          raise(errc::Overflow);
        case Parse::Mismatch:
          // A text that is no number may still name a Boolean.
          if (sameName(text, u"true")) return Value::boolean(false);
          if (sameName(text, u"false")) return Value::boolean(true);
          raise(errc::TypeMismatch);
      }
      break;
    }
    case VarType::Object:
      return notOf(defaultValue(v));
    case VarType::Other:
      break;
  }
  raise(errc::TypeMismatch);
}

std::optional<bool> equalsText(const Value& v, std::u16string_view text) {
  // Text, the usual value, first.
  if (v.type() == VarType::Text) return sameChars(v.textView(), text);
  if (v.isNull()) return std::nullopt;
  if (v.isObject()) {
    const Value resolved = defaultValue(v);
    if (resolved.isNull()) return std::nullopt;
    return toText(resolved) == text;
  }
  return toText(v) == text;
}

namespace {

bool isNumeric(VarType t) {
  return t == VarType::I2 || t == VarType::I4 || t == VarType::R8 || t == VarType::Date ||
         t == VarType::Bool;
}

double numberOf(const Value& v) {
  switch (v.type()) {
    case VarType::I2:
      return v.asI2();
    case VarType::I4:
      return v.asI4();
    case VarType::R8:
      return v.asR8();
    case VarType::Date:
      return v.asDate();
    case VarType::Bool:
      return v.asBool() ? -1.0 : 0.0;
    default:
      return 0.0;
  }
}

}  // namespace

std::optional<bool> equals(const Value& a0, const Value& b0) {
  Value ra, rb;
  const Value* a = &a0;
  const Value* b = &b0;
  if (a->isObject()) a = &(ra = defaultValue(a0));
  if (b->isObject()) b = &(rb = defaultValue(b0));
  if (a->isNull() || b->isNull()) return std::nullopt;
  const VarType ta = a->type(), tb = b->type();
  if (ta == VarType::Other || tb == VarType::Other) raise(errc::TypeMismatch);
  if (ta == VarType::Empty && tb == VarType::Empty) return true;
  if (ta == VarType::Text && tb == VarType::Text) return a->textView() == b->textView();
  if (ta == VarType::Empty) return tb == VarType::Text ? b->asText().empty() : numberOf(*b) == 0.0;
  if (tb == VarType::Empty) return ta == VarType::Text ? a->asText().empty() : numberOf(*a) == 0.0;
  if (isNumeric(ta) && isNumeric(tb)) return numberOf(*a) == numberOf(*b);
  // Text against a number: the text read as a number; a text that is no
  // number is not equal.
  const Value& text = ta == VarType::Text ? *a : *b;
  const Value& number = ta == VarType::Text ? *b : *a;
  double x = 0;
  if (parseNumber(text.asText(), x) != Parse::Ok) return false;
  return x == numberOf(number);
}

bool equalsNumber(const Value& v, std::int32_t number) {
  if (v.type() == VarType::Text) return equals(v, Value::i4(number)).value_or(false);
  return isNumeric(v.type()) && numberOf(v) == number;
}

bool textEqual(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  const std::u16string x = foldForComparison(a);
  const std::u16string y = foldForComparison(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collatorOf(localeData())
          .compare(x.data(), static_cast<std::int32_t>(x.size()), y.data(),
                   static_cast<std::int32_t>(y.size()), status);
  check(status);
  return result == UCOL_EQUAL;
}

namespace backend {

bool asciiFoldsPlainly() noexcept {
  try {
    return localeData().asciiFoldsPlainly;
  } catch (...) {
    return false;  // the full comparison then says what it can
  }
}

}  // namespace backend

std::u16string upperCase(std::u16string_view text) {
  // One character to one character, as the platform's locale-aware mapping
  // does it (so "ß" stays "ß"): ICU's simple mapping per code point, with
  // the dotted capital I for "i" in the languages whose alphabet has one.
  const std::string language = localeData().locale.getLanguage();
  const bool dottedI = language == "tr" || language == "az";
  std::u16string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](UChar32 c) {
    appendCodePoint(out, dottedI && c == U'i' ? U'\u0130' : u_toupper(c));
  });
  return out;
}

}  // namespace ostrel::automation
