/*
 * Reads the parameters of an older page's bridge call URL and turns parameter texts into truth
 * values, integers, doubles and times without using the locale. The URL text may first pass
 * through legacyBridgeRewrittenURLText. NSDictionaryFromParamsOfNSURL then splits it into pairs,
 * and decoded() drops any pair whose key or value is not valid percent-encoded UTF-8. The
 * legacy*Value readers take the resulting optional texts and read a missing one as false or 0. One
 * process-wide observer slot, held in a function-local static, is shared by the setter and the
 * getter.
 */
#include "runtime/legacy/LegacyBridgeCall.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/TextEncoding.h"

namespace kestrane {

using platform::foundation::TextEncoding;

namespace {

// A decoded key or value, or nothing when it is not valid percent-encoded UTF-8.
std::optional<std::string> decoded(std::string_view text) {
    // A pair fails when percentDecode gives no bytes or gives bytes that are not valid UTF-8; in
    // either case the caller drops the whole pair.
    auto bytes = platform::foundation::percentDecode(text);
    if (!bytes || !TextEncoding::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// Returns the index of the first non-space at or after i, or text.size() when only spaces remain.
// The unsigned char cast keeps std::isspace defined for bytes above 127.
size_t skipSpaces(std::string_view text, size_t i = 0) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// A function-local static exists from its first use, whatever order the files' statics are set up
// in.
LegacyBridgeCallObserver& observerSlot() {
    static LegacyBridgeCallObserver observer;
    return observer;
}

}  // namespace

std::string legacyBridgeRewrittenURLText(const std::string& absoluteText) {
    // Only the exact "%3F" is replaced, so "%3f" stays escaped and decodes later as a "?" inside
    // its key or value.
    return platform::foundation::replaceAll(absoluteText, "%3F", "?");
}

LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const std::string& absoluteText) {
    LegacyBridgeParameters parameters;
    size_t start = absoluteText.find('?');
    // The "?" wins when both are present: in "a?x=1#y=2" the rest is "x=1#y=2", so "x" gets
    // "1#y=2".
    if (start == std::string::npos) start = absoluteText.find('#');
    if (start == std::string::npos) return parameters;
    std::string_view rest = std::string_view(absoluteText).substr(start + 1);
    // "&" first, so a pair without "=" cannot swallow the next one.
    for (const auto& pair : platform::foundation::split(rest, '&')) {
        size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        auto key = decoded(std::string_view(pair).substr(0, equals));
        auto value = decoded(std::string_view(pair).substr(equals + 1));
        if (!key || !value) continue;
        // Assignment, not insert, so for "a=1&a=2" the map ends with "a" = "2".
        parameters[*key] = std::move(*value);
    }
    return parameters;
}

LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const platform::foundation::URL& url) {
    return NSDictionaryFromParamsOfNSURL(url.absoluteString());
}

// Example: " -007" skips the space, the sign and the zeros and stops on '7', giving true. "000"
// runs out of text and gives false, and "no" stops on 'n' and gives false.
bool legacyBoolValue(const std::optional<std::string>& text) {
    if (!text) return false;
    std::string_view t = *text;
    size_t i = skipSpaces(t);
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] == '0') ++i;
    if (i >= t.size()) return false;
    char c = t[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Example: "  -12abc" gives -12, while "+" alone or "abc" have no digits and give 0.
int64_t legacyIntValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view t = *text;
    size_t i = skipSpaces(t);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    size_t end = i;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
    if (end == i) return 0;
    // The sign goes in with the digits, so the most negative value reads too.
    std::string digits = (negative ? "-" : "") + std::string(t.substr(i, end - i));
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Example: "99999999999999999999" overflows and gives INT64_MAX, and the same digits with '-'
    // give INT64_MIN.
    if (ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return value;
}

// The sign is stripped here and applied at the end, because std::from_chars does not accept a
// leading '+'. As a result "-0" gives -0.0.
double legacyDoubleValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view t = *text;
    size_t i = skipSpaces(t);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Digits or a point must come first: no "nan", "inf" or hexadecimal forms.
    if (i >= t.size() || !(std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) return 0;
    const char* begin = t.data() + i;
    const char* last = t.data() + t.size();
    double value = 0;
    // chars_format::general reads fixed and exponent forms but not hexadecimal. It stops at the
    // first character that does not fit, so "1.5e3x" gives 1500.
    auto [ptr, ec] = std::from_chars(begin, last, value, std::chars_format::general);
    // Example: "." alone matches no number and gives 0.
    if (ec == std::errc::invalid_argument) return 0;
    // On out-of-range, from_chars leaves value unchanged, but ptr still marks the end of the
    // matched text, so only that text is read again.
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero: as the C reader, in the C locale.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        std::string number(begin, ptr);
        // Example: "1e400" gives HUGE_VAL (infinity), and "1e-400" gives 0 or a tiny value, as
        // strtod does.
        value = strtod_l(number.c_str(), nullptr, cLocale);
    }
    return negative ? -value : value;
}

double legacyTimeValue(const std::optional<std::string>& text) {
    double value = legacyDoubleValue(text);
    // Example: "-5" gives 0 and "1e400" gives infinity and so 0, while "2.5" stays 2.5.
    return std::isfinite(value) && value > 0 ? value : 0;
}

// Assigning an empty std::function sets the slot back to "no observer".
void setLegacyBridgeCallObserver(LegacyBridgeCallObserver observer) { observerSlot() = std::move(observer); }

const LegacyBridgeCallObserver& legacyBridgeCallObserver() { return observerSlot(); }

}  // namespace kestrane
