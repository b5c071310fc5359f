/*
 * Writes a file through a temporary in the target's folder. open either opens the target's parent
 * folder or takes the one given, and creates a uniquely named ".tmp-" file there. write appends
 * through stdio. commit optionally flushes and fsyncs, closes the file and renames the temporary
 * over the name. Calls must come in the order open, any writes, commit. The first failure records
 * error_ and discards the temporary, and every later call answers false. The destructor discards
 * anything not committed.
 */
#include "runtime/core/AtomicFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Log.h"

namespace kestrane {

namespace fs = std::filesystem;
using platform::foundation::str;

AtomicFileWriter::AtomicFileWriter(std::string target, mode_t mode, bool durable)
    : target_(std::move(target)), name_(fs::path(target_).filename().string()), mode_(mode), durable_(durable) {}

AtomicFileWriter::AtomicFileWriter(std::shared_ptr<const SafeFolder> folder, std::string name, mode_t mode,
                                   bool durable)
    : folder_(std::move(folder)), name_(std::move(name)), mode_(mode), durable_(durable) {}

AtomicFileWriter::~AtomicFileWriter() {
    // Without a commit, the temporary file is closed and unlinked, and the target is untouched.
    if (!committed_) discard();
}

std::string AtomicFileWriter::shownTarget() const {
    if (!target_.empty()) return target_;
    // Used only for error text: the full target, or the folder's path for the name.
    return folder_ ? folder_->pathOf(name_) : name_;
}

bool AtomicFileWriter::fail(const std::string& what, const std::string& reason) {
    // Only the first failure's reason is kept; later failures still discard but do not overwrite
    // it.
    if (error_.empty()) error_ = str(what, " \"", shownTarget(), "\": ", reason);
    discard();
    return false;
}

void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty() && folder_) {
        // Unlinked relative to the opened folder, so the name is resolved in that same folder.
        folder_->unlink(temporary_);
        temporary_.clear();
    }
}

bool AtomicFileWriter::open() {
    if (!error_.empty()) return false;
    std::string reason;
    // The path constructor leaves folder_ empty, so the parent is opened here on the first open.
    if (!folder_ && !target_.empty()) folder_ = SafeFolder::openParentOf(target_, &reason);
    if (!folder_) return fail("Cannot write", reason.empty() ? "no folder" : reason);
    // Not derived from the target's name: any name the file system allows
    // (up to 255 bytes) must leave room for the temporary one.
    auto made = folder_->createUnique(".tmp-", mode_, &reason);
    if (!made) return fail("Cannot write", reason);
    // The pair holds the descriptor and the temporary's name; the name is kept so discard and
    // commit can find the file.
    temporary_ = made->second;
    file_ = ::fdopen(made->first, "wb");
    if (!file_) {
        // errno is saved before close, which may change it.
        int saved = errno;
        ::close(made->first);
        return fail("Cannot write", std::strerror(saved));
    }
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (!error_.empty() || !file_) return false;
    // An empty write is skipped and succeeds.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return fail("Cannot write", std::strerror(errno));
    return true;
}

bool AtomicFileWriter::commit() {
    if (!error_.empty() || !file_) return false;
    // fflush moves stdio's buffer to the descriptor before fsync pushes it to the disk; without
    // it, fsync would miss buffered bytes.
    if (durable_ && (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0))
        return fail("Cannot write", std::strerror(errno));
    if (std::fclose(file_) != 0) {
        // file_ is cleared before fail so that discard does not call fclose a second time on a
        // stream already closed.
        file_ = nullptr;
        return fail("Cannot write", std::strerror(errno));
    }
    file_ = nullptr;
    std::string reason;
    // The rename stays within the same folder. If it fails, discard unlinks the temporary and the
    // old target stays.
    if (!folder_->rename(temporary_, name_, &reason)) return fail("Cannot replace", reason);
    // The temporary is cleared and committed_ is set, so the destructor neither unlinks the
    // renamed file nor discards again.
    temporary_.clear();
    committed_ = true;
    return true;
}

}  // namespace kestrane
