#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform::foundation {

// A file opened for reading with one open and one fstat: what is there (nothing,
// a folder, a regular file, something else), its size, and its bytes in one
// read into a buffer of that size. Opening never blocks on a FIFO or a device.
// Movable; closes the file when done with it.
class ReadableFile {
public:
    enum class Kind {
        Missing,     // nothing there (as far as the path can be followed)
        Unreadable,  // a regular file that cannot be opened
        Folder,
        Other,       // a FIFO, a socket, a device
        Regular,
    };

    // A missing file.
    ReadableFile() = default;
    static ReadableFile open(const std::string& path);
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    Kind kind() const { return kind_; }
    // Something is there, readable or not (what a stat that succeeds says).
    bool exists() const { return kind_ != Kind::Missing; }
    bool isRegular() const { return kind_ == Kind::Regular; }
    // The size of a regular file when it was opened.
    size_t size() const { return size_; }

    // The whole regular file, or nothing when it is not one or a read fails.
    // Reads at most the size it had when opened. Closes the file.
    std::optional<std::string> readAll();

private:
    void close();

    int fd_ = -1;
    Kind kind_ = Kind::Missing;
    size_t size_ = 0;
};

}  // namespace platform::foundation
