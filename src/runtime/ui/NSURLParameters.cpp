/*
 * Splits a page location into its file part and its query-and-fragment text, and joins them back
 * into one URL. fileURLWithPathAndParameters first makes the file URL through
 * cleanFileUrlFromQueryAndFragments. It then appends the suffix that getQueryStringAndFragment
 * finds and parses the joined text again, so unencoded characters in the suffix get escaped.
 */
#include "runtime/ui/NSURLParameters.h"

#include "runtime/core/ApplicationPaths.h"
#include "runtime/ui/NSURLWithUnencodedString.h"

namespace kestrane {

using platform::foundation::URL;

NSURLParameters::Range NSURLParameters::findQueryStringAndFragment(std::optional<std::string_view> string) {
    if (!string) return {0, 0};
    size_t position = string->find_first_of("?#");
    if (position == std::string_view::npos) return {Range::notFound, 0};
    // The length is always 1, because the range marks only the separator. For example,
    // "a.html#top?x" gives {6, 1}.
    return {position, 1};
}

std::optional<std::string> NSURLParameters::getQueryStringAndFragment(std::string_view string) {
    Range range = findQueryStringAndFragment(string);
    if (range.location == Range::notFound) return std::nullopt;
    // The separator is kept, so "a.html?x=1" gives "?x=1".
    return std::string(string.substr(range.location));
}

std::optional<URL> NSURLParameters::cleanFileUrlFromQueryAndFragments(std::string_view string) {
    if (string.empty()) return std::nullopt;
    // A path names its folders with its own characters: "%41" in one is no escape.
    if (!ApplicationPaths::startsWithSchemeAndSlashes(string))
        return URL::fileURLWithPath(string.substr(0, string.find_first_of("?#")));
    auto url = NSURLWithUnencodedString::URLWithUnencodedString(string);
    if (!url) return std::nullopt;
    std::string path = url->path();
    size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.erase(cut);
    return URL::fileURLWithPath(path);
}

std::optional<URL> NSURLParameters::fileURLWithPathAndParameters(std::string_view path) {
    auto file = cleanFileUrlFromQueryAndFragments(path);
    if (!file) return std::nullopt;
    auto parameters = getQueryStringAndFragment(path);
    if (!parameters) return file;
    // The file URL's text is joined as it stands, and URLWithUnencodedString then encodes whatever
    // in the suffix a URL cannot hold.
    return NSURLWithUnencodedString::URLWithUnencodedString(file->absoluteString() + *parameters);
}

}  // namespace kestrane
