/*
 * Derives a feature's id, its log text and its local start page from the stored dictionary; a
 * missing value prints as "(null)".
 */
#include "runtime/legacy/NVFeature.h"

#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "runtime/legacy/LegacyFileNames.h"

namespace kestrane {

using namespace platform::foundation;

namespace {
// Text as the platform formats a missing value.
constexpr const char* kNil = "(null)";
}  // namespace

std::optional<int64_t> NVFeature::featureId() const {
    const Value* value = valueForKey(kIdKey);
    // Only a numeric id counts; text stored under "id" gives nothing here.
    if (!value || !isNumber(*value)) return std::nullopt;
    return integerValue(*value);
}

std::string NVFeature::description() const {
    const Value* id = valueForKey(kIdKey);
    std::string idText = id ? stringValue(*id).value_or(kNil) : kNil;
    return str("Name: ", name().value_or(kNil), " Feature Id: ", idText);
}

std::optional<std::string> NVFeature::rootPath() const {
    auto featureName = name();
    if (!featureName) return std::nullopt;
    // fileInFolder gives nothing for a name that is not one plain file name, so no start path
    // leaves the Application folder.
    auto folder = LegacyFileNames::fileInFolder((Home::documents() / "Application").string(), *featureName);
    if (!folder) return std::nullopt;
    return *folder + "/index.html";
}

}  // namespace kestrane
