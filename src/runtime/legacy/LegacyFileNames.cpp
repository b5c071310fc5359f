/*
 * Checks and builds file names from outside text. A name is accepted only as one plain path
 * component and is then joined under its folder by SafePath, refusing absolute paths. A URL text
 * becomes one escaped component, with a SHA-1 name as the fallback.
 */
#include "runtime/legacy/LegacyFileNames.h"

#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URL.h"
#include "runtime/legacy/NSStringSHA1.h"

namespace kestrane {

using namespace platform::foundation;

bool LegacyFileNames::isPlainComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The view is given length 3 so the NUL byte is in the set; a bare literal would end at the
    // NUL.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> LegacyFileNames::fileInFolder(std::string_view folder, std::string_view name) {
    if (!isPlainComponent(name)) return std::nullopt;
    return SafePath::join(folder, name, SafePath::Absolute::Refused);
}

std::string LegacyFileNames::localStorageFileName(std::string_view urlText) {
    std::string name = percentEncode(urlText, URLAllowedCharacters::WholeURL);
    name = replaceAll(name, "/", "%2F");
    name = replaceAll(name, ":", "%3A");
    // Also taken when the escaped name fails isPlainComponent, for example for empty text, which
    // always hashes.
    if (name.size() > kMaxFileNameBytes || !isPlainComponent(name)) return "%sha1-" + NSStringSHA1::sha1(urlText);
    return name;
}

}  // namespace kestrane
