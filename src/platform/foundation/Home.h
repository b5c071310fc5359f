#pragma once

#include <filesystem>

namespace platform::foundation {

// The application's home folder (the sandbox of the app on a phone), with the
// folders the platform guarantees: Documents, Library/Caches,
// Library/Preferences and tmp. Set once at start (`kestrane run --home`) or by
// a test; the folders are created when the home is set.
class Home {
public:
    static void setPath(const std::filesystem::path& home);
    static std::filesystem::path path();
    static std::filesystem::path documents();
    static std::filesystem::path caches();
    static std::filesystem::path preferences();
    static std::filesystem::path tmp();
    // The default when none was set: $KESTRANE_HOME, else ~/.kestrane/home.
    static std::filesystem::path defaultPath();
};

}  // namespace platform::foundation
