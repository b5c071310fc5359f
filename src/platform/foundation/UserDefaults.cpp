/*
 * Keeps a persistent dictionary of settings backed by one property-list file, beside a
 * registration dictionary that is never written. The constructor reads the file once; setters
 * change only memory, and synchronize or the destructor writes when persistent_ differs from
 * saved_, the copy last read or written. Every public method takes mutex_ before touching the
 * dictionaries, and the Locked helpers expect it held. Two flags carry trouble from the
 * constructor to the first write: fileBroken_ when a damaged file could not be renamed aside, and
 * fileUnopened_ when the file could not be opened and must be read and merged first.
 */
#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackIdentifier = "com.kestrane.runtime";

// The identifier becomes a file name: it must not reach into other folders.
bool usableAsFileName(const std::string& identifier) {
    // Empty text, ".", "..", any "/" or a NUL is refused, so identifier plus ".plist" stays one
    // name inside the preferences folder.
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
}

std::string keyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

// "<file>.damaged-20261214T163618Z", with a number added when that name is taken.
fs::path damagedName(const fs::path& file) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r fills the local tm rather than a shared buffer, and the stamp is UTC whatever the
    // machine's time zone.
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    fs::path base = file;
    base += str(".damaged-", stamp);
    fs::path candidate = base;
    std::error_code ec;
    // Tries the base name, then "-2", "-3" and so on until nothing exists there; symlink_status
    // keeps a dangling link from counting as free. A failed status check counts as free and ends
    // the loop.
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
        candidate = base;
        candidate += str("-", n);
    }
    return candidate;
}

}  // namespace

namespace {

// Whether `file` opens for reading; the reason when it does not.
bool opens(const fs::path& file, std::string& reason) {
    // Only a probe: the descriptor is closed at once. It tells a file that cannot be opened now
    // apart from one that opens but does not parse.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    reason = std::strerror(errno);
    return false;
}

}  // namespace

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    // No file yet, or a failed existence check, leaves both domains empty; the first write creates
    // the file.
    if (!fs::exists(file_, ec)) return;
    std::string error;
    // The file exists but does not open: it stays in place and is not treated as damaged, and
    // writeLocked reads it again before writing.
    if (!opens(file_, error)) {
        Log::error(str("Cannot open user defaults now (", error, "); they are read again before anything is written"));
        fileUnopened_ = true;
        return;
    }
    if (auto dict = PropertyList::readDictionaryFile(file_, &error)) {
        persistent_ = std::move(*dict);
        // saved_ starts equal to what was read, so nothing is written until a value actually
        // changes.
        saved_ = persistent_;
        return;
    }
    Log::error(str("Cannot read user defaults, starting empty: ", error));
    fileBroken_ = true;
    // A file that opens but does not parse is renamed aside now; if the rename fails, fileBroken_
    // stays set and writeLocked tries again before replacing it.
    setAsideLocked();
}

UserDefaults::~UserDefaults() {
    // A destructor must not throw: a failed save is logged, and anything else thrown is swallowed.
    try {
        std::lock_guard lock(mutex_);
        if (changedLocked()) writeLocked();
    } catch (const std::exception& e) {
        Log::error(str("Cannot save user defaults: ", e.what()));
    } catch (...) {
    }
}

fs::path UserDefaults::standardFile() {
    std::string identifier = Bundle::main()->bundleIdentifier();
    if (!usableAsFileName(identifier)) {
        if (!identifier.empty())
            Log::warning(str("Bundle identifier \"", identifier, "\" cannot name a file; user defaults use ",
                             kFallbackIdentifier));
        // Every unusable identifier, the empty one included, falls back to the built-in one; only
        // a non-empty identifier is worth a warning.
        identifier = kFallbackIdentifier;
    }
    return Home::preferences() / (identifier + ".plist");
}

UserDefaults& UserDefaults::standard() {
    // The registry owns it; a reference stays good until the next Instances::reset.
    return *Instances::get<UserDefaults>([] { return std::make_shared<UserDefaults>(standardFile()); });
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& entry : defaults) {
        std::string error;
        // Each entry is checked on its own: an unrepresentable value is logged and skipped while
        // the rest register, and a later registration of a key replaces the earlier one.
        if (!PropertyList::canRepresent(entry.value(), &error)) {
            Log::error(str("Refusing to register user default ", keyText(entry.key()), ": ", error));
            continue;
        }
        registration_[entry.key()] = entry.value();
    }
}

