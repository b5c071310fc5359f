#include "platform/web/HTMLDocument.h"

#include <gumbo.h>

#include <array>

#include "platform/foundation/StringUtils.h"

namespace platform::web {

using foundation::equalsIgnoringCase;
using foundation::toLower;
using foundation::trim;

namespace {

// Runs of blanks become one space; leading and trailing blanks go.
std::string collapseBlanks(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

std::optional<std::string> attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    if (!found) return std::nullopt;
    return std::string(found->value);
}

// The text of a node and everything below it, without scripts, styles and templates.
void appendText(const GumboNode& node, std::string& out) {
    switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += node.v.text.text;
            out += ' ';
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            GumboTag tag = node.v.element.tag;
            if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE ||
                tag == GUMBO_TAG_NOSCRIPT) {
                return;
            }
            const GumboVector& children = node.v.element.children;
            for (unsigned i = 0; i < children.length; ++i) {
                appendText(*static_cast<const GumboNode*>(children.data[i]), out);
            }
            return;
        }
        default:
            return;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where the text of a noscript element that starts at `contentStart` ends for
// a browser with scripting on: at the first "</noscript" that ends a tag name.
size_t noscriptTextEnd(std::string_view html, size_t contentStart) {
    constexpr std::string_view kEndTag = "</noscript";
    for (size_t at = html.find("</", contentStart); at != std::string_view::npos; at = html.find("</", at + 2)) {
        if (!equalsIgnoringCase(html.substr(at, kEndTag.size()), kEndTag)) continue;
        size_t after = at + kEndTag.size();
        if (after == html.size() || isBlank(html[after]) || html[after] == '/' || html[after] == '>') return at;
    }
    return html.size();
}

// The concatenated text children of an element (a script's or a title's content).
std::string ownText(const GumboElement& element, int* line = nullptr) {
    std::string out;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
            child->type == GUMBO_NODE_CDATA) {
            if (line && out.empty()) *line = static_cast<int>(child->v.text.start_pos.line);
            out += child->v.text.text;
        }
    }
    return out;
}

}  // namespace

bool HTMLDocument::Script::isJavaScript() const {
    static constexpr std::array<std::string_view, 16> kTypes = {
        "text/javascript",     "application/javascript", "text/ecmascript",     "application/ecmascript",
        "application/x-javascript", "application/x-ecmascript", "text/jscript", "text/x-javascript",
        "text/x-ecmascript",   "text/livescript",        "text/javascript1.0",  "text/javascript1.1",
        "text/javascript1.2",  "text/javascript1.3",     "text/javascript1.4",  "text/javascript1.5"};
    std::string essence = toLower(trim(type.substr(0, type.find(';'))));
    if (essence.empty()) return true;
    for (auto known : kTypes) {
        if (essence == known) return true;
    }
    return false;
}

HTMLDocument HTMLDocument::parse(std::string_view html) {
    HTMLDocument document;
    // Parse errors are never read, and recording one copies the whole stack of
    // open elements: unclosed nesting would cost its square.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!output) return document;

    bool titleSeen = false;
    std::string bodyText;
    // The text of the noscript element met last, by offset: the parser reads
    // its content as markup (and closes it early in the head), browsers with
    // scripting on as text, so nothing that starts there is the document's.
    size_t noscriptFrom = 0;
    size_t noscriptTo = 0;
    // Depth first, in document order, without recursion for the element walk.
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // A template's content is a fragment of its own, never part of the document.
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        size_t offset = element.start_pos.offset;
        bool inNoscript = offset >= noscriptFrom && offset < noscriptTo;
        if (element.tag == GUMBO_TAG_NOSCRIPT && element.original_tag.length > 0 && !inNoscript) {
            noscriptFrom = offset + element.original_tag.length;
            noscriptTo = noscriptTextEnd(html, noscriptFrom);
        }
        switch (inNoscript ? GUMBO_TAG_UNKNOWN : element.tag) {
            case GUMBO_TAG_TITLE:
                if (!titleSeen) {
                    titleSeen = true;
                    document.title_ = collapseBlanks(ownText(element));
                }
                break;
            case GUMBO_TAG_SCRIPT: {
                Script script;
                script.line = static_cast<int>(element.start_pos.line);
                if (auto src = attribute(element, "src")) {
                    script.src = trim(*src);
                } else {
                    script.text = ownText(element, &script.line);
                }
                // Without a type, a language names one ("text/" + language).
                auto language = attribute(element, "language");
                script.type = attribute(element, "type")
                                  .value_or(language && !language->empty() ? "text/" + *language : "");
                document.scripts_.push_back(std::move(script));
                break;
            }
            case GUMBO_TAG_A:
                if (auto href = attribute(element, "href")) document.links_.push_back(*href);
                break;
            case GUMBO_TAG_BODY:
                appendText(*node, bodyText);
                break;
            default:
                break;
        }
        for (unsigned i = element.children.length; i > 0; --i) {
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
        }
    }
    document.text_ = collapseBlanks(bodyText);
    gumbo_destroy_output(&options, output);
    return document;
}

std::string HTMLDocument::escape(std::string_view text) {
    std::string out;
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

HTMLDocument HTMLDocument::plainText(std::string_view text) {
    HTMLDocument document;
    document.text_ = std::string(text);
    return document;
}

}  // namespace platform::web
