#include "runtime/legacy/SecureStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "runtime/legacy/LegacyFileNames.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {

std::optional<fs::path> itemPath(std::string_view item) {
    if (!LegacyFileNames::isPlainComponent(item)) {
        Log::error(str("A secure-store item needs a plain name: ", item));
        return std::nullopt;
    }
    return SecureStore::folder() / std::string(item);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

fs::path SecureStore::folder() { return Home::path() / "Library" / "SecureStore"; }

bool SecureStore::setSecret(std::string_view item, std::string_view secret) {
    auto path = itemPath(item);
    if (!path) return false;
    std::error_code ec;
    fs::create_directories(folder(), ec);
    ::chmod(folder().c_str(), 0700);
    fs::path temporary = folder() / ("." + std::string(item) + "." + UUID::UUIDString());
    // Made 0600 from the start, so the secret is never readable by others.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::error(str("The secure store could not write ", item, ": ", std::strerror(errno)));
        return false;
    }
    bool written = writeAll(fd, secret) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written) fs::rename(temporary, *path, ec);
    if (!written || ec) {
        Log::error(str("The secure store could not write ", item));
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<std::string> SecureStore::secret(std::string_view item) {
    auto path = itemPath(item);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SecureStore::removeSecret(std::string_view item) {
    auto path = itemPath(item);
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
}

}  // namespace kestrane
