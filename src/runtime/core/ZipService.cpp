/*
 * Extracts a zip archive in two phases, checking everything before anything is written. extract
 * lists every entry and refuses the whole archive on an unsafe name, an encrypted entry, a broken
 * Limits cap or a clash with what already stands in the destination. It then inflates the
 * remaining files into a StagingFolder, on one to four threads that share an atomic work index,
 * and moves the staged tree into the destination. Archive and StagingFolder close the minizip
 * handle and delete the temporary folder on every return path. unzipFileAtPath confines both paths
 * to the documents folder, chooses where to stage, and reports through the FileService callbacks.
 */
#include "runtime/core/ZipService.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {

// Sent to the failure callback when an error text comes back empty.
constexpr const char* kUnknownFailure = "Unzip failed for unknown reasons";
// Each extracting thread reuses one buffer of this size for every entry it inflates.
constexpr size_t kReadChunk = 256 * 1024;

// One archive entry as listEntries reads it; position lets any handle on the same archive jump
// straight back to the entry.
struct Entry {
    std::string name;
    // Bit 0 of the entry's general-purpose flag, which marks an encrypted entry.
    bool encrypted;
    // The uncompressed size the archive declares, which the limits are checked against.
    uint64_t size;
    unz64_file_pos position;
};

// Entries are inflated by this many threads at most, each with its own handle on the archive.
constexpr unsigned kExtractionThreads = 4;
// Below this, one thread does it all: starting more costs more than it saves.
constexpr uint64_t kBytesPerThread = 4 * 1024 * 1024;

// At most the first 100 bytes of a name (whole UTF-8 characters), for messages.
std::string shown(std::string_view name) {
    constexpr size_t kShown = 100;
    // A name of 100 bytes or fewer is returned whole.
    if (name.size() <= kShown) return std::string(name);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the first byte of a
    // character, which substr then leaves out: if byte 100 continues a two-byte character that
    // begins at byte 99, the shown text keeps 99 bytes.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return str(name.substr(0, cut), "…");
}

// Why a name may not be extracted, or nothing when it may. One pass over the name.
std::optional<std::string> unsafeName(const std::string& name, const ZipService::Limits& limits) {
    // The cheap whole-name checks run first; the name is then walked once, segment by segment.
    if (name.empty()) return "an entry without a name";
    if (name.size() > limits.nameBytes) return str("a name longer than ", limits.nameBytes, " bytes");
    if (name.find('\\') != std::string::npos) return "a \"\\\" separator";
    if (name.front() == '/') return "an absolute name";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "a drive letter";
    size_t start = 0;
    uint64_t depth = 0;
    // The `<=` lets the loop visit the empty segment after a trailing slash, so "a/" ends cleanly
    // once start passes the end.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        // Only a whole segment of exactly ".." is refused; "..a" and "a.." pass.
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return "a \"..\" step";
        // Only non-empty segments followed by a slash count as folders: "a/b/c.txt" has depth 2,
        // and so does "a//b/", so the file's own segment never adds depth.
        if (slash > start && slash < name.size() && ++depth > limits.nameDepth)
            return str("a name deeper than ", limits.nameDepth, " folders");
        start = slash + 1;
    }
    // "." or "a/..": the destination itself is no entry of it.
    if (!SafePath::isInside(name, SafePath::Absolute::Refused)) return "a name that is the destination itself";
    return std::nullopt;
}

// Turns a minizip status into words; UNZ_ERRNO reads errno, so this must be called right after the
// failing call.
std::string minizipError(int code) {
    switch (code) {
        case UNZ_BADZIPFILE: return "the archive is damaged";
        case UNZ_CRCERROR: return "a checksum does not match";
        case UNZ_ERRNO: return std::strerror(errno);
        case UNZ_PARAMERROR: return "bad parameter";
        case UNZ_INTERNALERROR: return "internal error";
        default: return str("error ", code);
    }
}

