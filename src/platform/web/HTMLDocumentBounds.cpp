#include "platform/web/HTMLDocumentBounds.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::web {

using foundation::equalsIgnoringCase;
using foundation::str;

namespace {

// What the parser's rules need to know of a tag name.
enum Kind : uint16_t {
    Void = 1 << 0,        // never has content
    RawText = 1 << 1,     // its content is text up to its end tag
    Special = 1 << 2,     // an end tag of another kind never closes it
    Scope = 1 << 3,       // ends the search for an element "in scope"
    ClosesP = 1 << 4,     // its start tag closes an open p
    Heading = 1 << 5,
    Foreign = 1 << 6,     // svg and math: "/>" ends an element there
    TableScope = 1 << 7,  // ends the search in table scope
};

uint16_t kindsOf(std::string_view name) {
    static const std::unordered_map<std::string_view, uint16_t> kinds = [] {
        std::unordered_map<std::string_view, uint16_t> map;
        auto add = [&map](std::initializer_list<std::string_view> names, uint16_t kind) {
            for (auto name : names) map[name] |= kind;
        };
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
             "keygen", "link", "meta", "param", "source", "track", "wbr"},
            Void);
        add({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"}, RawText);
        add({"address", "applet",   "area",     "article",  "aside",    "base",       "basefont", "bgsound",
             "blockquote", "body",  "br",       "button",   "caption",  "center",     "col",      "colgroup",
             "dd",      "details",  "dir",      "div",      "dl",       "dt",         "embed",    "fieldset",
             "figcaption", "figure", "footer",  "form",     "frame",    "frameset",   "h1",       "h2",
             "h3",      "h4",       "h5",       "h6",       "head",     "header",     "hgroup",   "hr",
             "html",    "iframe",   "img",      "input",    "keygen",   "li",         "link",     "listing",
             "main",    "marquee",  "menu",     "meta",     "nav",      "noembed",    "noframes", "noscript",
             "object",  "ol",       "p",        "param",    "plaintext", "pre",       "script",   "search",
             "section", "select",   "source",   "style",    "summary",  "table",      "tbody",    "td",
             "template", "textarea", "tfoot",   "th",       "thead",    "title",      "tr",       "track",
             "ul",      "wbr",      "xmp",      "mi",       "mo",       "mn",         "ms",       "mtext",
             "annotation-xml", "foreignobject", "desc"},
            Special);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo", "mn",
             "ms", "mtext", "annotation-xml", "foreignobject", "desc"},
            Scope);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "search", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form",
             "plaintext", "hr", "xmp", "li", "dd", "dt"},
            ClosesP);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading);
        add({"svg", "math"}, Foreign);
        add({"html", "table", "template"}, TableScope);
        return map;
    }();
    auto found = kinds.find(name);
    return found == kinds.end() ? 0 : found->second;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// An element the scan holds open.
struct Open {
    std::string name;
    uint16_t kinds;
};

auto named(std::string_view name) {
    return [name](const Open& e) { return e.name == name; };
}
auto defaultScope() {
    return [](const Open& e) { return (e.kinds & Scope) != 0; };
}
auto buttonScope() {
    return [](const Open& e) { return e.kinds & Scope || e.name == "button"; };
}

// A walk over the tags that keeps a stack of open elements, as the parser
// would, without building the tree.
class TagScan {
public:
    explicit TagScan(std::string_view html) : html_(html) {}

    HTMLDocumentBounds::Shape run() {
        size_t at = 0;
        while (!overBound()) {
            at = html_.find('<', at);
            if (at == std::string_view::npos || at + 1 >= html_.size()) break;
            char next = html_[at + 1];
            if (isLetter(next)) {
                at = startTag(at + 1);
            } else if (next == '/' && at + 2 < html_.size() && isLetter(html_[at + 2])) {
                at = endTag(at + 2);
            } else if (next == '!' || next == '?' || next == '/') {
                at = markup(at + 1);
            } else {
                ++at;  // a "<" in text
            }
        }
        return shape_;
    }

private:
    bool overBound() const {
        return shape_.elements > HTMLDocumentBounds::kMaximumElements ||
               shape_.depth > HTMLDocumentBounds::kMaximumDepth;
    }

    // From just after "<": a comment, a document type, a CDATA section or a
    // bogus comment. Answers where the text goes on.
    size_t markup(size_t at) {
        std::string_view rest = html_.substr(at);
        size_t end;
        size_t endLength = 1;
        if (rest.substr(0, 3) == "!--") {
            end = html_.find("-->", at + 1);  // "<!-->" ends at once, as in the parser
            endLength = 3;
        } else if (inForeign() && rest.substr(0, 8) == "![CDATA[") {
            end = html_.find("]]>", at + 8);
            endLength = 3;
        } else {
            end = html_.find('>', at);
        }
        return end == std::string_view::npos ? html_.size() : end + endLength;
    }

