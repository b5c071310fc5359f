#include "platform/web/HTMLDocument.h"

#include <gumbo.h>

#include <array>

#include "platform/foundation/StringUtils.h"

namespace platform::web {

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
    static constexpr std::array<std::string_view, 8> kTypes = {
        "text/javascript",       "application/javascript", "text/ecmascript", "application/ecmascript",
        "application/x-javascript", "text/jscript",        "text/x-javascript", "text/livescript"};
    std::string essence = toLower(trim(type.substr(0, type.find(';'))));
    if (essence.empty()) return true;
    for (auto known : kTypes) {
        if (essence == known) return true;
    }
    return false;
}

HTMLDocument HTMLDocument::parse(std::string_view html) {
    HTMLDocument document;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output) return document;

    bool titleSeen = false;
    std::string bodyText;
    // Depth first, in document order, without recursion for the element walk.
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& element = node->v.element;
        switch (element.tag) {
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
                script.type = attribute(element, "type").value_or("");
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
    gumbo_destroy_output(&kGumboDefaultOptions, output);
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