// Owns one minizip handle. get() is null when the file could not be opened as a zip, and the
// destructor closes only a handle that opened; copying is deleted so the handle is closed exactly
// once.
class Archive {
public:
    explicit Archive(const std::string& path) : file_(unzOpen64(path.c_str())) {}
    ~Archive() {
        if (file_) unzClose(file_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    unzFile get() const { return file_; }

private:
    unzFile file_;
};

// Removes the temporary folder whatever happens.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& parent) {
        std::string pattern = (parent / ".unzip-XXXXXX").string();
        // mkdtemp replaces the X's in place with a unique suffix and creates the folder; on
        // failure path_ stays empty and error_ keeps the reason.
        if (::mkdtemp(pattern.data())) path_ = pattern;
        else error_ = std::strerror(errno);
    }
    ~StagingFolder() {
        // Nothing to remove when mkdtemp failed.
        if (path_.empty()) return;
        std::error_code ignored;
        // Errors are ignored because a destructor has no way to report them.
        fs::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    fs::path path_;
    std::string error_;
};

// Every entry's name, encryption and size; the error text on failure.
std::optional<std::string> listEntries(unzFile zip, std::vector<Entry>& entries) {
    // Walks the central directory in archive order; the loop ends on the first status other than
    // UNZ_OK.
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // This first call only learns the name's length; the second reads the name into a buffer
        // one byte longer.
        status = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (status != UNZ_OK) break;
        std::vector<char> name(info.size_filename + 1, '\0');
        status = unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        if (status != UNZ_OK) break;
        std::string text(name.data(), info.size_filename);
        // A NUL inside the stored name would make the path seen by C file calls shorter than the
        // name that was checked, so the archive is refused.
        if (text.find('\0') != std::string::npos) return "an entry name holds a NUL character";
        unz64_file_pos position{};
        status = unzGetFilePos64(zip, &position);
        if (status != UNZ_OK) break;
        // Entries keep archive order, and extract later sorts files by index to read forward
        // through the archive.
        entries.push_back(Entry{std::move(text), (info.flag & 1) != 0, info.uncompressed_size, position});
        status = unzGoToNextFile(zip);
    }
    // A complete walk ends with UNZ_END_OF_LIST_OF_FILE; any other status, including one that
    // broke out of the loop, is reported as a read error.
    if (status != UNZ_END_OF_LIST_OF_FILE) return str("Cannot read the archive: ", minizipError(status));
    return std::nullopt;
}

std::optional<std::string> exceedsLimits(const std::vector<Entry>& entries, uint64_t archiveSize,
                                         const ZipService::Limits& limits) {
    if (entries.size() > limits.entries)
        return str("The archive holds ", entries.size(), " entries, more than the ", limits.entries, " allowed");
    uint64_t total = 0;
    for (const auto& entry : entries) {
        // The comparison is against totalBytes minus the running total, so the sum never overflows
        // and total stays at most totalBytes.
        if (entry.size > limits.totalBytes - total)
            return str("The archive would expand to more than ", limits.totalBytes, " bytes");
        total += entry.size;
    }
    // Integer ratio of expanded size to archive size, with a zero-byte archive counted as 1. For
    // example, 20 MiB from a 100 KiB archive gives 204, which is over the 16 MiB floor and at
    // least 100, so it is refused.
    if (total > limits.ratioFloor && total / std::max<uint64_t>(archiveSize, 1) >= limits.ratio)
        return str("The archive would expand to ", total, " bytes from ", archiveSize,
                   ", more than ", limits.ratio, " times its size");
    return std::nullopt;
}

