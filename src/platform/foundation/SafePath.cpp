#include "platform/foundation/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/foundation/Log.h"

namespace platform::foundation {

namespace {

// The steps of `relative` after "." and ".." are resolved; nothing when a ".."
// climbs above the start or the text holds a NUL.
std::optional<std::vector<std::string_view>> steps(std::string_view relative, SafePath::Absolute absolute) {
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    if (absolute == SafePath::Absolute::Refused && !relative.empty() && relative.front() == '/') return std::nullopt;
    std::vector<std::string_view> result;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        std::string_view step = relative.substr(start, slash - start);
        if (step == "..") {
            if (result.empty()) return std::nullopt;
            result.pop_back();
        } else if (!step.empty() && step != ".") {
            result.push_back(step);
        }
        start = slash + 1;
    }
    return result;
}

}  // namespace

std::optional<std::string> SafePath::join(std::string_view base, std::string_view relative, Absolute absolute) {
    auto parts = steps(relative, absolute);
    if (!parts || base.find('\0') != std::string_view::npos) return std::nullopt;
    std::string joined(base);
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    for (auto part : *parts) {
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += part;
    }
    return joined;
}

bool SafePath::isInside(std::string_view relative, Absolute absolute) {
    auto parts = steps(relative, absolute);
    return parts && !parts->empty();
}

namespace {

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

}  // namespace

bool SafePath::resolvesInside(const std::string& base, const std::string& path) {
    namespace fs = std::filesystem;
    auto root = resolved(base);
    fs::path existing(path);
    std::error_code ec;
    // symlink_status: a dangling link exists too, and resolving it then fails (refused).
    while (!fs::exists(fs::symlink_status(existing, ec))) {
        if (!existing.has_relative_path() || existing == existing.parent_path()) return false;
        // Nothing of the base exists yet, so nothing below it can be a link.
        if (!root && existing.string() == base) return true;
        existing = existing.parent_path();
    }
    if (!root) return false;
    auto real = resolved(existing.string());
    if (!real) return false;
    if (*real == *root) return true;
    std::string prefix = *root == "/" ? *root : *root + "/";
    return real->compare(0, prefix.size(), prefix) == 0;
}

namespace {

// The steps of a folder opened below a base: each one opened without
// following a link, made first when asked.
struct Walk {
    int fd = -1;
    // A step (or the base) is missing and was not made.
    bool missing = false;
    // A step is a link.
    bool link = false;
    std::string error;
};

std::string describeStep(int dirfd, const std::string& step, const std::string& shown, int error) {
    struct stat info {};
    if (::fstatat(dirfd, step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) return "\"" + shown + "\" is a link";
        if (!S_ISDIR(info.st_mode)) return "\"" + shown + "\" is no folder";
    }
    return "\"" + shown + "\": " + std::strerror(error);
}

Walk walk(std::string_view base, const std::vector<std::string_view>& parts, bool create) {
    Walk result;
    std::string baseText(base.empty() ? std::string_view(".") : base);
    int fd = ::open(baseText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        std::error_code ec;
        std::filesystem::create_directories(baseText, ec);
        fd = ::open(baseText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        result.missing = errno == ENOENT;
        result.error = str("\"", baseText, "\": ", std::strerror(errno));
        return result;
    }
    std::string shown;
    for (auto part : parts) {
        std::string step(part);
        shown += shown.empty() ? step : "/" + step;
        int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Made by someone else meanwhile is as good.
            if (::mkdirat(fd, step.c_str(), 0777) == 0 || errno == EEXIST)
                next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            int saved = errno;
            struct stat info {};
            result.missing = saved == ENOENT;
            result.link = saved == ELOOP ||
                          (::fstatat(fd, step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode));
            result.error = describeStep(fd, step, shown, saved);
            ::close(fd);
            return result;
        }
        ::close(fd);
        fd = next;
    }
    result.fd = fd;
    return result;
}

}  // namespace

