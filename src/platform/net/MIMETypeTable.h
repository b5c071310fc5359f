#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::net {

// The platform's table of file name extensions and MIME types, read from the
// system's media-types file ("type ext ext ..." lines). Where several types
// list one extension, the first in the file is the preferred one. Immutable
// once read, so any thread may ask.
class MIMETypeTable {
public:
    static constexpr const char* kSystemTablePath = "/etc/mime.types";

    // The table of the system file; a small built-in table when that file cannot be read.
    static std::shared_ptr<MIMETypeTable> shared();
    // Reads `file`; empty when it cannot be read.
    explicit MIMETypeTable(const std::filesystem::path& file);

    // The preferred type of an extension (without the dot), whatever its letter case.
    std::optional<std::string> preferredMIMETypeForExtension(std::string_view extension) const;
    size_t size() const { return types_.size(); }

private:
    MIMETypeTable() = default;
    void addBuiltInTypes();
    std::unordered_map<std::string, std::string> types_;
};

}  // namespace platform::net
