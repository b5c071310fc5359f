#include "runtime/core/AtomicFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Log.h"

namespace kestrane {

namespace fs = std::filesystem;
using platform::foundation::str;

AtomicFileWriter::AtomicFileWriter(std::string target, mode_t mode, bool durable)
    : target_(std::move(target)), mode_(mode), durable_(durable) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) discard();
}

bool AtomicFileWriter::fail(const std::string& what, int errorNumber) {
    if (error_.empty()) error_ = str(what, " \"", target_, "\": ", std::strerror(errorNumber));
    discard();
    return false;
}

void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool AtomicFileWriter::open() {
    if (!error_.empty()) return false;
    fs::path target(target_);
    // Not derived from the target's name: any name the file system allows
    // (up to 255 bytes) must leave room for the temporary one.
    std::string pattern = (target.parent_path() / ".tmp-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail("Cannot write", errno);
    temporary_ = pattern;
    // mkstemp makes the file 0600; give it the mode asked for.
    ::fchmod(fd, mode_);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        int saved = errno;
        ::close(fd);
        return fail("Cannot write", saved);
    }
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (!error_.empty() || !file_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return fail("Cannot write", errno);
    return true;
}

bool AtomicFileWriter::commit() {
    if (!error_.empty() || !file_) return false;
    if (durable_ && (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0)) return fail("Cannot write", errno);
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        return fail("Cannot write", errno);
    }
    file_ = nullptr;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("Cannot replace", errno);
    temporary_.clear();
    committed_ = true;
    return true;
}

}  // namespace kestrane
