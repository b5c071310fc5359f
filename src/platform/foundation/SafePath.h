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

    // The joined path, or nothing when refused. Empty text (or only "/" and
    // "." steps) answers the base itself.
    static std::optional<std::string> join(std::string_view base, std::string_view relative,
                                           Absolute absolute = Absolute::StaysRelative);
    // True when `relative` joins and names something below the base (not the base itself).
    static bool isInside(std::string_view relative, Absolute absolute = Absolute::StaysRelative);
};

}  // namespace platform::foundation
