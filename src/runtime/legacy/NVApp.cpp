/*
 * Reads the application record's fields out of its stored dictionary. The id comes back as text
 * and the authentication as a dictionary. The social-login settings come from the first entry
 * named "facebook" in the authentication's "link_types".
 */
#include "runtime/legacy/NVApp.h"

#include "platform/foundation/Bundle.h"

namespace kestrane {

using namespace platform::foundation;

std::optional<std::string> NVApp::appId() const {
    const Value* value = valueForKey(kIdKey);
    if (!value) return std::nullopt;
    return stringValue(*value);
}

const Dictionary* NVApp::authentication() const {
    const Value* value = valueForKey(kAuthenticationKey);
    return value && value->is_object() ? &value->get_object() : nullptr;
}

const Dictionary* NVApp::firstSocialLinkType() const {
    const Dictionary* auth = authentication();
    if (!auth) return nullptr;
    const Array* types = arrayAtKeyPath(*auth, kLinkTypesKey);
    if (!types) return nullptr;
    for (const Value& entry : *types) {
        // Entries that are not dictionaries are skipped, and the search goes on past them.
        if (!entry.is_object()) continue;
        if (stringAtKeyPath(entry.get_object(), "name") == kSocialLinkType) return &entry.get_object();
    }
    return nullptr;
}

std::optional<std::string> NVApp::facebookAppID() const {
    // Without a social-login entry there is no app id, even when Info.plist sets one.
    if (!firstSocialLinkType()) return std::nullopt;
    if (const Value* setting = Bundle::main()->objectForInfoDictionaryKey(kSocialLoginAppIDInfoKey)) {
        // A setting that gives no text, or empty text, falls back to the built-in default id.
        if (auto text = stringValue(*setting); text && !text->empty()) return text;
    }
    return std::string(kDefaultSocialLoginAppID);
}

std::optional<std::string> NVApp::facebookSecretKey() const {
    const Dictionary* entry = firstSocialLinkType();
    if (!entry) return std::nullopt;
    return stringAtKeyPath(*entry, kSecretKeyKey);
}

}  // namespace kestrane
