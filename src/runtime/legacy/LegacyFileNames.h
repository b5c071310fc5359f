#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrane {

// The names the older flow gives its files from outside text: feature and
// document names, and the local-storage name of a URL.
class LegacyFileNames {
public:
    // One plain path component: not empty, not "." or "..", no "/", "\" or NUL.
    static bool isPlainComponent(std::string_view name);
    // `folder` + "/" + `name` when the name is one plain component.
    static std::optional<std::string> fileInFolder(std::string_view folder, std::string_view name);
    // The URL text as one file name: percent-escaped ("%" included, so two
    // texts never share a name), then every "/" as "%2F" and ":" as "%3A".
    // A name longer than 255 bytes becomes "%sha1-" and the text's SHA-1,
    // which no escaped name can spell ("%" there is always followed by hex).
    static std::string localStorageFileName(std::string_view urlText);

    static constexpr size_t kMaxFileNameBytes = 255;
};

}  // namespace kestrane
