#include "platform/foundation/Bundle.h"

#include <system_error>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoPlist = "Info.plist";
constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";

fs::path absoluteFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) absolute = folder;
    absolute = absolute.lexically_normal();
    // "a/b/" normalises to "a/b/"; keep paths comparable by dropping the empty last step.
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

// `relative` joined under `root`, or nothing when it would leave `root` (or
// name `root` itself).
std::optional<fs::path> joinInside(const fs::path& root, const std::string& relative) {
    if (relative.empty() || relative.find('\0') != std::string::npos) return std::nullopt;
    fs::path rel(relative);
    if (rel.has_root_path()) return std::nullopt;
    fs::path joined = (root / rel).lexically_normal();
    fs::path inside = joined.lexically_relative(root);
    if (inside.empty() || inside == ".") return std::nullopt;
    if (*inside.begin() == "..") return std::nullopt;
    return joined;
}

}  // namespace

Bundle::Bundle(const fs::path& folder) : path_(absoluteFolder(folder)) {}

std::shared_ptr<Bundle> Bundle::main() {
    return Instances::get<Bundle>([] {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        return std::make_shared<Bundle>(ec ? fs::path(".") : cwd);
    });
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) { Instances::set<Bundle>(std::move(bundle)); }

const Dictionary& Bundle::infoDictionary() const {
    std::call_once(infoOnce_, [this] {
        fs::path file = path_ / kInfoPlist;
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            Log::debug(str("No ", kInfoPlist, " in bundle ", path_.string()));
            return;
        }
        std::string error;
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
    return it == info.end() ? nullptr : &it->value();
}

std::string Bundle::bundleIdentifier() const {
    const Value* id = objectForInfoDictionaryKey(kBundleIdentifierKey);
    return id && id->is_string() ? std::string(id->get_string()) : std::string();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    return pathForResource(name, type, {});
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                std::string_view subdirectory) const {
    if (name.empty()) return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    fs::path base = path_;
    if (!subdirectory.empty()) {
        auto folder = joinInside(path_, std::string(subdirectory));
        if (!folder) return std::nullopt;
        base = *folder;
    }
    // Checked against the bundle root, not the subdirectory: a name may step
    // back out of the subdirectory as long as it stays in the bundle.
    auto candidate = joinInside(path_, (base.lexically_relative(path_) / fileName).string());
    if (!candidate) return std::nullopt;
    std::error_code ec;
    if (!fs::exists(*candidate, ec)) return std::nullopt;
    return candidate;
}

std::optional<Dictionary> Bundle::dictionaryFromPlistResource(std::string_view name) const {
    auto file = pathForResource(name, "plist");
    if (!file) return std::nullopt;
    std::string error;
    auto dict = PropertyList::readDictionaryFile(*file, &error);
    if (!dict) Log::error(str("Cannot read bundle resource ", std::string(name), ".plist: ", error));
    return dict;
}

}  // namespace platform::foundation
