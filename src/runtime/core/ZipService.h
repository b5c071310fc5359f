#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/core/FileService.h"

namespace kestrane {

// Extracts a zip archive of the documents folder into a folder of the
// documents folder (minizip with zlib, no password). Every entry name is
// checked before anything is written: a "..", an absolute name, a "\"
// separator or a drive letter refuses the whole archive, as does an encrypted
// entry. Each file is written to a temporary file beside its target and put
// in place only once its checksum held, so a corrupt archive never destroys
// an existing file; existing files of the same name are otherwise replaced
// and other files kept. Results as FileService: success gets
// {"pathURL": the destination folder's file URL text}.
class ZipService {
public:
    using Callback = FileService::Callback;
    static constexpr const char* kPathURLKey = "pathURL";

    static std::shared_ptr<ZipService> instance();

    bool unzipFileAtPath(const std::string& archivePath, const std::string& destinationPath,
                         const Callback& success, const Callback& failure) const;

    // Extracts an archive (absolute paths); the error text, or nothing on success.
    static std::optional<std::string> extract(const std::string& archive, const std::string& destination);
};

}  // namespace kestrane
