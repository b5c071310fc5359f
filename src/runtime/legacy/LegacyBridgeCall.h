#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"

namespace kestrane {

// The parameters of an older page's bridge call: texts by name.
using LegacyBridgeParameters = std::map<std::string, std::string>;

// The call URL as the page meant it: every "%3F" (upper-case F only) becomes "?".
std::string legacyBridgeRewrittenURLText(const std::string& absoluteText);

// The parameters of a call URL: after the first "?" (or, without one, the
// first "#"); pairs split on "&", then on the first "="; a pair without "="
// is dropped; keys and values percent-decoded as UTF-8 (a pair that does not
// decode is dropped); a later key replaces an earlier one.
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const std::string& absoluteText);
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const platform::foundation::URL& url);

// How a method reads its parameters; a missing text reads as missing/false/0.
// A truth value the platform's way: after leading spaces, an optional sign and
// zeros, Y, T (either case) or a digit 1-9.
bool legacyBoolValue(const std::optional<std::string>& text);
// The text's leading integer, 0 when it has none (no locale).
int64_t legacyIntValue(const std::optional<std::string>& text);
// The text's leading floating-point number, read without the locale; 0 when
// it has none.
double legacyDoubleValue(const std::optional<std::string>& text);
// A time in seconds: as legacyDoubleValue, and 0 when not finite or negative.
double legacyTimeValue(const std::optional<std::string>& text);

}  // namespace kestrane
