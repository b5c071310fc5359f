/*
 * Maps file name extensions to MIME types, read once from the system media-types file, with a
 * small built-in table in its place when that file gives no entry. shared() builds the table on
 * first use through Instances and hands out the same one afterwards. The file constructor and
 * addBuiltInTypes both fill types_ with emplace, so an extension already present keeps its first
 * type.
 */
#include "platform/net/MIMETypeTable.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::net {

using namespace foundation;

namespace {
struct SharedTable {
    std::shared_ptr<MIMETypeTable> table;
};
}  // namespace

std::shared_ptr<MIMETypeTable> MIMETypeTable::shared() {
    // The factory runs on first use only. A file that is missing, unreadable or holds only
    // comments gives size 0, and so the built-in table.
    return Instances::get<SharedTable>([] {
               auto shared = std::make_shared<SharedTable>();
               shared->table = std::make_shared<MIMETypeTable>(kSystemTablePath);
               if (shared->table->size() == 0) {
                   Log::warning(str("No media types at ", kSystemTablePath, "; using the built-in table"));
                   std::shared_ptr<MIMETypeTable> builtIn(new MIMETypeTable());
                   builtIn->addBuiltInTypes();
                   shared->table = builtIn;
               }
               return shared;
           })
        ->table;
}

MIMETypeTable::MIMETypeTable(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Text from '#' on is a comment. A line with only a type, or no words at all, adds
        // nothing.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string type, extension;
        // The first word is the type and every further word an extension, stored lower-cased.
        // "text/html html HTM" maps both html and htm to text/html.
        if (!(words >> type)) continue;
        while (words >> extension) types_.emplace(toLower(extension), type);  // the first one stays
    }
}

void MIMETypeTable::addBuiltInTypes() {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
        {"txt", "text/plain"},        {"xml", "application/xml"},    {"png", "image/png"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},     {"webp", "image/webp"},        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
        {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},          {"pdf", "application/pdf"},
        {"zip", "application/zip"},   {"wasm", "application/wasm"},
    };
    // These keys are already lower case, as lookups expect.
    for (const auto& [extension, type] : kTypes) types_.emplace(extension, type);
}

std::optional<std::string> MIMETypeTable::preferredMIMETypeForExtension(std::string_view extension) const {
    // An empty extension is never looked up. Others are lower-cased to match the stored keys, so
    // "PNG" finds png.
    if (extension.empty()) return std::nullopt;
    auto it = types_.find(toLower(extension));
    if (it == types_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::net
