#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/FileService.h"

namespace kestrane {

// What an archive may expand to. The sizes are the ones the archive
// declares; minizip stops reading an entry at its declared size, so an
// entry cannot write more.
struct ZipLimits {
    // Sum of the entries' sizes.
    uint64_t totalBytes = 1ULL * 1024 * 1024 * 1024;
    uint64_t entries = 100000;
    // The sum of the sizes over the archive file's own size. Deflate reaches
    // about 1,032 at most, so the ratio must sit well below that to catch
    // anything: pages, scripts and pictures stay under 20, so 100 leaves
    // room and still stops an archive of zeros long before it fills a disk.
    uint64_t ratio = 100;
    // Archives expanding to less than this are not held to the ratio.
    uint64_t ratioFloor = 16ULL * 1024 * 1024;
    // An entry's name: its bytes and its folders. Real archives stay far
    // below; the name joined to the destination must still be a path the
    // system takes (4,096 bytes).
    uint64_t nameBytes = 1024;
    uint64_t nameDepth = 128;
};

// Extracts a zip archive of the documents folder into a folder of the
// documents folder (minizip with zlib, no password). Nothing is written until
// the whole archive checked out: every entry name (one longer or deeper than
// the limits allow, a "..", an absolute name, a "\" separator, a drive letter,
// or a name that resolves to the destination itself such as "." refuses the
// whole archive, as does an encrypted entry; each name is read once, and each
// folder the names pass through is looked for once), the caps on what it
// would expand to (`Limits`), and what already stands in the destination (a
// file where the archive has a folder, a folder where it has a file, a link on
// the way to an entry). The entries are then extracted (on up to four
// threads, each with its own handle on the archive) into a temporary folder
// beside the destination and, once every checksum held, moved into place: a
// failed archive leaves the destination as it was. Existing files of the same
// name are replaced and other files kept. Error texts show at most the first
// 100 bytes of a name. Results as FileService: success gets
// {"pathURL": the destination folder's file URL text}.
class ZipService {
public:
    using Callback = FileService::Callback;
    static constexpr const char* kPathURLKey = "pathURL";

    using Limits = ZipLimits;

    static std::shared_ptr<ZipService> instance();

    bool unzipFileAtPath(const std::string& archivePath, const std::string& destinationPath,
                         const Callback& success, const Callback& failure) const;

    // Extracts an archive (absolute paths); the error text, or nothing on
    // success. The temporary folder is made in `stagingParent` (the
    // destination's parent when empty), which must be on the destination's
    // file system.
    static std::optional<std::string> extract(const std::string& archive, const std::string& destination,
                                              const Limits& limits = Limits{}, const std::string& stagingParent = {});
};

}  // namespace kestrane
