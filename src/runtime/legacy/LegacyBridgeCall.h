#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"

namespace kestrane {

// The parameters of an older page's bridge call: texts by name.
using LegacyBridgeParameters = std::map<std::string, std::string>;

// The call URL as the page meant it: every "%3F" (upper-case F only) becomes "?".
std::string legacyBridgeRewrittenURLText(const std::string& absoluteText);

// The parameters of a call URL: after the first "?" (or, without one, the
// first "#"); pairs split on "&", then on the first "="; a pair without "="
// is dropped; keys and values percent-decoded as UTF-8 (a pair that does not
// decode is dropped); a later key replaces an earlier one. An empty key or
// value is kept as empty text ("=1" stores "1" under "").
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const std::string& absoluteText);
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const platform::foundation::URL& url);

// How a method reads its parameters; a missing text reads as missing/false/0.
// A truth value the platform's way: after leading spaces, an optional sign and
// zeros, Y, T (either case) or a digit 1-9.
bool legacyBoolValue(const std::optional<std::string>& text);
// The text's leading integer, 0 when it has none (no locale); clamped to the
// range of int64_t.
int64_t legacyIntValue(const std::optional<std::string>& text);
// The text's leading floating-point number, read without the locale; 0 when
// it has none ("nan" and "inf" are no numbers here; "1e400" is infinite).
double legacyDoubleValue(const std::optional<std::string>& text);
// A time in seconds: as legacyDoubleValue, and 0 when not finite or negative.
double legacyTimeValue(const std::optional<std::string>& text);

// Tests watch what the dispatcher hands each operation: the method and its
// arguments as "name=value" texts ("name=(none)" for a missing one). Nothing
// is observed while no observer is set.
using LegacyBridgeCallObserver =
    std::function<void(const std::string& method, const std::vector<std::string>& arguments)>;
void setLegacyBridgeCallObserver(LegacyBridgeCallObserver observer);
const LegacyBridgeCallObserver& legacyBridgeCallObserver();

}  // namespace kestrane
