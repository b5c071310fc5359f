#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

// What the web view needs of an HTML document, read with an HTML5 parser:
// its title, its scripts in document order, its text and its links. There is
// no DOM: pages see the document through the web view's small shim.
class HTMLDocument {
public:
    struct Script {
        // The "src" attribute as written (trimmed); nothing for an inline script.
        std::optional<std::string> src;
        // The inline script's text ("" for a "src" script).
        std::string text;
        // The "type" attribute as written; without one, "text/" followed by a
        // non-empty "language" attribute; else "".
        std::string type;
        // The line of the document where the script's text starts (1-based).
        int line = 1;

        // Classic JavaScript: no type, or one of the JavaScript MIME types
        // (any letter case, parameters ignored). Modules and data blocks are not run.
        bool isJavaScript() const;
    };

    // Never fails: the parser repairs any text the way browsers do. Its time
    // grows with the square of the nesting depth: check HTMLDocumentBounds first
    // for outside documents. What a browser with scripting on never makes part
    // of the document is left out: a template's content, and what starts in a
    // noscript element's text.
    static HTMLDocument parse(std::string_view html);
    // A document that is plain text (not HTML): no title, no scripts, the text as it is.
    static HTMLDocument plainText(std::string_view text);
    // Text to put into HTML as text or an attribute value: & < > " ' as references.
    static std::string escape(std::string_view text);

    // The first <title>'s text, blanks collapsed and trimmed; "" when none.
    const std::string& title() const { return title_; }
    const std::vector<Script>& scripts() const { return scripts_; }
    // The text of the body (scripts, styles and templates left out), blanks
    // collapsed and trimmed.
    const std::string& text() const { return text_; }
    // The "href" of every <a> element, in document order, as written.
    const std::vector<std::string>& links() const { return links_; }

private:
    std::string title_;
    std::vector<Script> scripts_;
    std::string text_;
    std::vector<std::string> links_;
};

}  // namespace platform::web
