#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The runtime's file operations. Results go to a success and a failure closure,
// each taking one dictionary ({"errorDescription": ...} on failure), called
// before the operation returns. Paths from pages are relative to the documents
// folder and joined under it by SafePath; one that would leave it fails like a
// missing file (reads answer nothing, the others the failure dictionary).
// Writes and removals refuse a target reached through a symbolic link: the
// folders on the way are opened without following one and the work is done
// relative to the folder opened (`SafeFolder`); reads follow links (the
// stand-alone "Application").
class FileService {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    static constexpr const char* kFileURLKey = "fileURL";
    static constexpr const char* kErrorDescriptionKey = "errorDescription";

    static std::shared_ptr<FileService> instance();

    // --- reading: the bytes, or nothing when missing or unreadable ---
    std::optional<std::string> dataFromBundlePath(const std::string& path) const;
    std::optional<std::string> dataFromDocumentsPath(const std::string& path) const;
    std::optional<std::string> dataFromApplicationPath(const std::string& path) const;
    // Logs when nothing is there.
    std::optional<std::string> dataFromAbsolutePath(const std::string& path) const;
    // The whole file in one read; nothing for a folder, a missing or an unreadable file.
    static std::optional<std::string> contentsOfRegularFile(const std::string& path);
    // The same, decoded as UTF-8 (nothing when not valid UTF-8).
    std::optional<std::string> stringFromBundlePath(const std::string& path) const;
    std::optional<std::string> stringFromDocumentsPath(const std::string& path) const;
    std::optional<std::string> stringFromApplicationPath(const std::string& path) const;
    std::optional<std::string> stringFromAbsolutePath(const std::string& path) const;

    // --- writing into the documents folder ---
    // Creates the missing folders, then writes atomically; success gets
    // {"fileURL": the file URL text of the file}.
    bool writeData(const std::string& data, const std::string& path, const Callback& success,
                   const Callback& failure) const;
    // The text's UTF-8 bytes through `writeData`.
    bool writeString(const std::string& text, const std::string& path, const Callback& success,
                     const Callback& failure) const;

    // Creates an absolute folder with its parents; always true (failures are not reported).
    bool createDirectoryPath(const std::string& path) const;
    // Copies every top-level entry of the source folder into the destination
    // folder under its name (sources stay); a failed copy is logged and the
    // next entry tried. Always true.
    bool moveItemAtPath(const std::string& source, const std::string& destination) const;

    // Removes a documents entry with everything below it. A symbolic link is
    // removed itself, never followed. The documents folder itself ("", ".", "/")
    // is refused. Success gets an empty dictionary.
    bool removeItemFromDocumentsAtPath(const std::string& path, const Callback& success,
                                       const Callback& failure) const;
    bool removeItemFromDocumentsAtPath(const std::string& path) const;

    // Makes `link` a symbolic link to `target`; an existing entry at `link` stays.
    bool symbolicLinkFrom(const std::string& target, const std::string& link) const;

private:
    std::optional<std::string> dataUnder(const std::string& base, const std::string& path) const;
};

}  // namespace kestrane
