#pragma once

// String-keyed dictionaries are Boost.JSON objects. Records that pages, files
// and servers supply are read through these helpers only, by dotted key path
// ("parameters.url"), with the platform's value conversions.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

using Dictionary = boost::json::object;
using Array = boost::json::array;
using Value = boost::json::value;

// --- key paths -------------------------------------------------------------

// The value at a dotted key path, or null when any step is missing or not a dictionary.
const Value* valueAtKeyPath(const Dictionary& dict, std::string_view keyPath);
Value* valueAtKeyPath(Dictionary& dict, std::string_view keyPath);
// Present and not JSON null.
bool hasValueAtKeyPath(const Dictionary& dict, std::string_view keyPath);
// Sets the value, creating (or replacing non-dictionary) intermediate steps.
void setValueAtKeyPath(Dictionary& dict, std::string_view keyPath, Value value);
bool removeValueAtKeyPath(Dictionary& dict, std::string_view keyPath);

// Typed reads. `stringAtKeyPath` answers only real strings; the converting
// reads follow the platform's rules below.
std::optional<std::string> stringAtKeyPath(const Dictionary& dict, std::string_view keyPath);
std::string stringAtKeyPath(const Dictionary& dict, std::string_view keyPath,
                            std::string_view fallback);
const Dictionary* dictionaryAtKeyPath(const Dictionary& dict, std::string_view keyPath);
const Array* arrayAtKeyPath(const Dictionary& dict, std::string_view keyPath);
bool boolAtKeyPath(const Dictionary& dict, std::string_view keyPath, bool fallback = false);
int64_t integerAtKeyPath(const Dictionary& dict, std::string_view keyPath, int64_t fallback = 0);
double doubleAtKeyPath(const Dictionary& dict, std::string_view keyPath, double fallback = 0);

// --- the platform's value conversions ---------------------------------------

// Text: after leading blanks, a sign and leading zeros, true when the first
// character is Y, y, T, t or a digit 1-9. Number: non-zero. Anything else: false.
bool boolValue(const Value& value);
bool boolValueOfText(std::string_view text);
// Text: the decimal integer it begins with (after blanks, with a sign), 0 when none;
// saturates at the 64-bit limits. Number: its integer part. Boolean: 0 or 1.
int64_t integerValue(const Value& value);
int64_t integerValueOfText(std::string_view text);
// Text: the decimal number it begins with, 0 when none.
double doubleValue(const Value& value);
double doubleValueOfText(std::string_view text);
// Text as it is; numbers and booleans as their decimal text ("1" for true);
// nothing for other kinds.
std::optional<std::string> stringValue(const Value& value);
// The shortest decimal text of a number ("3", "1.5", "-20").
std::string numberText(const Value& value);
bool isNumber(const Value& value);

// --- JSON text ---------------------------------------------------------------

// Parses JSON text. Null values inside dictionaries are left out (at every level),
// as the runtime never keeps a null. On failure answers nothing and sets `error`.
std::optional<Value> parseJSON(std::string_view text, std::string* error = nullptr);
// The same, answering only a top-level dictionary.
std::optional<Dictionary> parseJSONObject(std::string_view text, std::string* error = nullptr);
// Drops the null entries of every dictionary inside `value`.
void removeNulls(Value& value);
// Compact JSON text. Infinities and NaN are written as null, so the text is
// always valid JSON.
std::string writeJSON(const Value& value);
// Indented by two blanks, `"key" : value`, one entry a line; numbers as `writeJSON`.
std::string writeJSONPretty(const Value& value);

}  // namespace platform::foundation