std::optional<std::string> SafePath::confined(std::string_view base, std::string_view relative, Target target) {
    if (target == Target::Entry && !isInside(relative)) return std::nullopt;
    auto joined = join(base, relative);
    auto parts = steps(relative, Absolute::StaysRelative);
    if (!joined || !parts) return std::nullopt;
    if (target == Target::Entry) parts->pop_back();
    Walk folder = walk(base, *parts, false);
    if (folder.fd >= 0) ::close(folder.fd);
    // Only a link refuses: what does not exist yet holds none, and a file on
    // the way fails the work itself, with its own reason.
    if (folder.link) return std::nullopt;
    return joined;
}

// --- SafeFolder ------------------------------------------------------------------------

std::shared_ptr<const SafeFolder> SafeFolder::open(std::string_view base, std::string_view relative, Create create,
                                                   std::string* error) {
    auto parts = steps(relative, SafePath::Absolute::StaysRelative);
    auto joined = SafePath::join(base, relative);
    if (!parts || !joined) {
        if (error) *error = "the path leads out of its folder";
        return nullptr;
    }
    Walk folder = walk(base, *parts, create == Create::Yes);
    if (folder.fd < 0) {
        if (error) *error = folder.error;
        return nullptr;
    }
    return std::shared_ptr<const SafeFolder>(new SafeFolder(folder.fd, *joined));
}

std::shared_ptr<const SafeFolder> SafeFolder::openHolding(std::string_view base, std::string_view relative,
                                                          Create create, std::string& name, std::string* error) {
    auto parts = steps(relative, SafePath::Absolute::StaysRelative);
    if (!parts || parts->empty()) {
        if (error) *error = "it is no entry inside its folder";
        return nullptr;
    }
    name = std::string(parts->back());
    std::string folder;
    for (size_t i = 0; i + 1 < parts->size(); ++i) folder += str(i ? "/" : "", (*parts)[i]);
    return open(base, folder, create, error);
}

std::shared_ptr<const SafeFolder> SafeFolder::openParentOf(const std::string& path, std::string* error) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    return open(parent.empty() ? "." : parent, "", Create::No, error);
}

SafeFolder::~SafeFolder() { ::close(fd_); }

std::string SafeFolder::pathOf(std::string_view name) const {
    return path_ == "/" ? str("/", name) : str(path_, "/", name);
}

std::optional<std::pair<int, std::string>> SafeFolder::createUnique(std::string_view prefix, mode_t mode,
                                                                    std::string* error) const {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // The umask may have taken bits away.
            ::fchmod(fd, mode);
            return std::make_pair(fd, name);
        }
        if (errno != EEXIST) {
            if (error) *error = std::strerror(errno);
            return std::nullopt;
        }
    }
    if (error) *error = std::strerror(EEXIST);
    return std::nullopt;
}

