#include "platform/foundation/SafePath.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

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

std::optional<std::string> SafePath::confined(std::string_view base, std::string_view relative, Target target) {
    if (target == Target::Entry && !isInside(relative)) return std::nullopt;
    auto joined = join(base, relative);
    if (!joined) return std::nullopt;
    std::string root = *join(base, "");
    std::string folder = target == Target::Entry ? std::filesystem::path(*joined).parent_path().string() : *joined;
    if (!resolvesInside(root, folder)) return std::nullopt;
    return joined;
}

}  // namespace platform::foundation
