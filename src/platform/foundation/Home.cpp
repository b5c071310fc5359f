/*
 * Keeps the process's home folder in a mutex-guarded static path and derives the four standard
 * subfolders from it. Setting a path makes it absolute and lexically normal, creates the
 * subfolders (logging each failure rather than throwing), and only then stores it. The first read
 * with nothing set falls back to the default taken from the environment.
 */
#include "platform/foundation/Home.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/Log.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {
std::mutex homeMutex;
fs::path& current() {
    static fs::path home;
    return home;
}

void createFolders(const fs::path& home) {
    std::error_code ec;
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        fs::create_directories(home / sub, ec);
        if (ec) Log::error(str("Cannot create ", (home / sub).string(), ": ", ec.message()));
    }
}
}  // namespace

fs::path Home::defaultPath() {
    if (const char* env = std::getenv("KESTRANE_HOME"); env && *env) return env;
    const char* user = std::getenv("HOME");
    return fs::path(user && *user ? user : "/tmp") / ".kestrane" / "home";
}

void Home::setPath(const fs::path& home) {
    fs::path absolute = fs::absolute(home).lexically_normal();
    createFolders(absolute);
    std::lock_guard lock(homeMutex);
    current() = absolute;
}

fs::path Home::path() {
    {
        std::lock_guard lock(homeMutex);
        if (!current().empty()) return current();
    }
    // The lock is released before setPath, which takes it itself. Two first readers may both get
    // here and both create the folders; the later store wins.
    setPath(defaultPath());
    std::lock_guard lock(homeMutex);
    return current();
}

fs::path Home::documents() { return path() / "Documents"; }
fs::path Home::caches() { return path() / "Library" / "Caches"; }
fs::path Home::preferences() { return path() / "Library" / "Preferences"; }
fs::path Home::tmp() { return path() / "tmp"; }

}  // namespace platform::foundation