int SafeFolder::openForWriting(std::string_view name, mode_t mode) const {
    return ::openat(fd_, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool SafeFolder::rename(std::string_view from, std::string_view to, std::string* error) const {
    if (::renameat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

bool SafeFolder::unlink(std::string_view name) const { return ::unlinkat(fd_, std::string(name).c_str(), 0) == 0; }

namespace {

// How many folders of one removal stay open at once, whatever its depth.
// Deeper folders close as the removal goes down, and on the way back up a
// closed one is opened again through the ".." of the folder below it, which
// must still be the folder that was left.
constexpr size_t kOpenFoldersKept = 16;

// The entries of the folder open at `fd`, without "." and "..".
bool listFolder(int fd, std::vector<std::string>& names, std::string& error) {
    names.clear();
    int listing = ::dup(fd);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        error = std::strerror(errno);
        if (listing >= 0) ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view child = entry->d_name;
        if (child != "." && child != "..") names.emplace_back(child);
    }
    ::closedir(dir);
    return true;
}

// Removes `name` in `dirfd` with what it holds; links are removed themselves.
// Folders are walked with a list of their own, not the call stack, so any
// depth holds a bounded number of descriptors and stack.
bool removeEntry(int dirfd, const std::string& name, std::string& error) {
    if (::unlinkat(dirfd, name.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) {
        error = std::strerror(errno);
        return false;
    }
    struct Level {
        int fd = -1;  // -1 while closed to keep the count down
        dev_t device = 0;
        ino_t inode = 0;
        std::string name;  // in the folder above
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Level> levels;
    // The levels from this one down are open; those above it closed.
    size_t firstOpen = 0;
    auto fail = [&](std::string reason) {
        if (!reason.empty()) error = std::move(reason);
        for (auto& level : levels)
            if (level.fd >= 0) ::close(level.fd);
        return false;
    };
    // Opens the folder `child` of `parent` and lists it: 1 when entered, 0 when
    // it turned out to be a file or link and was removed, -1 on failure.
    auto enter = [&](int parent, const std::string& child) {
        int fd = ::openat(parent, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Turned into a file or a link meanwhile: that goes as it is.
            if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(parent, child.c_str(), 0) == 0) return 0;
            error = std::strerror(errno);
            return -1;
        }
        struct stat info {};
        Level level;
        level.fd = fd;
        level.name = child;
        if (::fstat(fd, &info) != 0 || !listFolder(fd, level.names, error)) {
            if (error.empty()) error = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        level.device = info.st_dev;
        level.inode = info.st_ino;
        levels.push_back(std::move(level));
        if (levels.size() - firstOpen > kOpenFoldersKept) {
            ::close(levels[firstOpen].fd);
            levels[firstOpen++].fd = -1;
        }
        return 1;
    };

    int entered = enter(dirfd, name);
    if (entered <= 0) return entered == 0;
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.next < top.names.size()) {
            int fd = top.fd;
            std::string child = top.names[top.next++];
            if (::unlinkat(fd, child.c_str(), 0) == 0 || errno == ENOENT) continue;
            if (errno != EISDIR && errno != EPERM) return fail(std::strerror(errno));
            if (enter(fd, child) < 0) return fail({});
            continue;
        }
        // Emptied as listed; what came meanwhile goes too.
        std::vector<std::string> more;
        if (!listFolder(top.fd, more, error)) return fail({});
        if (!more.empty()) {
            top.names = std::move(more);
            top.next = 0;
            continue;
        }
        Level done = std::move(levels.back());
        levels.pop_back();
        int holder = dirfd;
        if (!levels.empty()) {
            Level& parent = levels.back();
            if (levels.size() - 1 < firstOpen) {
                int up = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                struct stat info {};
                if (up < 0 || ::fstat(up, &info) != 0 || info.st_dev != parent.device || info.st_ino != parent.inode) {
                    if (up >= 0) ::close(up);
                    ::close(done.fd);
                    return fail("a folder was moved while it was being removed");
                }
                parent.fd = up;
                firstOpen = levels.size() - 1;
            }
            holder = parent.fd;
        }
        ::close(done.fd);
        if (::unlinkat(holder, done.name.c_str(), AT_REMOVEDIR) != 0) return fail(std::strerror(errno));
    }
    return true;
}

}  // namespace

bool SafeFolder::remove(std::string_view name, std::string* error) const {
    std::string text(name);
    std::string reason;
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos) {
        reason = "not an entry of the folder";
    } else if (removeEntry(fd_, text, reason)) {
        return true;
    }
    if (error) *error = reason;
    return false;
}

bool SafeFolder::holds(std::string_view name) const {
    struct stat info {};
    return ::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SafeFolder::isSameFolder(const SafeFolder& other) const {
    struct stat mine {}, theirs {};
    return ::fstat(fd_, &mine) == 0 && ::fstat(other.fd_, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

}  // namespace platform::foundation
