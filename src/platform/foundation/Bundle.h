#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace platform::foundation {

// A folder laid out like an app bundle: "Info.plist" at its root, resources
// beside it or in subfolders. Read-only; safe to share between threads.
class Bundle {
public:
    explicit Bundle(const std::filesystem::path& folder);

    // The bundle the process runs from. Set once at start (`setMain`); when
    // none was set, a bundle of the current working folder.
    static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);

    // Absolute and normalised.
    const std::filesystem::path& bundlePath() const { return path_; }

    // The root "Info.plist", read on first use. Empty when it is missing or
    // broken (a broken one is logged).
    const Dictionary& infoDictionary() const;
    // Null when absent. The pointer lives as long as the bundle.
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleIdentifier", or empty text.
    std::string bundleIdentifier() const;

    // The entry "name.type" ("name" when `type` is empty) at the bundle root or
    // in `subdirectory`; absent when it does not exist. Names may reach into
    // subfolders ("Application/application", "json"). "subdirectory/name.type"
    // is joined under the bundle by SafePath (absolute text refused): text that
    // leads out of the bundle, or names the bundle itself, is refused (absent).
    // Links the bundle itself holds are followed as they are.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
                                                         std::string_view subdirectory) const;

    // The resource "name.plist" read as a dictionary; nothing when it is absent,
    // broken or not a dictionary (the last two logged).
    std::optional<Dictionary> dictionaryFromPlistResource(std::string_view name) const;

    // What is wrong with the resource "name.plist": nothing when it is absent
    // or reads as a dictionary, otherwise the reason (naming the file). The
    // launch refuses a bundle whose own files are damaged.
    std::optional<std::string> damagedPlistResource(std::string_view name) const;

private:
    std::filesystem::path path_;
    mutable std::once_flag infoOnce_;
    mutable Dictionary info_;
};

}  // namespace platform::foundation