const Value* UserDefaults::lookup(std::string_view key) const {
    // Persistent values shadow registered ones. The pointer points into a dictionary, so it is
    // read only while mutex_ is held.
    if (auto it = persistent_.find(key); it != persistent_.end()) return &it->value();
    if (auto it = registration_.find(key); it != registration_.end()) return &it->value();
    return nullptr;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    return value ? stringValue(*value) : std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    return value && boolValue(*value);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    return value ? integerValue(*value) : 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    return value ? doubleValue(*value) : 0;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    // Unlike the scalar getters, nothing is converted: a key holding another kind gives nothing.
    if (!value || !value->is_array()) return std::nullopt;
    return value->get_array();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = lookup(key);
    if (!value || !value->is_object()) return std::nullopt;
    return value->get_object();
}

bool UserDefaults::setObject(std::string_view key, Value value) {
    // Null means removal and counts as stored, even for a key that was absent.
    if (value.is_null()) {
        removeObjectForKey(key);
        return true;
    }
    std::string error;
    // Both checks run before the lock, as they touch no shared state; the message left in error is
    // what decides the refusal.
    if (key.find('\0') != std::string_view::npos) {
        error = "a key cannot hold a NUL character";
    } else {
        PropertyList::canRepresent(value, &error);
    }
    if (!error.empty()) {
        Log::error(str("Refusing to store user default ", keyText(key), ": ", error));
        return false;
    }
    std::lock_guard lock(mutex_);
    // Storing the value the file already holds leaves changedLocked false, so synchronize writes
    // nothing.
    persistent_[key] = std::move(value);
    return true;
}

void UserDefaults::setBool(std::string_view key, bool value) { setObject(key, value); }
void UserDefaults::setInteger(std::string_view key, int64_t value) { setObject(key, value); }
void UserDefaults::setDouble(std::string_view key, double value) { setObject(key, value); }
void UserDefaults::setString(std::string_view key, std::string_view value) {
    setObject(key, boost::json::string(value));
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    persistent_.erase(key);
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Unchanged since the last read or write: the answer is true and the file is not touched.
    if (!changedLocked()) return true;
    return writeLocked();
}

bool UserDefaults::changedLocked() const { return persistent_ != saved_; }

bool UserDefaults::writeLocked() {
    std::error_code ec;
    // The preferences folder may not exist yet; if creating it fails, the write below fails and
    // reports it.
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    // A damaged file is renamed aside before it can be overwritten; if that still fails, nothing
    // is written.
    if (fileBroken_ && !setAsideLocked()) return false;
    std::string error;
    if (fileUnopened_) {
        std::error_code gone;
        // The file exists but still does not open: give up and keep fileUnopened_ set for the next
        // try. A file that vanished meanwhile is read as empty.
        if (fs::exists(fs::symlink_status(file_, gone)) && !opens(file_, error)) {
            Log::error(str("Cannot save user defaults: the file still does not open (", error, ")"));
            return false;
        }
        fileUnopened_ = false;
        // Example: the file held {a:1, b:2} and this run set b to 3 and c to 4, so the merge gives
        // {a:1, b:3, c:4}. A key removed this run but present in the file comes back.
        if (auto stored = fs::exists(file_, gone) ? PropertyList::readDictionaryFile(file_, &error)
                                                    : std::optional<Dictionary>(Dictionary{})) {
            // This run's values over what the file held.
            for (auto& entry : persistent_) (*stored)[entry.key()] = entry.value();
            persistent_ = std::move(*stored);
        } else {
            Log::error(str("Cannot read user defaults: ", error));
            // A file that opens but does not parse is set aside, and this run's values alone are
            // written.
            if (!setAsideLocked()) return false;
        }
    }
    // On failure saved_ keeps its old contents, so the next synchronize or the destructor tries
    // again.
    if (!PropertyList::writeFile(persistent_, file_, &error)) {
        Log::error(str("Cannot save user defaults: ", error));
        return false;
    }
    saved_ = persistent_;
    return true;
}

// Keeps what could not be read for someone to look at, rather than overwrite it.
bool UserDefaults::setAsideLocked() {
    fs::path aside = damagedName(file_);
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (!ec) {
        Log::warning(str("Unreadable user defaults kept as ", aside.string()));
    } else if (std::error_code gone; fs::exists(fs::symlink_status(file_, gone))) {
        Log::error(str("Cannot set aside unreadable user defaults ", file_.string(), ": ", ec.message()));
        return false;
    }
    fileBroken_ = false;
    return true;
}

}  // namespace platform::foundation
