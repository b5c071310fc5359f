#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The runtime's file operations. Results go to a success and a failure closure,
// each taking one dictionary ({"errorDescription": ...} on failure).
class FileService {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    static std::shared_ptr<FileService> instance();

    // Reads an absolute path; logs when nothing is there. Nothing when missing.
    std::optional<std::string> dataFromAbsolutePath(const std::string& path) const;
    // The same, decoded as UTF-8 (nothing when not valid UTF-8).
    std::optional<std::string> stringFromAbsolutePath(const std::string& path) const;

    // Removes a documents entry with everything below it. A symbolic link is
    // removed itself, never followed. The documents folder itself ("", ".", "/")
    // is refused.
    bool removeItemFromDocumentsAtPath(const std::string& path, const Callback& success,
                                       const Callback& failure) const;
    bool removeItemFromDocumentsAtPath(const std::string& path) const;

    // Makes `link` a symbolic link to `target`; an existing entry at `link` stays.
    bool symbolicLinkFrom(const std::string& target, const std::string& link) const;
};

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);

}  // namespace kestrane
