/*
 * Helpers over Boost.JSON values. Dotted key paths walk nested objects to get, set and remove
 * entries, and the typed getters give a fallback when the value is missing or null. Loose
 * conversions turn any value into a bool, an integer, a double or text, reading numbers out of
 * text leniently and clamping instead of failing. JSON text is parsed with null object members
 * removed. Values are written back compactly or indented, with non-finite doubles as null and
 * U+2028 and U+2029 escaped.
 */
#include "platform/foundation/Dictionary.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::foundation {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Each dot-separated step must be a key of the current object: "a.b.c" looks up "a", then "b"
// inside it, then "c". A key that itself contains a dot cannot be reached, and an empty path looks
// up the empty key.
const Value* valueAtKeyPath(const Dictionary& dict, std::string_view keyPath) {
    const Dictionary* current = &dict;
    std::string_view rest = keyPath;
    for (;;) {
        auto dot = rest.find('.');
        auto it = current->find(rest.substr(0, dot));
        if (it == current->end()) return nullptr;
        // The last step may hold any kind of value, null included.
        if (dot == std::string_view::npos) return &it->value();
        // A middle step that is not an object ends the walk with null.
        if (!it->value().is_object()) return nullptr;
        current = &it->value().get_object();
        rest = rest.substr(dot + 1);
    }
}

Value* valueAtKeyPath(Dictionary& dict, std::string_view keyPath) {
    // Reuses the const walk; the result points into the caller's non-const dictionary.
    return const_cast<Value*>(valueAtKeyPath(static_cast<const Dictionary&>(dict), keyPath));
}

bool hasValueAtKeyPath(const Dictionary& dict, std::string_view keyPath) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    // A present null counts as absent.
    return v && !v->is_null();
}

void setValueAtKeyPath(Dictionary& dict, std::string_view keyPath, Value value) {
    Dictionary* current = &dict;
    std::string_view rest = keyPath;
    for (;;) {
        auto dot = rest.find('.');
        if (dot == std::string_view::npos) {
            (*current)[rest] = std::move(value);
            return;
        }
        // Missing middle steps are created, and a middle step holding a non-object is replaced by
        // an empty object, losing its value: setting "a.b" to 1 over {"a": 2} gives {"a": {"b":
        // 1}}.
        Value& step = (*current)[rest.substr(0, dot)];
        if (!step.is_object()) step = Dictionary();
        current = &step.get_object();
        rest = rest.substr(dot + 1);
    }
}

bool removeValueAtKeyPath(Dictionary& dict, std::string_view keyPath) {
    auto dot = keyPath.rfind('.');
    // stable_erase keeps the remaining keys in their order.
    if (dot == std::string_view::npos) return dict.stable_erase(keyPath) > 0;
    // Only the last dot splits: for "a.b.c" the parent is "a.b" and the removed key "c".
    Value* parent = valueAtKeyPath(dict, keyPath.substr(0, dot));
    if (!parent || !parent->is_object()) return false;
    return parent->get_object().stable_erase(keyPath.substr(dot + 1)) > 0;
}

std::optional<std::string> stringAtKeyPath(const Dictionary& dict, std::string_view keyPath) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->get_string());
}

std::string stringAtKeyPath(const Dictionary& dict, std::string_view keyPath,
                            std::string_view fallback) {
    auto s = stringAtKeyPath(dict, keyPath);
    // Non-text values, numbers included, give the fallback; stringValue is the call that turns
    // numbers into text.
    return s ? *s : std::string(fallback);
}

const Dictionary* dictionaryAtKeyPath(const Dictionary& dict, std::string_view keyPath) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

const Array* arrayAtKeyPath(const Dictionary& dict, std::string_view keyPath) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

bool boolAtKeyPath(const Dictionary& dict, std::string_view keyPath, bool fallback) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    // A present value of another kind is converted rather than replaced by the fallback, so the
    // text "yes" gives true.
    return v && !v->is_null() ? boolValue(*v) : fallback;
}

int64_t integerAtKeyPath(const Dictionary& dict, std::string_view keyPath, int64_t fallback) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    return v && !v->is_null() ? integerValue(*v) : fallback;
}

double doubleAtKeyPath(const Dictionary& dict, std::string_view keyPath, double fallback) {
    const Value* v = valueAtKeyPath(dict, keyPath);
    return v && !v->is_null() ? doubleValue(*v) : fallback;
}

bool isNumber(const Value& value) {
    return value.is_int64() || value.is_uint64() || value.is_double();
}

// Blanks, one sign and leading zeros are skipped, then the first remaining character decides: "Y",
// "y", "T", "t" or a digit 1 to 9 is true. So " -007" and "true" are true, while "0", "", "no" and
// "0.5" are false.
bool boolValueOfText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool boolValue(const Value& value) {
    if (value.is_bool()) return value.get_bool();
    if (value.is_int64()) return value.get_int64() != 0;
    if (value.is_uint64()) return value.get_uint64() != 0;
    if (value.is_double()) return value.get_double() != 0.0;
    if (value.is_string()) return boolValueOfText(value.get_string());
    // Null, arrays and objects are false.
    return false;
}

