#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane {

// Secrets of ours, each item in a file only the user can read
// (Library/SecureStore/<item>, 0600 in a 0700 folder), never in the user
// defaults. Items are named by the runtime, not from outside.
class SecureStore {
public:
    static std::filesystem::path folder();
    // Replaces the item whole (written beside it, then renamed).
    static bool setSecret(std::string_view item, std::string_view secret);
    static std::optional<std::string> secret(std::string_view item);
    static void removeSecret(std::string_view item);
};

}  // namespace kestrane