// What stands in the destination must take the archive: no file where it has
// a folder, no folder where it has a file, no link on the way to an entry.
// The folders the names pass through form a tree, each step found by its own
// name under its parent's, so a name is read once whatever its depth; each
// folder is looked for on disk once, and none below one that is missing.
std::optional<std::string> conflicts(const std::vector<Entry>& entries, const std::string& destination) {
    // Key of one folder in the tree: its parent's node and its own segment, viewed inside the
    // entry's name, which stays valid because entries is not changed while the map lives.
    struct StepKey {
        uint32_t parent;
        std::string_view name;
        bool operator==(const StepKey& other) const { return parent == other.parent && name == other.name; }
    };
    struct StepHash {
        size_t operator()(const StepKey& key) const {
            // Mixes the parent node into the segment's hash, so equal names under different
            // folders get different keys.
            return std::hash<std::string_view>()(key.name) * 31 + key.parent;
        }
    };
    // Node 0 is the destination; a node's value: whether that folder is on disk.
    std::vector<bool> onDisk{true};
    std::unordered_map<StepKey, uint32_t, StepHash> steps;
    // symlink_status does not follow links, so a link is seen as a link; when the lookup errs, the
    // status reports nothing there.
    auto lookAt = [&](std::string_view relative) {
        std::error_code ec;
        return fs::symlink_status(destination + "/" + std::string(relative), ec);
    };
    for (const auto& entry : entries) {
        std::string_view name = entry.name;
        // A trailing slash marks a folder entry; it is stripped so that the last segment is
        // handled as a folder step.
        bool folder = name.back() == '/';
        while (!name.empty() && name.back() == '/') name.remove_suffix(1);
        // Each name starts its walk at the destination node.
        uint32_t node = 0;
        size_t start = 0;
        for (;;) {
            size_t slash = name.find('/', start);
            bool last = slash == std::string_view::npos;
            if (last) slash = name.size();
            std::string_view step = name.substr(start, slash - start);
            start = slash + 1;
            // For "a/b/c.txt", the steps "a" and "b" are folders and only "c.txt" reaches here.
            if (last && !folder) {
                // The entry's own file: no folder may stand there.
                if (onDisk[node] && fs::is_directory(lookAt(name)))
                    return str("\"", shown(name), "\" in the destination is a folder where the archive has a file");
                break;
            }
            if (!step.empty()) {
                // The new node's index is onDisk.size(), which the push_back below fills, so node
                // numbers and onDisk stay in step. A step seen before reuses its node and is never
                // looked for again.
                auto [it, made] = steps.try_emplace(StepKey{node, step}, static_cast<uint32_t>(onDisk.size()));
                if (made) {
                    bool present = false;
                    // Nothing can exist below a missing folder, so present stays false and no
                    // lookup is made.
                    if (onDisk[node]) {
                        // The path up to and including this step, checked without following links.
                        auto status = lookAt(name.substr(0, slash));
                        if (fs::is_symlink(status))
                            return str("\"", shown(name.substr(0, slash)), "\" in the destination is a link");
                        if (fs::exists(status) && !fs::is_directory(status))
                            return str("\"", shown(name.substr(0, slash)),
                                       "\" in the destination is a file where the archive has a folder");
                        present = fs::exists(status);
                    }
                    onDisk.push_back(present);
                }
                node = it->second;
            }
            // A folder entry's last segment was already handled above as a step.
            if (last) break;
        }
    }
    return std::nullopt;
}

// The current entry into `target`, whose folder exists.
std::optional<std::string> extractCurrent(unzFile zip, const std::string& name, const std::string& target,
                                          std::vector<char>& buffer) {
    // The target is opened before the entry, so a write failure is reported without reading the
    // archive; O_CLOEXEC keeps the descriptor out of any child process.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return str("Cannot write \"", shown(name), "\": ", std::strerror(errno));
    int status = unzOpenCurrentFile(zip);
    if (status != UNZ_OK) {
        ::close(fd);
        return str("Cannot read \"", shown(name), "\" in the archive: ", minizipError(status));
    }
    int read;
    // Reads until minizip returns 0 at the entry's end or a negative error; read keeps that value
    // for the checks below.
    while ((read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        // write may take only part of the chunk, so the rest is offered again; an EINTR retries
        // without counting any bytes.
        for (ssize_t done = 0; done < read;) {
            ssize_t written = ::write(fd, buffer.data() + done, static_cast<size_t>(read - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // errno is saved first because close and unzCloseCurrentFile may change it.
                int saved = errno;
                ::close(fd);
                unzCloseCurrentFile(zip);
                return str("Cannot write \"", shown(name), "\": ", std::strerror(saved));
            }
            done += written;
        }
    }
    // Closing checks the checksum of what was read.
    int closed = unzCloseCurrentFile(zip);
    if (::close(fd) != 0) return str("Cannot write \"", shown(name), "\": ", std::strerror(errno));
    if (read < 0) return str("Cannot read \"", shown(name), "\" in the archive: ", minizipError(read));
    if (closed != UNZ_OK) return str("Cannot extract \"", shown(name), "\": ", minizipError(closed));
    return std::nullopt;
}

// Moves what the staging folder holds into the destination: a folder the
// destination lacks goes over whole, one it has is merged entry by entry.
std::optional<std::string> moveIntoPlace(const fs::path& staging, const fs::path& destination) {
    std::error_code ec;
    // Errors from iteration, is_directory and symlink_status all land in ec and end the loop; the
    // check after the loop reports them.
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path target = destination / it->path().filename();
        bool folder = it->is_directory(ec);
        // A link standing there is replaced, never entered.
        auto existing = fs::symlink_status(target, ec);
        // Only a real folder in the destination, not a link to one, is merged into; anything else
        // is replaced by rename.
        if (folder && fs::is_directory(existing)) {
            if (auto error = moveIntoPlace(it->path(), target)) return error;
            continue;
        }
        // rename replaces an existing file or link of the same name in one step; it needs the
        // staging folder and the destination on one file system.
        if (::rename(it->path().c_str(), target.c_str()) != 0)
            return str("Cannot put \"", target.string(), "\" in place: ", std::strerror(errno));
    }
    if (ec) return str("Cannot read the extracted entries: ", ec.message());
    return std::nullopt;
}

}  // namespace

