/*
 * Opens a path once, read-only and without blocking, and classifies it from a single stat. Only a
 * regular file keeps its descriptor and size. readAll then reads at most that size into a string
 * and closes the file, so a second call returns nothing.
 */
#include "platform/foundation/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::foundation {

namespace {
// `regular` is what a regular file counts as: Unreadable after a failed open, Regular after a
// successful one.
ReadableFile::Kind kindOf(const struct stat& st, ReadableFile::Kind regular) {
    if (S_ISDIR(st.st_mode)) return ReadableFile::Kind::Folder;
    if (S_ISREG(st.st_mode)) return regular;
    return ReadableFile::Kind::Other;
}
}  // namespace

ReadableFile ReadableFile::open(const std::string& path) {
    ReadableFile file;
    // Non-blocking, so that opening a FIFO never waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0) {
        // Missing, or there but not ours to open: only a stat tells which.
        if (errno == ENOENT || errno == ENOTDIR || ::stat(path.c_str(), &st) != 0) return file;
        file.kind_ = kindOf(st, Kind::Unreadable);
        return file;
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        file.kind_ = Kind::Unreadable;
        return file;
    }
    file.kind_ = kindOf(st, Kind::Regular);
    if (file.kind_ != Kind::Regular) {
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    // Stays 0 for every kind other than Regular.
    file.size_ = static_cast<size_t>(st.st_size);
    return file;
}

ReadableFile::~ReadableFile() { close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kind_(std::exchange(other.kind_, Kind::Missing)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        // Releases this file's own descriptor before taking over the other one's.
        close();
        fd_ = std::exchange(other.fd_, -1);
        kind_ = std::exchange(other.kind_, Kind::Missing);
        size_ = other.size_;
    }
    return *this;
}

void ReadableFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> ReadableFile::readAll() {
    if (fd_ < 0) return std::nullopt;
    bool failed = false;
    std::string data;
    // The bytes go straight into the string: no zero-filling first of what the read overwrites.
    data.resize_and_overwrite(size_, [&](char* buffer, size_t capacity) {
        size_t got = 0;
        while (got < capacity) {
            ssize_t n = ::read(fd_, buffer + got, capacity - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                return size_t(0);
            }
            if (n == 0) break;  // shrank since it was opened
            got += static_cast<size_t>(n);
        }
        return got;
    });
    // Closing here makes any later readAll return nothing.
    close();
    if (failed) return std::nullopt;
    return data;
}

}  // namespace platform::foundation
