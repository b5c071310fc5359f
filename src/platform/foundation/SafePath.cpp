#include "platform/foundation/SafePath.h"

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

}  // namespace platform::foundation
