#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace platform::foundation {

// Small settings kept across launches, in two domains:
// - the persistent domain, read from a property-list file when the object is
//   made and written back by `synchronize` (and by the destructor) when it
//   differs from what the file was last known to hold;
// - the registration domain, fallback values registered at each start and
//   never written.
// Reads look in the persistent domain first, then the registration domain.
// A file that cannot be read is renamed aside at once, kept for someone to
// look at, and the persistent domain starts empty. A file that cannot even be
// opened (the process out of descriptors, say) is not damaged: it stays, the
// domain starts empty, and the file is read again before the first write,
// which then keeps what it held under this run's values (or, still
// unreadable, writes nothing).
// Every operation is thread-safe.
class UserDefaults {
public:
    // Defaults kept in `file`, which need not exist yet.
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's defaults, named after the main bundle's identifier.
    static UserDefaults& standard();
    // The file `standard()` uses: Home::preferences() / "<identifier>.plist",
    // with "com.kestrane.runtime" when the main bundle has no usable identifier.
    static std::filesystem::path standardFile();

    const std::filesystem::path& file() const { return file_; }

    // Merged key by key into the registration domain.
    void registerDefaults(const Dictionary& defaults);

    std::optional<Value> objectForKey(std::string_view key) const;
    // Text as it is; numbers and booleans as decimal text (true -> "1");
    // nothing for other kinds or when absent.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The platform's conversions (boolValue, integerValue, doubleValue); absent -> false / 0.
    bool boolForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Nothing unless the value is of that kind.
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;

    // Writes to the persistent domain. A JSON null value removes the key; a
    // value that holds a null (or anything else a property list cannot store)
    // is refused: logged, and the old value kept. Answers whether it was stored.
    bool setObject(std::string_view key, Value value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void removeObjectForKey(std::string_view key);

    // Writes the persistent domain to its file (atomically, flushed to disk)
    // when it differs from what was last read or written; otherwise touches
    // nothing. Answers whether the file now holds it. A failed write is logged
    // and tried again by the next call.
    bool synchronize();

private:
    const Value* lookup(std::string_view key) const;  // caller holds mutex_
    bool changedLocked() const;                        // caller holds mutex_
    bool writeLocked();                                // caller holds mutex_
    // Renames the unreadable file to "<file>.damaged-<UTC time>".
    bool setAsideLocked();                             // caller holds mutex_

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Dictionary persistent_;
    Dictionary registration_;
    // The persistent domain as last read from or written to the file: setting a
    // value to what it was, or back again, writes nothing.
    Dictionary saved_;
    // The file could not be read, nor renamed when it was: it is set aside
    // before the first write replaces it.
    bool fileBroken_ = false;
    // The file could not be opened: read again before anything is written.
    bool fileUnopened_ = false;
};

}  // namespace platform::foundation
