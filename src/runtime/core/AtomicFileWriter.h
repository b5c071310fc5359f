#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane {

// Writes a file so that it appears whole or not at all: the bytes go to a
// temporary file beside the target, which replaces the target only on
// `commit`. Dropped without a commit, the temporary file is removed and the
// target is left as it was. The target's folder must exist. The file gets
// `mode`; one that others may not read is never readable by them on the way.
// A durable writer also flushes the bytes to the disk before the replacement,
// so that a crash right after it cannot leave an empty file in place (worth
// its cost for secrets, not for every extracted file).
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string target, mode_t mode = 0644, bool durable = false);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Each answers false and keeps the reason (`error`) once anything failed.
    bool open();
    bool write(std::string_view bytes);
    bool commit();

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what, int errorNumber);
    void discard();

    std::string target_;
    mode_t mode_;
    bool durable_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool committed_ = false;
};

}  // namespace kestrane
