#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/legacy/NVBaseModel.h"

namespace kestrane {

// One entry of the application document's "features".
class NVFeature : public NVBaseModel {
public:
    using NVBaseModel::NVBaseModel;

    static constexpr const char* kIdKey = "id";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kZipUrlKey = "zip_url";
    static constexpr const char* kBaseZipUrlKey = "base_zip_url";
    static constexpr const char* kAssetZipUrlKey = "assets_zip_url";

    // Nothing when "id" is absent or not a number.
    std::optional<int64_t> featureId() const;
    void setFeatureId(int64_t id) { setValue(kIdKey, id); }
    std::optional<std::string> name() const { return stringForKey(kNameKey); }
    void setName(std::string_view name) { setString(kNameKey, name); }
    std::optional<std::string> zipUrl() const { return stringForKey(kZipUrlKey); }
    void setZipUrl(std::string_view url) { setString(kZipUrlKey, url); }
    std::optional<std::string> baseZipUrl() const { return stringForKey(kBaseZipUrlKey); }
    void setBaseZipUrl(std::string_view url) { setString(kBaseZipUrlKey, url); }
    std::optional<std::string> assetZipUrl() const { return stringForKey(kAssetZipUrlKey); }
    void setAssetZipUrl(std::string_view url) { setString(kAssetZipUrlKey, url); }

    // "Name: <name> Feature Id: <id>".
    std::string description() const;

    // The feature's local start page, Documents/Application/<name>/index.html;
    // nothing when the name is not one plain file name.
    std::optional<std::string> rootPath() const;
};

}  // namespace kestrane