std::shared_ptr<ZipService> ZipService::instance() { return Instances::get<ZipService>(); }

std::optional<std::string> ZipService::extract(const std::string& archive, const std::string& destination,
                                               const Limits& limits, const std::string& stagingParent) {
    std::error_code ec;
    // The size read next feeds only the ratio check in exceedsLimits.
    if (!fs::is_regular_file(archive, ec)) return str("There is no archive at \"", archive, "\"");
    uint64_t archiveSize = fs::file_size(archive, ec);
    // Opened once and used both to list the entries and as the calling thread's extraction handle.
    Archive zip(archive);
    if (!zip.get()) return str("\"", fs::path(archive).filename().string(), "\" is not a zip archive");

    std::vector<Entry> entries;
    if (auto error = listEntries(zip.get(), entries)) return error;
    // Every name is checked before anything touches the disk, so one bad entry refuses the whole
    // archive.
    for (const auto& entry : entries) {
        if (auto reason = unsafeName(entry.name, limits))
            return str("The archive holds ", *reason, " (\"", shown(entry.name), "\"); nothing was extracted");
        if (entry.encrypted)
            return str("The archive holds an encrypted entry (\"", shown(entry.name), "\"); nothing was extracted");
    }
    if (auto error = exceedsLimits(entries, archiveSize, limits)) return str(*error, "; nothing was extracted");
    // Runs after the name checks and relies on them: every name is non-empty and has no ".." step.
    if (auto error = conflicts(entries, destination)) return str(*error, "; nothing was extracted");

    // Staging beside the destination keeps it on the same file system, so moveIntoPlace can
    // rename.
    fs::path parent = stagingParent.empty() ? fs::path(destination).parent_path() : fs::path(stagingParent);
    StagingFolder staging(parent);
    if (staging.path().empty()) return str("Cannot make a temporary folder in \"", parent.string(), "\": ", staging.error());
    // Staging inside the destination (the documents folder itself): an entry of that name would meet it.
    std::string stagingName = staging.path().filename().string();
    for (const auto& entry : entries) {
        // rfind from position 0 works as a prefix test.
        if (entry.name == stagingName || entry.name.rfind(stagingName + "/", 0) == 0)
            return str("The archive holds \"", shown(entry.name), "\", the name of the temporary folder; nothing was extracted");
    }

    // Every folder first, then the files; of several entries for one file the last wins, as
    // when they are written in order.
    std::vector<std::string> targets(entries.size());
    std::set<std::string> folders;
    std::map<std::string, size_t> lastWriter;
    // Targets are built under the staging folder. lastWriter is keyed by target, so a later index
    // overwrites an earlier one: if entries 3 and 7 are both "a.txt", only entry 7 is extracted.
    for (size_t i = 0; i < entries.size(); ++i) {
        auto target = SafePath::join(staging.path().string(), entries[i].name, SafePath::Absolute::Refused);
        if (!target) return str("Cannot extract \"", shown(entries[i].name), "\"");
        targets[i] = *target;
        if (entries[i].name.back() == '/') {
            folders.insert(*target);
        } else {
            // A file's parent folder is added too, so a file needs no folder entry of its own.
            folders.insert(fs::path(*target).parent_path().string());
            lastWriter[*target] = i;
        }
    }
    // The set is sorted, so a parent comes before its children, and create_directories makes any
    // folders in between.
    for (const auto& folder : folders) {
        fs::create_directories(folder, ec);
        // The staging prefix is cut off, leaving the entry's own path in the message.
        if (ec) return str("Cannot create the folder \"", folder.substr(staging.path().string().size()), "\": ", ec.message());
    }
    std::vector<size_t> files;
    uint64_t bytes = 0;
    for (const auto& [target, index] : lastWriter) {
        files.push_back(index);
        bytes += entries[index].size;
    }
    std::sort(files.begin(), files.end());  // archive order: reads go forward through the file

    // Shared by all threads: next hands out positions in files, failed stops threads from taking
    // more work after an error, and the mutex guards firstError.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::optional<std::string> firstError;
    auto work = [&](unzFile handle) {
        std::vector<char> buffer(kReadChunk);
        // Each thread takes the next position atomically, so every file is extracted once; after a
        // failure, a thread finishes only the entry it already holds.
        for (size_t at = next++; at < files.size() && !failed; at = next++) {
            const Entry& entry = entries[files[at]];
            unz64_file_pos position = entry.position;
            std::optional<std::string> error;
            // Each handle jumps to the entry's saved position, so threads need no shared cursor.
            int status = unzGoToFilePos64(handle, &position);
            if (status != UNZ_OK) error = str("Cannot read the archive: ", minizipError(status));
            else error = extractCurrent(handle, entry.name, targets[files[at]], buffer);
            if (error) {
                std::lock_guard lock(errorMutex);
                // Only the first error is kept; later errors from other threads are dropped.
                if (!firstError) firstError = std::move(error);
                failed = true;
            }
        }
    };
    // The smallest of four, the core count, one per 4 MiB plus one, and the file count. For 10 MiB
    // in 20 files on 8 cores, min(4, 8, 3, 20) gives 3 threads. With no files the result is 0, and
    // only the calling thread runs, with nothing to do.
    unsigned threads = static_cast<unsigned>(std::min<uint64_t>(
        {kExtractionThreads, std::max(1u, std::thread::hardware_concurrency()), bytes / kBytesPerThread + 1,
         files.size() + 0ULL}));
    std::vector<std::thread> helpers;
    std::vector<std::unique_ptr<Archive>> handles;
    // Thread 0 is the calling thread. Each helper opens its own Archive; if one fails to open,
    // extraction goes on with fewer threads.
    for (unsigned i = 1; i < threads; ++i) {
        auto handle = std::make_unique<Archive>(archive);
        if (!handle->get()) break;
        helpers.emplace_back(work, handle->get());
        // handles keeps each helper's Archive open until the function returns, which is after the
        // joins.
        handles.push_back(std::move(handle));
    }
    // The calling thread works too, on the handle that was used for listing.
    work(zip.get());
    for (auto& helper : helpers) helper.join();
    // On any error, staging is removed by its destructor and nothing has been moved into the
    // destination.
    if (firstError) return firstError;
    // Reached only after every file was written and its checksum held.
    return moveIntoPlace(staging.path(), destination);
}

