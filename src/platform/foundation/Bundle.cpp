/*
 * Reads a folder laid out like an app bundle. The process-wide main bundle is a shared instance,
 * made from the current working folder when none was set. Each bundle turns its folder into an
 * absolute, normalised path when it is constructed. The Info.plist dictionary is read lazily under
 * a once_flag, so concurrent first callers wait for one read and all lookups then use the cached
 * dictionary. Resource lookups build "name.type" under an optional subdirectory, keep it inside
 * the bundle through SafePath, and require the file to exist; the plist helpers read such a
 * resource as a dictionary.
 */
#include "platform/foundation/Bundle.h"

#include <system_error>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafePath.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoPlist = "Info.plist";
constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";

fs::path absoluteFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    // When the working folder cannot be found, the given path is kept as it is, possibly relative.
    if (ec) absolute = folder;
    absolute = absolute.lexically_normal();
    // "a/b/" normalises to "a/b/"; keep paths comparable by dropping the empty last step.
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

}  // namespace

Bundle::Bundle(const fs::path& folder) : path_(absoluteFolder(folder)) {}

std::shared_ptr<Bundle> Bundle::main() {
    return Instances::get<Bundle>([] {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        // If the working folder cannot be read, "." is used, and absoluteFolder keeps it relative
        // if resolving it fails again.
        return std::make_shared<Bundle>(ec ? fs::path(".") : cwd);
    });
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) { Instances::set<Bundle>(std::move(bundle)); }

const Dictionary& Bundle::infoDictionary() const {
    std::call_once(infoOnce_, [this] {
        fs::path file = path_ / kInfoPlist;
        std::error_code ec;
        // A missing file is not an error: info_ stays empty and only a debug line is logged; a
        // failing existence check counts as missing.
        if (!fs::exists(file, ec)) {
            Log::debug(str("No ", kInfoPlist, " in bundle ", path_.string()));
            return;
        }
        std::string error;
        // A broken file also leaves info_ empty, and because call_once has then completed, it is
        // not read again for this bundle.
        if (auto dict = PropertyList::readDictionaryFile(file, &error)) {
            info_ = std::move(*dict);
        } else {
            Log::error(str("Cannot read the bundle's ", kInfoPlist, ": ", error));
        }
    });
    return info_;
}

const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    const Dictionary& info = infoDictionary();
    auto it = info.find(key);
    // The pointer refers into info_, which nothing changes after the single read, so it stays
    // valid while the bundle lives.
    return it == info.end() ? nullptr : &it->value();
}

std::string Bundle::bundleIdentifier() const {
    const Value* id = objectForInfoDictionaryKey(kBundleIdentifierKey);
    // An identifier that is present but not text counts as absent.
    return id && id->is_string() ? std::string(id->get_string()) : std::string();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    return pathForResource(name, type, {});
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                std::string_view subdirectory) const {
    // An empty name gives nothing even when a type is given.
    if (name.empty()) return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    // The subdirectory and the name are joined as one text under the bundle
    // root, so a name may step back out of the subdirectory while it stays in
    // the bundle. Absolute text is refused, and so is the root itself.
    std::string relative = subdirectory.empty() ? fileName : str(subdirectory, "/", fileName);
    // For subdirectory "Res", name "../Info" and type "plist", the text is "Res/../Info.plist",
    // which stays in the bundle and is accepted.
    if (!SafePath::isInside(relative, SafePath::Absolute::Refused)) return std::nullopt;
    auto joined = SafePath::join(path_.string(), relative, SafePath::Absolute::Refused);
    if (!joined) return std::nullopt;
    fs::path candidate(*joined);
    std::error_code ec;
    // Existence is the only check, so a folder with that name is returned too.
    if (!fs::exists(candidate, ec)) return std::nullopt;
    return candidate;
}

std::optional<Dictionary> Bundle::dictionaryFromPlistResource(std::string_view name) const {
    auto file = pathForResource(name, "plist");
    if (!file) return std::nullopt;
    std::string error;
    auto dict = PropertyList::readDictionaryFile(*file, &error);
    // A missing resource returns nothing silently; only a failed read is logged.
    if (!dict) Log::error(str("Cannot read bundle resource ", std::string(name), ".plist: ", error));
    return dict;
}

std::optional<std::string> Bundle::damagedPlistResource(std::string_view name) const {
    auto file = pathForResource(name, "plist");
    if (!file) return std::nullopt;
    std::string error;
    // The parsed dictionary is discarded; only whether the read succeeded matters.
    if (PropertyList::readDictionaryFile(*file, &error)) return std::nullopt;
    return error;
}

}  // namespace platform::foundation
