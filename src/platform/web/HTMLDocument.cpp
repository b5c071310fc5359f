/*
 * Static helpers for HTML text: escaping text for element content or attribute values, and
 * deciding whether a script type denotes classic JavaScript.
 */
#include "platform/web/HTMLDocument.h"

#include <array>

#include "platform/foundation/StringUtils.h"

namespace platform::web {

bool HTMLDocument::isJavaScriptType(std::string_view type) {
    static constexpr std::array<std::string_view, 16> kTypes = {
        "text/javascript",     "application/javascript", "text/ecmascript",     "application/ecmascript",
        "application/x-javascript", "application/x-ecmascript", "text/jscript", "text/x-javascript",
        "text/x-ecmascript",   "text/livescript",        "text/javascript1.0",  "text/javascript1.1",
        "text/javascript1.2",  "text/javascript1.3",     "text/javascript1.4",  "text/javascript1.5"};
    // Keeps the part before any ';', trimmed and lower-cased. For example, " Text/JavaScript;
    // charset=utf-8" becomes "text/javascript".
    std::string essence = foundation::toLower(foundation::trim(type.substr(0, type.find(';'))));
    // An empty type, or one holding only parameters, counts as JavaScript.
    if (essence.empty()) return true;
    for (auto known : kTypes) {
        if (essence == known) return true;
    }
    return false;
}

std::string HTMLDocument::escape(std::string_view text) {
    std::string out;
    // This is a lower bound only, since each escaped character adds up to five bytes.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace platform::web
