#include "runtime/core/FileService.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationPaths.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

std::shared_ptr<FileService> FileService::instance() { return Instances::get<FileService>(); }

std::optional<std::string> FileService::dataFromAbsolutePath(const std::string& path) const {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        Log::info(str("File does not exist at ", path));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::optional<std::string> FileService::stringFromAbsolutePath(const std::string& path) const {
    auto data = dataFromAbsolutePath(path);
    if (!data || !isValidUTF8(*data)) return std::nullopt;
    return data;
}

bool FileService::removeItemFromDocumentsAtPath(const std::string& path, const Callback& success,
                                                const Callback& failure) const {
    auto fail = [&](const std::string& reason) {
        if (failure) failure(Dictionary{{"errorDescription", reason}});
        return false;
    };
    // Joined as the platform joins: a leading "/" stays relative to the documents folder.
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::string trimmed = fs::path(relative).lexically_normal().generic_string();
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.empty() || trimmed == "." || trimmed == ".." || trimmed.rfind("../", 0) == 0 ||
        trimmed.find('\0') != std::string::npos) {
        return fail(str("Cannot remove \"", path, "\": it is not an entry inside the documents folder"));
    }
    fs::path target = fs::path(ApplicationPaths::instance()->documentsPath()) / trimmed;
    std::error_code ec;
    // symlink_status: a link is an entry of its own, removed without following it.
    if (!fs::exists(fs::symlink_status(target, ec))) {
        return fail(str("\"", path, "\" couldn't be removed because it doesn't exist."));
    }
    fs::remove_all(target, ec);
    if (ec) return fail(ec.message());
    if (success) success(Dictionary{});
    return true;
}

bool FileService::removeItemFromDocumentsAtPath(const std::string& path) const {
    return removeItemFromDocumentsAtPath(path, {}, {});
}

bool FileService::symbolicLinkFrom(const std::string& target, const std::string& link) const {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec;
}

bool isValidUTF8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + extra >= bytes.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace kestrane
