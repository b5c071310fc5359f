/*
 * Keeps header fields in a vector that is searched linearly, comparing names without regard to
 * case. set, add and remove act on the first field whose name matches.
 */
#include "platform/net/HTTPHeaderFields.h"

#include <algorithm>

#include "platform/foundation/StringUtils.h"

namespace platform::net {

using foundation::equalsIgnoringCase;

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
    // Goes through set, so a name given twice keeps one field: it holds the later value at the
    // position of the first.
    for (const auto& [name, value] : fields) set(name, value);
}

std::vector<HTTPHeaderFields::Field>::iterator HTTPHeaderFields::find(std::string_view name) {
    return std::find_if(fields_.begin(), fields_.end(),
                        [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (equalsIgnoringCase(n, name)) return v;
    return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::string_view value) {
    auto it = find(name);
    if (it != fields_.end()) {
        it->second = value;
    } else {
        fields_.emplace_back(std::string(name), std::string(value));
    }
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value) {
    auto it = find(name);
    if (it != fields_.end()) {
        // Example: add("Accept", "a") then add("accept", "b") leaves one field, Accept: a, b.
        it->second += ", ";
        it->second += value;
    } else {
        fields_.emplace_back(std::string(name), std::string(value));
    }
}

bool HTTPHeaderFields::remove(std::string_view name) {
    auto it = find(name);
    // Returns false when no field has the name, and nothing changes then.
    if (it == fields_.end()) return false;
    fields_.erase(it);
    return true;
}

}  // namespace platform::net
