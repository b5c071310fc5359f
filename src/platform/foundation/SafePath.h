#pragma once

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

    // The join for everything a page writes, removes, extracts into or
    // downloads to: the joined path, or nothing when refused. Beyond `join`,
    // the deepest folder of the target that exists (for an entry, of the
    // folder holding it; for a folder, of itself) is resolved with every link
    // followed and must lie in the base (resolved the same way) or be it. So
    // no link, wherever it points, carries a write out of the base; the entry
    // itself may be a link (it is replaced or removed, never followed). An
    // entry must name something below the base.
    static std::optional<std::string> confined(std::string_view base, std::string_view relative,
                                               Target target = Target::Entry);
    // True when `path` resolves (links followed) to `base` or below it; the
    // deepest existing folder of `path` stands for the part not made yet.
    static bool resolvesInside(const std::string& base, const std::string& path);
};

}  // namespace platform::foundation
