/*
 * UserLocale builds the locale description that pages read, taking it from ICU data, while
 * instance and the current identifier delegate to the platform Locale. describe opens an ICU
 * locale, falls back to the root locale for a bogus identifier, and fills fourteen keys: names and
 * codes, measurement system, number and currency symbols, collator tag, quotation delimiters and
 * calendar. Each ICU step has its own status. A failing step gives an empty or default value for
 * its keys instead of failing the whole description.
 */
#include "runtime/api/calls/UserLocale.h"

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ulocdata.h>
#include <unicode/unistr.h>

#include <map>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Locale.h"

namespace kestrane {

using platform::foundation::Dictionary;

namespace {

// The text is appended to an empty string as UTF-8.
std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Null locale data gives "". A delimiter that does not fit in 16 UTF-16 units makes ICU report an
// error, which also gives "".
std::string delimiter(ULocaleData* data, ULocaleDataDelimiterType type) {
    if (!data) return "";
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[16];
    int32_t length = ulocdata_getDelimiter(data, type, buffer, 16, &status);
    if (U_FAILURE(status) || length <= 0) return "";
    return utf8(icu::UnicodeString(buffer, length));
}

// A failed lookup and any system other than US or UK both map to "Metric".
std::string measurementSystem(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(locale.getName(), &status);
    if (U_FAILURE(status)) return "Metric";
    switch (system) {
        case UMS_US: return "U.S.";
        case UMS_UK: return "U.K.";
        default: return "Metric";
    }
}

// The locale's collation as a language tag: language, script and country, with its collation keyword.
std::string collatorIdentifier(const icu::Locale& locale) {
    // Only the base name and the collation keyword are kept, so other keywords such as calendar
    // are dropped. For example, "sv_SE@calendar=japanese" gives "sv-SE".
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale base = icu::Locale::createFromName(locale.getBaseName());
    char collation[64] = {};
    int32_t length = locale.getKeywordValue("collation", collation, sizeof collation, status);
    if (U_SUCCESS(status) && length > 0) {
        // The status is reset because ICU calls do nothing when they are passed a status that
        // already holds a failure.
        status = U_ZERO_ERROR;
        base.setKeywordValue("collation", collation, status);
    }
    status = U_ZERO_ERROR;
    std::string tag = base.toLanguageTag<std::string>(status);
    // When conversion to a language tag fails, the ICU base name such as "sv_SE" is returned
    // instead.
    return U_FAILURE(status) ? std::string(locale.getBaseName()) : tag;
}

}  // namespace

// This returns the one shared instance kept by Instances.
std::shared_ptr<UserLocale> UserLocale::instance() { return platform::foundation::Instances::get<UserLocale>(); }

std::string UserLocale::currentIdentifier() const { return platform::foundation::Locale::currentIdentifier(); }

// std::nullopt is passed straight through to the platform Locale.
void UserLocale::setCurrentIdentifier(std::optional<std::string> identifier) {
    platform::foundation::Locale::setCurrentIdentifier(std::move(identifier));
}

// Names are mapped one to one, so "islamic-civil" becomes "islamicCivil" and "roc" becomes
// "republicOfChina". An unlisted type such as "coptic" becomes "gregorian".
std::string UserLocale::calendarName(const std::string& icuType) {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"buddhist", "buddhist"}, {"chinese", "chinese"},           {"hebrew", "hebrew"},
        {"islamic", "islamic"},   {"islamic-civil", "islamicCivil"}, {"japanese", "japanese"},
        {"roc", "republicOfChina"}, {"persian", "persian"},          {"indian", "indian"},
    };
    auto it = names.find(icuType);
    return it == names.end() ? "gregorian" : it->second;
}

Dictionary UserLocale::describe(const std::string& identifier) {
    icu::Locale locale = icu::Locale::createFromName(identifier.c_str());
    // A bogus identifier falls back to the root locale, whose language and country are empty.
    if (locale.isBogus()) locale = icu::Locale::getRoot();

    Dictionary result;
    // getName keeps keywords, so "ja_JP@calendar=japanese" is reported whole.
    result["localeIdentifier"] = locale.getName();
    result["languageCode"] = locale.getLanguage();
    result["countryCode"] = locale.getCountry();
    result["measurementSystem"] = measurementSystem(locale);

    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    // When the symbols cannot be built, the separator and currency keys are all "".
    bool haveSymbols = U_SUCCESS(status);
    auto symbol = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
        return haveSymbols ? utf8(symbols.getSymbol(which)) : std::string();
    };
    result["decimalSeparator"] = symbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    result["groupingSeparator"] = symbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    // ICU names "XXX" (no currency) for a locale without a country.
    std::string code = symbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol);
    // An empty code or "XXX" leaves both currency keys empty, rather than reporting a placeholder
    // currency.
    bool noCurrency = code.empty() || code == "XXX";
    result["currencySymbol"] = noCurrency ? "" : symbol(icu::DecimalFormatSymbols::kCurrencySymbol);
    result["currencyCode"] = noCurrency ? "" : code;
    result["collatorIdentifier"] = collatorIdentifier(locale);

    status = U_ZERO_ERROR;
    ULocaleData* data = ulocdata_open(locale.getName(), &status);
    // The data pointer is nulled on failure, so each delimiter below comes back as "".
    if (U_FAILURE(status)) data = nullptr;
    result["quotationBeginDelimiter"] = delimiter(data, ULOCDATA_QUOTATION_START);
    result["quotationEndDelimiter"] = delimiter(data, ULOCDATA_QUOTATION_END);
    result["alternateQuotationBeginDelimiter"] = delimiter(data, ULOCDATA_ALT_QUOTATION_START);
    result["alternateQuotationEndDelimiter"] = delimiter(data, ULOCDATA_ALT_QUOTATION_END);
    // The data is closed only when it was opened.
    if (data) ulocdata_close(data);

    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    // A failed or null calendar falls back to "gregorian".
    result["calendar"] = U_SUCCESS(status) && calendar ? calendarName(calendar->getType()) : "gregorian";
    return result;
}

}  // namespace kestrane
