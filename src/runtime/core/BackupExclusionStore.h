#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace kestrane {

// Which files and folders are excluded from the device backup. The platform
// keeps this as an attribute of each item; here the marks live in a store of
// our own beside the home folder's library (extended attributes are often
// missing on the file systems we run on). Items inside the home folder are
// recorded relative to it, so the marks follow a home that moves. The store
// only grows: a mark outlives its item. Thread-safe.
class BackupExclusionStore {
public:
    static std::shared_ptr<BackupExclusionStore> instance();

    // Records the item (an absolute path); false with the reason in `error`
    // when the store cannot be written.
    bool markExcluded(const std::filesystem::path& item, std::string* error = nullptr);
    bool isExcluded(const std::filesystem::path& item);

    // The store's file: one JSON string per line.
    static std::filesystem::path storePath();

private:
    void loadLocked();
    static std::string keyFor(const std::filesystem::path& item);

    std::mutex mutex_;
    bool loaded_ = false;
    std::unordered_set<std::string> marked_;
};

}  // namespace kestrane