    // The tag name from `at`, lower-cased, and where it ends.
    std::string tagName(size_t& at) const {
        std::string name;
        while (at < html_.size() && !isBlank(html_[at]) && html_[at] != '/' && html_[at] != '>') {
            name += lower(html_[at++]);
        }
        return name;
    }

    // The attributes from `at` up to the tag's ">": answers just after it, or
    // npos when the document ends inside the tag (the parser drops such a tag).
    size_t skipAttributes(size_t at, bool& selfClosing) const {
        const size_t size = html_.size();
        while (at < size) {
            char c = html_[at];
            if (isBlank(c)) {
                ++at;
            } else if (c == '>') {
                return at + 1;
            } else if (c == '/') {
                if (at + 1 < size && html_[at + 1] == '>') {
                    selfClosing = true;
                    return at + 2;
                }
                ++at;
            } else {
                ++at;  // the name's first character may be "="
                while (at < size && !isBlank(html_[at]) && html_[at] != '/' && html_[at] != '>' && html_[at] != '=') ++at;
                while (at < size && isBlank(html_[at])) ++at;
                if (at == size || html_[at] != '=') continue;
                ++at;
                while (at < size && isBlank(html_[at])) ++at;
                if (at < size && (html_[at] == '"' || html_[at] == '\'')) {
                    size_t close = html_.find(html_[at], at + 1);
                    if (close == std::string_view::npos) return std::string_view::npos;
                    at = close + 1;
                } else {
                    while (at < size && !isBlank(html_[at]) && html_[at] != '>') ++at;
                }
            }
        }
        return std::string_view::npos;
    }

    // Where the text of a raw-text element ends: at "</name" that ends a tag name.
    size_t rawTextEnd(size_t at, std::string_view name) const {
        for (at = html_.find("</", at); at != std::string_view::npos; at = html_.find("</", at + 2)) {
            size_t after = at + 2 + name.size();
            if (after > html_.size() || !equalsIgnoringCase(html_.substr(at + 2, name.size()), name)) continue;
            if (after == html_.size() || isBlank(html_[after]) || html_[after] == '/' || html_[after] == '>') {
                return at;
            }
        }
        return html_.size();
    }

    size_t startTag(size_t at) {
        std::string name = tagName(at);
        bool selfClosing = false;
        at = skipAttributes(at, selfClosing);
        if (at == std::string_view::npos) return html_.size();
        ++shape_.elements;
        uint16_t kinds = kindsOf(name);
        if (name == "plaintext") {
            open(std::move(name), kinds);
            return html_.size();  // everything after it is text
        }
        if (kinds & RawText) return rawTextEnd(at, name);
        if (kinds & Void || (selfClosing && inForeign()) || isOneOf(name, {"html", "head", "body"})) return at;
        // The parser ignores a form inside a form.
        if (name == "form" && find([](const Open& e) { return e.name == "form"; })) return at;
        if (kinds & ClosesP) closeP();
        if (kinds & Heading && !open_.empty() && open_.back().kinds & Heading) open_.pop_back();
        if (name == "li" || name == "dd" || name == "dt") {
            closeListItem(name == "li" ? std::initializer_list<std::string_view>{"li"}
                                       : std::initializer_list<std::string_view>{"dd", "dt"});
        } else if (name == "option" || name == "optgroup") {
            if (!open_.empty() && open_.back().name == "option") open_.pop_back();
            if (name == "optgroup" && !open_.empty() && open_.back().name == "optgroup") open_.pop_back();
        } else if (name == "a" || name == "nobr" || name == "button") {
            closeFormattingOrButton(name);
        } else if (isOneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
            if (!enterTablePart(name)) return at;
        } else if (name == "table") {
            closeTableAroundTable();
        }
        open(std::move(name), kinds);
        return at;
    }

    size_t endTag(size_t at) {
        std::string name = tagName(at);
        bool selfClosing = false;
        at = skipAttributes(at, selfClosing);
        if (at == std::string_view::npos) return html_.size();
        uint16_t kinds = kindsOf(name);
        if (isOneOf(name, {"html", "head", "body", "br"})) return at;
        std::optional<size_t> found;
        if (name == "p") {
            found = find(named("p"), buttonScope());
        } else if (name == "li") {
            found = find(named("li"), [](const Open& e) { return e.kinds & Scope || e.name == "ol" || e.name == "ul"; });
        } else if (kinds & Heading) {
            found = find([](const Open& e) { return e.kinds & Heading; }, defaultScope());
        } else if (isOneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
            found = find(named(name), [](const Open& e) { return e.kinds & TableScope; });
        } else if (isOneOf(name, {"table", "select", "template", "form"})) {
            found = find(named(name), [](const Open& e) { return e.name == "html"; });
        } else if (kinds & Special) {
            found = find(named(name), defaultScope());
        } else {
            // Any other end tag closes its element unless a special one is open inside it.
            found = find(named(name), [](const Open& e) { return e.kinds & Special; });
        }
        if (found) open_.resize(*found);
        return at;
    }

