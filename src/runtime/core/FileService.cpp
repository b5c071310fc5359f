/*
 * Reads, writes, removes, copies and links files for the runtime. Relative reads go through
 * dataUnder, which joins the path under a base folder with SafePath and reads the whole file; the
 * string readers then drop bytes that are not UTF-8. Writes and removals check the path against
 * the documents folder, open the folder holding the target through SafeFolder, act on the entry by
 * name inside it, and answer through answer or refuse before returning. The absolute-path helpers
 * hand the path to std::filesystem as given.
 */
#include "runtime/core/FileService.h"

#include <filesystem>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/URL.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/AtomicFileWriter.h"
#include "runtime/core/SafePath.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::foundation::SafeFolder;

namespace {

constexpr const char* kMoveFailure = "MOVE ITEM AT PATH FAILURE";

// A value passes only when it is present and valid UTF-8, so a missing file and undecodable bytes
// look the same to the caller.
std::optional<std::string> utf8(std::optional<std::string> data) {
    if (!data || !TextDecoding::isValidUTF8(*data)) return std::nullopt;
    return data;
}

// answer and refuse also supply the operation's return value, true and false, so a caller can
// notify and return in one statement. A null callback is skipped.
bool answer(const FileService::Callback& callback, Dictionary dictionary) {
    if (callback) callback(dictionary);
    return true;
}

bool refuse(const FileService::Callback& failure, const std::string& reason) {
    if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
    return false;
}

}  // namespace

std::shared_ptr<FileService> FileService::instance() { return Instances::get<FileService>(); }

std::optional<std::string> FileService::contentsOfRegularFile(const std::string& path) {
    return ReadableFile::open(path).readAll();
}

std::optional<std::string> FileService::dataUnder(const std::string& base, const std::string& path) const {
    // join yields nothing when the joined path would leave base, which is what the log below
    // reports.
    auto file = SafePath::join(base, path);
    if (!file) {
        Log::error(str("Refusing to read \"", path, "\": it leads out of ", base));
        return std::nullopt;
    }
    return contentsOfRegularFile(*file);
}

std::optional<std::string> FileService::dataFromBundlePath(const std::string& path) const {
    // Each base folder is asked of ApplicationPaths at call time rather than kept.
    return dataUnder(ApplicationPaths::instance()->bundlePath(), path);
}

std::optional<std::string> FileService::dataFromDocumentsPath(const std::string& path) const {
    return dataUnder(ApplicationPaths::instance()->documentsPath(), path);
}

std::optional<std::string> FileService::dataFromApplicationPath(const std::string& path) const {
    return dataUnder(ApplicationPaths::instance()->applicationPath(), path);
}

std::optional<std::string> FileService::dataFromAbsolutePath(const std::string& path) const {
    std::error_code ec;
    // An error from exists is treated like a missing file; the error code keeps it from throwing.
    if (!fs::exists(path, ec)) {
        Log::info(str("File does not exist at ", path));
        return std::nullopt;
    }
    return contentsOfRegularFile(path);
}

std::optional<std::string> FileService::stringFromBundlePath(const std::string& path) const {
    return utf8(dataFromBundlePath(path));
}

std::optional<std::string> FileService::stringFromDocumentsPath(const std::string& path) const {
    return utf8(dataFromDocumentsPath(path));
}

std::optional<std::string> FileService::stringFromApplicationPath(const std::string& path) const {
    return utf8(dataFromApplicationPath(path));
}

std::optional<std::string> FileService::stringFromAbsolutePath(const std::string& path) const {
    return utf8(dataFromAbsolutePath(path));
}

bool FileService::writeData(const std::string& data, const std::string& path, const Callback& success,
                            const Callback& failure) const {
    std::string documents = ApplicationPaths::instance()->documentsPath();
    auto file = SafePath::join(documents, path);
    // Both checks must pass: the join must stay under documents and the relative path itself must
    // satisfy isInside.
    if (!file || !SafePath::isInside(path)) {
        return refuse(failure, str("Cannot write \"", path, "\": it is not a file inside the documents folder"));
    }
    std::string name, reason;
    // With Create::Yes the folders on the way are made; name receives the entry name the writer
    // uses, and reason is filled on failure.
    auto folder = SafeFolder::openHolding(documents, path, SafeFolder::Create::Yes, name, &reason);
    if (!folder) return refuse(failure, str("Cannot write \"", path, "\": ", reason));
    AtomicFileWriter writer(folder, name);
    // open, write and commit run in order and stop at the first failure, whose text writer.error()
    // supplies.
    if (!(writer.open() && writer.write(data) && writer.commit())) return refuse(failure, writer.error());
    // The URL comes from the joined path, not from the opened folder.
    return answer(success, Dictionary{{kFileURLKey, URL::fileURLWithPath(*file).absoluteString()}});
}

bool FileService::writeString(const std::string& text, const std::string& path, const Callback& success,
                              const Callback& failure) const {
    // The text goes out byte for byte; no encoding check is made here.
    return writeData(text, path, success, failure);
}

bool FileService::createDirectoryPath(const std::string& path) const {
    std::error_code ec;
    // The error is dropped, so an existing folder and a failure both return true.
    fs::create_directories(path, ec);
    return true;
}

bool FileService::moveItemAtPath(const std::string& source, const std::string& destination) const {
    std::error_code ec;
    // increment(ec) records a failure instead of throwing, and !ec ends the loop on it; it != end
    // marks normal exhaustion.
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code copyError;
        // recursive copies a folder's contents and copy_symlinks copies links as links. Without an
        // overwrite option, an existing destination file is an error that is logged.
        fs::copy(it->path(), fs::path(destination) / it->path().filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
        if (copyError) Log::error(str(kMoveFailure, " ", it->path().string(), ": ", copyError.message()));
    }
    // This reports a source that could not be opened or walked; the method still returns true.
    if (ec) Log::error(str(kMoveFailure, " ", source, ": ", ec.message()));
    return true;
}

bool FileService::removeItemFromDocumentsAtPath(const std::string& path, const Callback& success,
                                                const Callback& failure) const {
    std::string documents = ApplicationPaths::instance()->documentsPath();
    // isInside is checked on the relative path first, then join confirms it stays under documents.
    if (!SafePath::isInside(path) || !SafePath::join(documents, path)) {
        return refuse(failure, str("Cannot remove \"", path, "\": it is not an entry inside the documents folder"));
    }
    std::string name, reason;
    // Create::No so that nothing is made while looking for the target.
    auto folder = SafeFolder::openHolding(documents, path, SafeFolder::Create::No, name, &reason);
    // A folder missing on the way is a missing entry; a link on the way refuses.
    if (!folder && !SafePath::confined(documents, path))
        return refuse(failure, str("Cannot remove \"", path, "\": ", reason));
    // A missing folder that was still confined, or a folder without the entry, both read as a
    // missing entry.
    if (!folder || !folder->holds(name)) {
        return refuse(failure, str("\"", path, "\" couldn't be removed because it doesn't exist."));
    }
    // A link is an entry of its own, removed without following it.
    if (!folder->remove(name, &reason)) return refuse(failure, reason);
    return answer(success, Dictionary{});
}

bool FileService::removeItemFromDocumentsAtPath(const std::string& path) const {
    // With null callbacks the result is only the return value.
    return removeItemFromDocumentsAtPath(path, {}, {});
}

bool FileService::symbolicLinkFrom(const std::string& target, const std::string& link) const {
    std::error_code ec;
    // A failure, including a path at link that is already taken, shows only as false.
    fs::create_symlink(target, link, ec);
    return !ec;
}

}  // namespace kestrane
