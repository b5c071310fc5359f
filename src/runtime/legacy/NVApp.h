#pragma once

#include <optional>
#include <string>

#include "runtime/legacy/NVBaseModel.h"

namespace kestrane {

// The application document of the older flow (or the reduced record the
// older start path builds).
class NVApp : public NVBaseModel {
public:
    using NVBaseModel::NVBaseModel;

    static constexpr const char* kIdKey = "id";
    static constexpr const char* kAuthenticationKey = "authentication";
    static constexpr const char* kCommonResourcesUrlKey = "common_resources_url";
    static constexpr const char* kLinkTypesKey = "link_types";
    static constexpr const char* kSocialLinkType = "facebook";
    static constexpr const char* kSecretKeyKey = "secret_key";
    // Info.plist key of the social-login service's application id.
    static constexpr const char* kSocialLoginAppIDInfoKey = "NVSocialLoginAppID";
    static constexpr const char* kDefaultSocialLoginAppID = "000000000000000";

    // "id" as text: a number as its decimal text; nothing when absent.
    std::optional<std::string> appId() const;
    // Null when absent or not a dictionary.
    const platform::foundation::Dictionary* authentication() const;
    std::optional<std::string> commonResourcesUrl() const { return stringForKey(kCommonResourcesUrlKey); }
    void setCommonResourcesUrl(std::string_view url) { setString(kCommonResourcesUrlKey, url); }
    // The build's social-login application id when the authentication offers
    // the social login; nothing otherwise.
    std::optional<std::string> facebookAppID() const;
    // The "secret_key" of the first social-login entry. Never to be logged.
    std::optional<std::string> facebookSecretKey() const;

private:
    const platform::foundation::Dictionary* firstSocialLinkType() const;
};

}  // namespace kestrane
