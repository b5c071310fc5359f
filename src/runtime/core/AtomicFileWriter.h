#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/SafePath.h"

namespace kestrane {

// Writes a file so that it appears whole or not at all: the bytes go to a
// temporary file beside the target, which replaces the target only on
// `commit`. Dropped without a commit, the temporary file is removed and the
// target is left as it was. The target's folder must exist; it is opened
// once and the file is made, written and renamed relative to it, so the
// bytes never go anywhere else. The file gets `mode`; one that others may
// not read is never readable by them on the way. A durable writer also
// flushes the bytes to the disk before the replacement, so that a crash
// right after it cannot leave an empty file in place (worth its cost for
// secrets, not for every extracted file).
class AtomicFileWriter {
public:
    using SafeFolder = platform::foundation::SafeFolder;

    // A path the runtime made itself: its folder is opened as it stands.
    explicit AtomicFileWriter(std::string target, mode_t mode = 0644, bool durable = false);
    // `name` in a folder opened without links (outside input).
    AtomicFileWriter(std::shared_ptr<const SafeFolder> folder, std::string name, mode_t mode = 0644,
                     bool durable = false);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Each answers false and keeps the reason (`error`) once anything failed.
    bool open();
    bool write(std::string_view bytes);
    bool commit();

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what, const std::string& reason);
    void discard();
    std::string shownTarget() const;

    std::string target_;
    std::shared_ptr<const SafeFolder> folder_;
    std::string name_;
    mode_t mode_;
    bool durable_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool committed_ = false;
};

}  // namespace kestrane
