/*
 * Declares the tab-bar entry record. Each accessor reads or writes one fixed key of the stored
 * dictionary, and the title lives under "title", not "name".
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/legacy/NVBaseModel.h"

namespace kestrane {

// One entry of the application document's "bottom_bars".
class NVTabItem : public NVBaseModel {
public:
    using NVBaseModel::NVBaseModel;

    // Links the tab to the feature it opens; featureId reads it only as a number.
    static constexpr const char* kFeatureIdKey = "feature_id";
    static constexpr const char* kNameKey = "title";
    // The tab bar resolves this path below the application folder when it loads the image.
    static constexpr const char* kImagePathKey = "image_path";
    static constexpr const char* kIdentifierKey = "identifier";
    static constexpr const char* kTargetURLKey = "target_url";

    std::optional<int64_t> featureId() const;
    void setFeatureId(int64_t id) { setValue(kFeatureIdKey, id); }
    std::optional<std::string> name() const { return stringForKey(kNameKey); }
    void setName(std::string_view name) { setString(kNameKey, name); }
    std::optional<std::string> imagePath() const { return stringForKey(kImagePathKey); }
    void setImagePath(std::string_view path) { setString(kImagePathKey, path); }
    // The key of the tab's page controller.
    std::optional<std::string> identifier() const { return stringForKey(kIdentifierKey); }
    void setIdentifier(std::string_view identifier) { setString(kIdentifierKey, identifier); }
    // Read-only: there is no setter, so it comes only from the server's dictionary or from
    // setValue.
    std::optional<std::string> targetURL() const { return stringForKey(kTargetURLKey); }
};

}  // namespace kestrane