int64_t integerValueOfText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t result = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Keeps result * 10 - digit >= kMin: integer division rounds toward zero, which here
        // rounds up, so result must reach (kMin + digit) / 10. With digit 8 that bound is
        // -922337203685477580, and reaching it gives exactly kMin.
        if (result < (kMin + digit) / 10) {
            overflow = true;
            // Digits after an overflow are still consumed but ignored, and the sign picks the
            // clamp.
            continue;
        }
        result = result * 10 - digit;
    }
    if (overflow) return negative ? kMin : std::numeric_limits<int64_t>::max();
    // "9223372036854775808" fits only as a negative, so positive text that reaches kMin is clamped
    // to the maximum.
    if (!negative) return result == kMin ? std::numeric_limits<int64_t>::max() : -result;
    // Reading stops at the first non-digit, so "12abc" gives 12 and text without digits gives 0.
    return result;
}

int64_t integerValue(const Value& value) {
    if (value.is_bool()) return value.get_bool() ? 1 : 0;
    if (value.is_int64()) return value.get_int64();
    if (value.is_uint64()) {
        auto u = value.get_uint64();
        // Values above the int64 maximum are clamped to it rather than wrapping.
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(u);
    }
    if (value.is_double()) {
        double d = value.get_double();
        if (std::isnan(d)) return 0;
        // 2^63 is the first double past the largest integer; -2^63 itself fits.
        if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
        if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        // Finite values in range truncate toward zero: -2.7 gives -2; infinities are caught by the
        // clamps above.
        return static_cast<int64_t>(d);
    }
    if (value.is_string()) return integerValueOfText(value.get_string());
    // Null, arrays and objects give 0.
    return 0;
}

namespace {
// A number too large or too small for a double: infinity or zero, as the
// decimal exponent of its first significant digit says.
double outOfRangeValue(std::string_view number) {
    // Only called with text that from_chars reported as out of range, so at least one digit is
    // present and any "+" is already gone.
    bool negative = number.front() == '-';
    if (negative) number.remove_prefix(1);
    auto e = number.find_first_of("eE");
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        bool down = digits.front() == '-';
        if (down || digits.front() == '+') digits.remove_prefix(1);
        // The exponent is capped at a million, so very long exponent text cannot overflow it; an
        // exponent that large already decides the result.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
        if (down) exponent = -exponent;
    }
    std::string_view mantissa = number.substr(0, e);
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
    // position is the power of ten of the first nonzero digit: "123.4" gives 3 - 0 - 1 = 2, and
    // "0.005" gives 1 - 4 = -3.
    long position = first < point ? static_cast<long>(point - first) - 1
                                   : static_cast<long>(point) - static_cast<long>(first);
    // "1e400" sums to 400, so infinity; "1e-400" sums below zero, so 0.
    double result = position + exponent > 0 ? HUGE_VAL : 0.0;
    return negative ? -result : result;
}
}  // namespace

// Takes the longest leading number: blanks, a sign, digits with an optional fraction, and an
// exponent only when a digit follows "e" and its optional sign. So " 2.5e3x" gives 2500, "1e"
// gives 1, ".5" gives 0.5 and "-" gives 0.
double doubleValueOfText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    // A sign or a point without any digit is no number.
    if (digits == 0) return 0;
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            end = j;
        }
    }
    std::string number(text.substr(start, end - start));
    // from_chars does not accept a leading "+", so it is dropped; a "-" stays.
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    double result = 0;
    auto ec = std::from_chars(number.data(), number.data() + number.size(), result).ec;
    // Text too large or too small leaves no usable result, so it is rebuilt from the exponent as
    // infinity or zero.
    if (ec == std::errc::result_out_of_range) result = outOfRangeValue(number);
    return result;
}

double doubleValue(const Value& value) {
    if (value.is_bool()) return value.get_bool() ? 1 : 0;
    if (value.is_int64()) return static_cast<double>(value.get_int64());
    if (value.is_uint64()) return static_cast<double>(value.get_uint64());
    if (value.is_double()) return value.get_double();
    if (value.is_string()) return doubleValueOfText(value.get_string());
    return 0;
}

std::string numberText(const Value& value) {
    // Booleans are written as the numbers 1 and 0.
    if (value.is_bool()) return value.get_bool() ? "1" : "0";
    if (value.is_int64()) return std::to_string(value.get_int64());
    if (value.is_uint64()) return std::to_string(value.get_uint64());
    if (value.is_double()) {
        double d = value.get_double();
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
        char buffer[64];
        // to_chars without a format writes the shortest text that reads back to the same double,
        // e.g. 0.1 as "0.1".
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        return ec == std::errc() ? std::string(buffer, end) : std::to_string(d);
    }
    return {};
}

std::optional<std::string> stringValue(const Value& value) {
    if (value.is_string()) return std::string(value.get_string());
    // Null, arrays and objects have no text.
    if (isNumber(value) || value.is_bool()) return numberText(value);
    return std::nullopt;
}

