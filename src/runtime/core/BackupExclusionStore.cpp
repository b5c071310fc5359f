/*
 * Keeps an in-memory set of backup-excluded paths, loaded on first use from an append-only file of
 * JSON strings under the home folder's Library. Each path becomes a key first: relative to home
 * when inside it, absolute otherwise. Both public calls take the mutex and load the file before
 * using the set.
 */
#include "runtime/core/BackupExclusionStore.h"

#include <fstream>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {
constexpr const char* kStoreName = "BackupExclusions.jsonl";
}

std::shared_ptr<BackupExclusionStore> BackupExclusionStore::instance() {
    return Instances::get<BackupExclusionStore>();
}

fs::path BackupExclusionStore::storePath() { return Home::path() / "Library" / kStoreName; }

// With home /h, /h/A/../B/f gives B/f; /tmp/x is ../tmp/x relative to home, so the absolute /tmp/x
// is kept instead.
std::string BackupExclusionStore::keyFor(const fs::path& item) {
    fs::path normal = item.lexically_normal();
    fs::path relative = normal.lexically_relative(Home::path());
    if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
    return normal.generic_string();
}

void BackupExclusionStore::loadLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file leaves an empty set and is not read
    // again; lines that are not JSON strings are skipped.
    loaded_ = true;
    std::ifstream in(storePath());
    std::string line;
    while (std::getline(in, line)) {
        auto value = parseJSON(line);
        if (value && value->is_string()) marked_.insert(std::string(value->get_string()));
    }
}

bool BackupExclusionStore::markExcluded(const fs::path& item, std::string* error) {
    std::string key = keyFor(item);
    std::lock_guard lock(mutex_);
    loadLocked();
    // A key already marked returns true without writing, so repeated marks do not grow the file.
    if (marked_.count(key)) return true;
    std::error_code ec;
    // A failure to create the folder is ignored here and shows up as the stream failing below.
    fs::create_directories(storePath().parent_path(), ec);
    std::ofstream out(storePath(), std::ios::app | std::ios::binary);
    out << writeJSON(Value(key)) << '\n';
    out.flush();
    if (!out) {
        if (error) *error = str("cannot write ", storePath().string());
        return false;
    }
    // Inserted only after the line is written and flushed, so a failed write leaves the set
    // unchanged.
    marked_.insert(key);
    return true;
}

bool BackupExclusionStore::isExcluded(const fs::path& item) {
    std::string key = keyFor(item);
    std::lock_guard lock(mutex_);
    loadLocked();
    return marked_.count(key) > 0;
}

}  // namespace kestrane
