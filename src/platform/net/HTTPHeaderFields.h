#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// HTTP header fields in the order they were set. Names compare without regard
// to letter case, as HTTP wants; the spelling of the first setter is kept.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Replaces the value of a field of the same name, or appends the field.
    void set(std::string_view name, std::string_view value);
    // Appends to a field of the same name (", " between the values), or adds it.
    void add(std::string_view name, std::string_view value);
    bool remove(std::string_view name);

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }

    bool operator==(const HTTPHeaderFields&) const = default;

private:
    std::vector<Field>::iterator find(std::string_view name);
    std::vector<Field> fields_;
};

}  // namespace platform::net
