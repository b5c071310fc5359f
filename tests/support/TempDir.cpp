/*
 * Creates and removes the throwaway folders tests work in, and reads, writes and stamps the files
 * inside them with whole-file binary I/O.
 */
#include "support/TempDir.h"

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrane::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::random_device random;
    // Each try uses a random suffix; create_directory reports false for a name that already
    // exists, so a collision just tries again, up to 100 times before throwing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / (prefix + "-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            // Stored with symlinks resolved, so path() is the folder's real location.
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& relative, const std::string& contents) const {
    fs::path target = path_ / relative;
    writeFile(target, contents);
    return target;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    // This overload throws when the folders cannot be made.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::optional<FileStamp> fileStamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Modification time as one nanosecond count: 2 s and 5 ns give 2000000005.
    return FileStamp{st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace kestrane::test
