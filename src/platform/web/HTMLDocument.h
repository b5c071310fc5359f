#pragma once

#include <string>
#include <string_view>

namespace platform::web {

// What the web view needs to know of HTML text beside its DOM: how to put
// text into it, and which scripts of it run.
class HTMLDocument {
public:
    // Text to put into HTML as text or an attribute value: & < > " ' as references.
    static std::string escape(std::string_view text);
    // Classic JavaScript: a script element whose type (or, without one,
    // "text/" + its language) is empty or one of the JavaScript MIME types
    // (any letter case, parameters ignored). Modules and data blocks do not run.
    static bool isJavaScriptType(std::string_view type);
};

}  // namespace platform::web