bool ZipService::unzipFileAtPath(const std::string& archivePath, const std::string& destinationPath,
                                 const Callback& success, const Callback& failure) const {
    // Returns false so that each failure path is a single return; an empty reason becomes
    // kUnknownFailure.
    auto fail = [&](std::string reason) {
        if (reason.empty()) reason = kUnknownFailure;
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
        return false;
    };
    std::string documents = ApplicationPaths::instance()->documentsPath();
    // Both paths are resolved inside the documents folder; either one falling outside ends the
    // call before any file is touched.
    auto archive = SafePath::confined(documents, archivePath);
    auto destination = SafePath::confined(documents, destinationPath, SafePath::Target::Folder);
    if (!archive)
        return fail(str("Cannot unzip \"", archivePath, "\": it is not a file inside the documents folder"));
    if (!destination)
        return fail(str("Cannot unzip into \"", destinationPath, "\": it is not a folder inside the documents folder"));

    // The destination must exist before extract, which checks what stands in it and moves files
    // into it.
    FileService::instance()->createDirectoryPath(*destination);
    // Beside the destination, unless that would be outside the documents folder.
    std::string root = *SafePath::join(documents, "");
    // When the destination is the documents folder itself, its parent lies outside documents, so
    // staging goes inside the destination, where the stagingName check in extract applies.
    // Otherwise the empty string selects the destination's parent.
    std::string staging = *destination == root ? root : std::string();
    if (auto error = extract(*archive, *destination, Limits{}, staging)) return fail(*error);
    // Success receives the destination folder as file URL text under "pathURL".
    if (success) success(Dictionary{{kPathURLKey, URL::fileURLWithPath(*destination).absoluteString()}});
    return true;
}

}  // namespace kestrane
