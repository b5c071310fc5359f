/*
 * Keeps each secret item in its own file under the home's Library/SecureStore folder. Every path
 * is built by itemPath, which checks the name with LegacyFileNames::isPlainComponent first. Writes
 * go through a durable atomic writer created with owner-only permissions, and reads and removals
 * use the same path. All methods are static; the only state they share is the folder on disk.
 */
#include "runtime/legacy/SecureStore.h"

#include <sys/stat.h>

#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadableFile.h"
#include "runtime/core/AtomicFileWriter.h"
#include "runtime/legacy/LegacyFileNames.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {

// Refuses and logs any name that isPlainComponent rejects. The nullopt makes each public method
// stop before touching the disk: false, nullopt or nothing.
std::optional<fs::path> itemPath(std::string_view item) {
    if (!LegacyFileNames::isPlainComponent(item)) {
        Log::error(str("A secure-store item needs a plain name: ", item));
        return std::nullopt;
    }
    return SecureStore::folder() / std::string(item);
}

}  // namespace

fs::path SecureStore::folder() { return Home::path() / "Library" / "SecureStore"; }

bool SecureStore::setSecret(std::string_view item, std::string_view secret) {
    auto path = itemPath(item);
    if (!path) return false;
    std::error_code ec;
    // Folder-creation errors go into ec instead of being thrown. If the folder still cannot be
    // used, the writer's open fails and that failure is logged below.
    fs::create_directories(folder(), ec);
    ::chmod(folder().c_str(), 0700);
    // Made 0600 from the start, so the secret is never readable by others.
    AtomicFileWriter writer(path->string(), 0600, /*durable=*/true);
    // The && chain stops at the first step that fails, so commit runs only after a full write.
    if (!(writer.open() && writer.write(secret) && writer.commit())) {
        Log::error(str("The secure store could not write ", item, ": ", writer.error()));
        return false;
    }
    return true;
}

std::optional<std::string> SecureStore::secret(std::string_view item) {
    auto path = itemPath(item);
    if (!path) return std::nullopt;
    return ReadableFile::open(path->string()).readAll();
}

void SecureStore::removeSecret(std::string_view item) {
    auto path = itemPath(item);
    if (!path) return;
    std::error_code ec;
    // Errors go into ec and are dropped, so removing an item that does not exist does nothing.
    fs::remove(*path, ec);
}

}  // namespace kestrane