// Only object members holding null are removed, at every depth; nulls that are array elements
// stay, so indices do not shift: {"a": null} becomes {}, while [1, null] stays.
void removeNulls(Value& value) {
    if (value.is_object()) {
        auto& obj = value.get_object();
        for (auto it = obj.begin(); it != obj.end();) {
            if (it->value().is_null()) {
                // stable_erase returns the next member and keeps the rest in order, so the loop
                // continues from it without advancing.
                it = obj.stable_erase(it);
            } else {
                removeNulls(it->value());
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value.get_array()) removeNulls(element);
    }
}

std::optional<Value> parseJSON(std::string_view text, std::string* error) {
    boost::system::error_code ec;
    Value value = boost::json::parse(text, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    // Every parse drops null object members, so a key set to null in the text reads as absent.
    removeNulls(value);
    return value;
}

std::optional<Dictionary> parseJSONObject(std::string_view text, std::string* error) {
    auto value = parseJSON(text, error);
    if (!value) return std::nullopt;
    if (!value->is_object()) {
        if (error) *error = "JSON text is not a dictionary";
        return std::nullopt;
    }
    // The object is moved out of the parsed value, which is then discarded.
    return std::move(value->get_object());
}

namespace {

// Checked first, so the common all-finite case is serialized without a copy.
bool holdsNonFinite(const Value& value) {
    switch (value.kind()) {
    case boost::json::kind::double_:
        return !std::isfinite(value.get_double());
    case boost::json::kind::array:
        for (const auto& element : value.get_array()) {
            if (holdsNonFinite(element)) return true;
        }
        return false;
    case boost::json::kind::object:
        for (const auto& entry : value.get_object()) {
            if (holdsNonFinite(entry.value())) return true;
        }
        return false;
    default:
        return false;
    }
}

// Turns every infinity and NaN, at any depth, into null.
void nullNonFinite(Value& value) {
    if (value.is_double() && !std::isfinite(value.get_double())) {
        value = nullptr;
    } else if (value.is_array()) {
        for (auto& element : value.get_array()) nullNonFinite(element);
    } else if (value.is_object()) {
        for (auto& entry : value.get_object()) nullNonFinite(entry.value());
    }
}

// JSON lets U+2028 and U+2029 stand unescaped inside strings, but older
// script engines end a statement there. They only occur inside strings, so
// each can be replaced by its escape wherever it stands.
std::string escapeLineSeparators(std::string text) {
    // In UTF-8 the two separators are E2 80 A8 and E2 80 A9; other E2 80 sequences are left as
    // they are.
    size_t at = text.find("\xE2\x80");
    if (at == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    size_t done = 0;
    for (; at != std::string::npos; at = text.find("\xE2\x80", at + 1)) {
        // A lead pair in the last two bytes cannot be a whole separator, and no later match can be
        // either, so the rest is copied as it is.
        if (at + 2 >= text.size()) break;
        char last = text[at + 2];
        if (last != '\xA8' && last != '\xA9') continue;
        // Only the text since the previous replacement is copied, then the six-character escape.
        out.append(text, done, at - done);
        out += last == '\xA8' ? "\\u2028" : "\\u2029";
        done = at + 3;
    }
    out.append(text, done);
    return out;
}

// The serializer would write infinity and NaN as words no JSON reader takes.
std::string serializeFinite(const Value& value) {
    if (!holdsNonFinite(value)) return boost::json::serialize(value);
    Value copy = value;
    nullNonFinite(copy);
    return boost::json::serialize(copy);
}

}  // namespace

// Escaping runs over the finished text, after non-finite numbers have become null.
std::string writeJSON(const Value& value) { return escapeLineSeparators(serializeFinite(value)); }

namespace {
void writePretty(const Value& value, std::string& out, int depth) {
    // Two spaces per level of depth.
    auto indent = [&](int d) { out.append(static_cast<size_t>(d) * 2, ' '); };
    if (value.is_object()) {
        const auto& obj = value.get_object();
        // An empty object still spans two lines: at depth 1 it is "{", a newline, two spaces and
        // "}".
        if (obj.empty()) {
            out += "{\n";
            indent(depth);
            out += "}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& entry : obj) {
            if (!first) out += ",\n";
            first = false;
            indent(depth + 1);
            // Keys go through the serializer, so quotes and control characters in them are escaped
            // as JSON.
            out += boost::json::serialize(boost::json::string(entry.key()));
            out += " : ";
            writePretty(entry.value(), out, depth + 1);
        }
        out += "\n";
        indent(depth);
        out += "}";
    } else if (value.is_array()) {
        const auto& arr = value.get_array();
        if (arr.empty()) {
            out += "[\n";
            indent(depth);
            out += "]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : arr) {
            if (!first) out += ",\n";
            first = false;
            indent(depth + 1);
            writePretty(element, out, depth + 1);
        }
        out += "\n";
        indent(depth);
        out += "]";
    } else {
        // Scalars are written compactly, with a non-finite number as null.
        out += serializeFinite(value);
    }
}
}  // namespace

std::string writeJSONPretty(const Value& value) {
    std::string out;
    writePretty(value, out, 0);
    // The escape runs once over the whole text, keys included.
    return escapeLineSeparators(std::move(out));
}

}  // namespace platform::foundation
