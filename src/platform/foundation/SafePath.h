#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// The one join for paths that come from outside (a page, a server, an
// archive, an application's files, a configuration) and must stay under a
// base folder: the runtime's services, the bundle's resources, the URL
// cache's folder and the bridge's www folder all join through it.
//
// It joins as the platform joins: one "/" between the parts, no trailing "/",
// and a leading "/" on the right stays relative ("/a" under B is B/a), unless
// the caller refuses absolute names (archive entries, an application's
// folder name), which then refuses any text that starts with "/". The
// text is taken as it is: callers hand over decoded text (a URL's path is
// decoded once, by the URL), and nothing here decodes again, so "%2e%2e" is a
// name. "." steps are dropped and ".." steps are resolved on the names alone;
// the join is refused when a ".." would climb above the base, or when the text
// holds a NUL. Links inside the base are not resolved: a link the base itself
// holds is followed as it stands.
class SafePath {
public:
    enum class Absolute { StaysRelative, Refused };
    // What `confined` checks: an entry below the base (a file to write, an entry
    // to remove), or a folder that may be the base itself (a destination folder).
    enum class Target { Entry, Folder };

    // The joined path, or nothing when refused. Empty text (or only "/" and
    // "." steps) answers the base itself.
    static std::optional<std::string> join(std::string_view base, std::string_view relative,
                                           Absolute absolute = Absolute::StaysRelative);
    // True when `relative` joins and names something below the base (not the base itself).
    static bool isInside(std::string_view relative, Absolute absolute = Absolute::StaysRelative);

    // The one check for everything written or removed below a base: the
    // joined path, or nothing when refused. Beyond `join`, no step on the way
    // below the base that exists may be a link (for an entry, the folders
    // holding it; for a folder, itself too), wherever the link points. The
    // entry itself may be a link: it is replaced or removed, never followed.
    // An entry must name something below the base. The base itself is taken
    // as it stands. `SafeFolder` keeps the same rule while the work runs.
    static std::optional<std::string> confined(std::string_view base, std::string_view relative,
                                               Target target = Target::Entry);
    // True when `path` resolves (links followed) to `base` or below it; the
    // deepest existing folder of `path` stands for the part not made yet.
    static bool resolvesInside(const std::string& base, const std::string& path);
};

// A folder below a base, opened step by step without following a link (the
// rule of `SafePath::confined`), and the writes, renames and removals made
// relative to it: whatever later happens to the path (a step swapped for a
// link), they land in the folder that was opened. Thread-safe: it only holds
// the open folder.
class SafeFolder {
public:
    enum class Create { No, Yes };

    // The folder `relative` names below `base` (the base itself for ""), or
    // nothing with the reason in `error`: a step that is a link or no folder,
    // a text `SafePath::join` refuses, or a missing step unless `create`
    // makes it.
    static std::shared_ptr<const SafeFolder> open(std::string_view base, std::string_view relative, Create create,
                                                  std::string* error = nullptr);
    // The folder holding the entry `relative` names below `base`, opened as
    // `open` does, with the entry's name in `name`; nothing (with `error`)
    // when the text names no entry below the base.
    static std::shared_ptr<const SafeFolder> openHolding(std::string_view base, std::string_view relative,
                                                         Create create, std::string& name,
                                                         std::string* error = nullptr);
    // The folder holding `path`, opened as it stands (links followed): for
    // paths the runtime makes itself.
    static std::shared_ptr<const SafeFolder> openParentOf(const std::string& path, std::string* error = nullptr);

    ~SafeFolder();
    SafeFolder(const SafeFolder&) = delete;
    SafeFolder& operator=(const SafeFolder&) = delete;

    int fd() const { return fd_; }
    // The joined path it was opened at, for messages and results.
    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const;

    // A new empty file named `prefix` and six random characters, open for
    // writing with `mode`; its descriptor (the caller closes it) and name.
    std::optional<std::pair<int, std::string>> createUnique(std::string_view prefix, mode_t mode,
                                                            std::string* error = nullptr) const;
    // Opens `name` for writing, made or emptied; a link there is refused.
    int openForWriting(std::string_view name, mode_t mode) const;
    bool rename(std::string_view from, std::string_view to, std::string* error = nullptr) const;
    bool unlink(std::string_view name) const;
    // Removes the entry `name` with everything below it; a link anywhere is
    // removed itself, never followed. False with the reason in `error` (a
    // missing entry too).
    bool remove(std::string_view name, std::string* error = nullptr) const;
    // Whether `name` exists (a link counts, unfollowed).
    bool holds(std::string_view name) const;
    // True when both are the same folder on disk.
    bool isSameFolder(const SafeFolder& other) const;

private:
    SafeFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace platform::foundation