    void open(std::string name, uint16_t kinds) {
        open_.push_back(Open{std::move(name), kinds});
        if (open_.size() > shape_.depth) shape_.depth = open_.size();
    }

    // The nearest open element (from the innermost) that matches, unless one
    // that stops the search comes first.
    template <typename Match, typename Stop>
    std::optional<size_t> find(Match match, Stop stop) const {
        for (size_t i = open_.size(); i > 0; --i) {
            if (match(open_[i - 1])) return i - 1;
            if (stop(open_[i - 1])) return std::nullopt;
        }
        return std::nullopt;
    }
    template <typename Match>
    std::optional<size_t> find(Match match) const {
        return find(match, [](const Open&) { return false; });
    }

    bool inForeign() const {
        return find([](const Open& e) { return e.kinds & Foreign; }).has_value();
    }

    void closeP() {
        if (auto p = find(named("p"), buttonScope())) open_.resize(*p);
    }

    // A new li closes the open li (dd and dt: each other) unless a special
    // element other than address, div and p is open inside it.
    void closeListItem(std::initializer_list<std::string_view> group) {
        auto found = find([group](const Open& e) { return isOneOf(e.name, group); },
                          [](const Open& e) { return e.kinds & Special && !isOneOf(e.name, {"address", "div", "p"}); });
        if (found) open_.resize(*found);
    }

    // An "a" or "nobr" closes an open one in the same cell; a button an open button.
    void closeFormattingOrButton(const std::string& name) {
        bool formatting = name != "button";
        auto found = find(named(name), [formatting](const Open& e) {
            return e.kinds & Scope || (formatting && e.kinds & Special);
        });
        if (found) open_.resize(*found);
    }

    // Table parts close what is open inside their table and bring the
    // sections the parser puts in for them. False: no table, the parser ignores the tag.
    bool enterTablePart(std::string_view name) {
        bool cell = name == "td" || name == "th";
        auto context = find(
            [name, cell](const Open& e) {
                if (e.name == "table" || e.name == "template") return true;
                if (name == "caption" || name == "colgroup" || name == "tbody" || name == "thead" || name == "tfoot") {
                    return false;
                }
                return isOneOf(e.name, {"tbody", "thead", "tfoot"}) || (cell && e.name == "tr");
            },
            [](const Open& e) { return e.name == "html"; });
        if (!context) return false;
        open_.resize(*context + 1);
        bool row = name == "tr" || cell;
        if (row && open_.back().name == "table") open("tbody", kindsOf("tbody"));
        if (cell && open_.back().name != "tr") open("tr", kindsOf("tr"));
        return true;
    }

    // A table started right inside a table (not in a cell) closes that table.
    void closeTableAroundTable() {
        auto context = find([](const Open& e) {
            return isOneOf(e.name, {"td", "th", "caption", "template", "table", "tbody", "thead", "tfoot", "tr"});
        });
        if (!context || isOneOf(open_[*context].name, {"td", "th", "caption", "template"})) return;
        if (auto table = find(named("table"))) open_.resize(*table);
    }

    std::string_view html_;
    std::vector<Open> open_;
    HTMLDocumentBounds::Shape shape_;
};

}  // namespace

HTMLDocumentBounds::Shape HTMLDocumentBounds::measure(std::string_view html) { return TagScan(html).run(); }

std::optional<net::URLError> HTMLDocumentBounds::check(std::string_view html, const foundation::URL& url) {
    using Code = net::URLError::Code;
    if (html.size() > kMaximumBytes) {
        return net::URLError(Code::DataLengthExceedsMaximum,
                             str("The document is larger than ", kMaximumBytes, " bytes, the web view's limit."), url);
    }
    Shape shape = measure(html);
    if (shape.elements > kMaximumElements) {
        return net::URLError(Code::CannotParseResponse,
                             str("The document has more than ", kMaximumElements, " elements, the web view's limit."),
                             url);
    }
    if (shape.depth > kMaximumDepth) {
        return net::URLError(
            Code::CannotParseResponse,
            str("The document nests elements deeper than ", kMaximumDepth, " levels, the web view's limit."), url);
    }
    return std::nullopt;
}

}  // namespace platform::web
