#include "platform/web/HTMLDocumentBounds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    Foreign = 1 << 6,     // svg and math: what they hold is not HTML
    TableScope = 1 << 7,  // ends the search in table scope
    Formatting = 1 << 8,  // reopened where text follows after it was closed by another end tag
    Marker = 1 << 9,      // formatting elements opened before it stay outside it
    Reopens = 1 << 10,    // a special element whose start tag reopens formatting elements
    BreaksOut = 1 << 11,  // its start tag in svg or math ends them
    Integration = 1 << 12,  // inside svg or math, holds HTML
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
        add({"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1",
             "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p",
             "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var"},
            BreaksOut);
        add({"mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"}, Integration);
        add({"html", "table", "template"}, TableScope);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            Formatting);
        add({"td", "th", "caption", "template", "applet", "object", "marquee"}, Marker);
        add({"applet", "marquee", "object", "area", "br", "embed", "img", "image", "keygen", "wbr", "input", "xmp",
             "select", "button"},
            Reopens);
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
    uint64_t id;
    // An element of svg or math.
    bool foreign = false;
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

// A walk over the tags that keeps a stack of open elements and the list of
// active formatting elements, as the parser does, without building the tree.
// Formatting elements matter most: one closed by an enclosing element's end
// tag is opened again where text follows, so "<div><b></div>x" repeated
// nests deeper with each repetition.
class TagScan {
public:
    explicit TagScan(std::string_view html) : html_(html) {}

    HTMLDocumentBounds::Shape run() {
        size_t at = 0;
        while (!overBound() && at < html_.size()) {
            size_t tag = html_.find('<', at);
            if (tag != at) reopenFormatting();  // text
            if (tag == std::string_view::npos || tag + 1 >= html_.size()) break;
            char next = html_[tag + 1];
            if (isLetter(next)) {
                at = startTag(tag + 1);
            } else if (next == '/' && tag + 2 < html_.size() && isLetter(html_[tag + 2])) {
                at = endTag(tag + 2);
            } else if (next == '!' || next == '?' || next == '/') {
                at = markup(tag + 1);
            } else {
                reopenFormatting();  // a "<" in text
                at = tag + 1;
            }
        }
        return shape_;
    }

private:
    // An entry of the list of active formatting elements; a marker has no name.
    struct Active {
        std::string name;
        std::string_view attributes;
        uint64_t id = 0;
    };

    bool overBound() const {
        return shape_.elements > HTMLDocumentBounds::kMaximumElements ||
               shape_.depth > HTMLDocumentBounds::kMaximumDepth ||
               shape_.attributes > HTMLDocumentBounds::kMaximumAttributes;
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
        } else if (inForeignContent() && rest.substr(0, 8) == "![CDATA[") {
            end = html_.find("]]>", at + 8);
            endLength = 3;
        } else {
            end = html_.find('>', at);
        }
        return end == std::string_view::npos ? html_.size() : end + endLength;
    }

    // The tag name from `at`, lower-cased; `at` moves past it.
    std::string tagName(size_t& at) const {
        std::string name;
        while (at < html_.size() && !isBlank(html_[at]) && html_[at] != '/' && html_[at] != '>') {
            name += lower(html_[at++]);
        }
        return name;
    }

    // The attributes from `at` up to the tag's ">": answers just after it, or
    // npos when the document ends inside the tag (the parser drops such a tag).
    // The parser compares each attribute's name with those before it in the
    // tag, end tags too, so the tag's count goes into the shape.
    size_t skipAttributes(size_t at, bool& selfClosing) {
        const size_t size = html_.size();
        size_t count = 0;
        auto counted = [&](size_t end) {
            shape_.attributes = std::max(shape_.attributes, count);
            return end;
        };
        while (at < size) {
            char c = html_[at];
            if (isBlank(c)) {
                ++at;
            } else if (c == '>') {
                return counted(at + 1);
            } else if (c == '/') {
                if (at + 1 < size && html_[at + 1] == '>') {
                    selfClosing = true;
                    return counted(at + 2);
                }
                ++at;
            } else {
                ++count;
                ++at;  // the name's first character may be "="
                while (at < size && !isBlank(html_[at]) && html_[at] != '/' && html_[at] != '>' && html_[at] != '=') ++at;
                while (at < size && isBlank(html_[at])) ++at;
                if (at == size || html_[at] != '=') continue;
                ++at;
                while (at < size && isBlank(html_[at])) ++at;
                if (at < size && (html_[at] == '"' || html_[at] == '\'')) {
                    size_t close = html_.find(html_[at], at + 1);
                    if (close == std::string_view::npos) return counted(std::string_view::npos);
                    at = close + 1;
                } else {
                    while (at < size && !isBlank(html_[at]) && html_[at] != '>') ++at;
                }
            }
        }
        return counted(std::string_view::npos);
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
        size_t attributesStart = at;
        bool selfClosing = false;
        at = skipAttributes(at, selfClosing);
        if (at == std::string_view::npos) return html_.size();
        std::string_view attributes = html_.substr(attributesStart, at - attributesStart);
        ++shape_.elements;
        uint16_t kinds = kindsOf(name);
        if (inForeignContent()) {
            bool breaksOut = kinds & BreaksOut || (name == "font" && hasFontStyle(attributes));
            if (!breaksOut) {
                if (!selfClosing) open(std::move(name), kinds, true);
                return at;
            }
            while (inForeignContent()) popTo(open_.size() - 1);
        }
        if (kinds & Foreign) {
            reopenFormatting();
            if (!selfClosing) open(std::move(name), kinds, true);
            return at;
        }
        if (!(kinds & Special) || kinds & Reopens) reopenFormatting();
        if (name == "plaintext") {
            closeP();
            open(std::move(name), kinds);
            return html_.size();  // everything after it is text
        }
        if (kinds & RawText) {
            if (name == "xmp") closeP();
            return rawTextEnd(at, name);
        }
        if (kinds & Void || isOneOf(name, {"html", "head", "body"})) return at;
        // The parser ignores a form inside a form.
        if (name == "form" && isOpen("form")) return at;
        if (kinds & ClosesP) closeP();
        if (kinds & Heading && !open_.empty() && open_.back().kinds & Heading) popTo(open_.size() - 1);
        if (name == "li" || name == "dd" || name == "dt") {
            closeListItem(name == "li" ? std::initializer_list<std::string_view>{"li"}
                                       : std::initializer_list<std::string_view>{"dd", "dt"});
        } else if (name == "option" || name == "optgroup") {
            if (!open_.empty() && open_.back().name == "option") popTo(open_.size() - 1);
            if (name == "optgroup" && !open_.empty() && open_.back().name == "optgroup") popTo(open_.size() - 1);
        } else if (name == "button") {
            if (auto button = find(named("button"), defaultScope())) popTo(*button);
        } else if (name == "a" || name == "nobr") {
            // An open one is closed first, as its end tag would.
            if (activeEntry(name)) {
                closeFormatting(name);
                reopenFormatting();
            }
        } else if (isOneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
            if (!enterTablePart(name)) return at;
        } else if (name == "table") {
            closeTableAroundTable();
        }
        uint64_t id = open(name, kinds);
        if (kinds & Formatting) addActive(std::move(name), attributes, id);
        if (kinds & Marker) active_.push_back(Active{});
        return at;
    }

    size_t endTag(size_t at) {
        std::string name = tagName(at);
        bool selfClosing = false;
        at = skipAttributes(at, selfClosing);
        if (at == std::string_view::npos) return html_.size();
        uint16_t kinds = kindsOf(name);
        if (isOneOf(name, {"html", "head", "body"})) return at;
        if (name == "br") {  // read as <br>
            reopenFormatting();
            return at;
        }
        if (kinds & Formatting && activeEntry(name)) {
            closeFormatting(name);
            return at;
        }
        // Most searches below are for the element of that name.
        if (!(kinds & Heading) && !isOpen(name)) return at;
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
        if (found) popTo(*found);
        return at;
    }

    uint64_t open(std::string name, uint16_t kinds, bool foreign = false) {
        uint64_t id = ++lastId_;
        if (kinds & Formatting && !foreign) formattingOpen_.insert(id);
        ++openCount_[name];
        open_.push_back(Open{std::move(name), kinds, id, foreign});
        if (open_.size() > shape_.depth) shape_.depth = open_.size();
        return id;
    }

    // Closes the element at `index` and every one inside it; closing a marker
    // element drops the formatting elements opened inside it.
    void popTo(size_t index) {
        while (open_.size() > index) {
            const Open& element = open_.back();
            if (element.kinds & Formatting) formattingOpen_.erase(element.id);
            --openCount_[element.name];
            if (element.kinds & Marker) {
                while (!active_.empty()) {
                    bool marker = active_.back().name.empty();
                    active_.pop_back();
                    if (marker) break;
                }
            }
            open_.pop_back();
        }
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

    // Inside svg or math, outside the elements there that hold HTML.
    bool isOpen(const std::string& name) const {
        auto found = openCount_.find(name);
        return found != openCount_.end() && found->second > 0;
    }

    bool inForeignContent() const {
        return !open_.empty() && open_.back().foreign && !(open_.back().kinds & Integration);
    }

    static bool hasFontStyle(std::string_view attributes) {
        std::string lowered = foundation::toLower(attributes);
        return foundation::contains(lowered, "color") || foundation::contains(lowered, "face") ||
               foundation::contains(lowered, "size");
    }

    void closeP() {
        if (!isOpen("p")) return;
        if (auto p = find(named("p"), buttonScope())) popTo(*p);
    }

    // A new li closes the open li (dd and dt: each other) unless a special
    // element other than address, div and p is open inside it.
    void closeListItem(std::initializer_list<std::string_view> group) {
        auto found = find([group](const Open& e) { return isOneOf(e.name, group); },
                          [](const Open& e) { return e.kinds & Special && !isOneOf(e.name, {"address", "div", "p"}); });
        if (found) popTo(*found);
    }

    // --- the list of active formatting elements ---

    // The last entry named `name` after the last marker.
    std::optional<size_t> activeEntry(std::string_view name) const {
        for (size_t i = active_.size(); i > 0; --i) {
            if (active_[i - 1].name.empty()) return std::nullopt;
            if (active_[i - 1].name == name) return i - 1;
        }
        return std::nullopt;
    }

    // At most three entries alike after the last marker: a fourth drops the earliest.
    void addActive(std::string name, std::string_view attributes, uint64_t id) {
        size_t alike = 0;
        size_t earliest = 0;
        for (size_t i = active_.size(); i > 0; --i) {
            const Active& entry = active_[i - 1];
            if (entry.name.empty()) break;
            if (entry.name == name && entry.attributes == attributes) {
                ++alike;
                earliest = i - 1;
            }
        }
        if (alike >= 3) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(earliest));
        active_.push_back(Active{std::move(name), attributes, id});
    }

    // Where text or an inline element follows, the formatting elements that
    // other end tags closed are opened again, innermost last.
    void reopenFormatting() {
        if (inForeignContent()) return;
        size_t i = active_.size();
        while (i > 0 && !active_[i - 1].name.empty() && !formattingOpen_.count(active_[i - 1].id)) --i;
        for (; i < active_.size() && !overBound(); ++i) {
            active_[i].id = open(active_[i].name, kindsOf(active_[i].name));
        }
    }

    // The end tag of a formatting element with an entry in the list. With a
    // special element open inside it, the parser moves the nodes between the two
    // into a copy inside the special one: the element and what is not
    // formatting between them are no longer open.
    void closeFormatting(std::string_view name) {
        auto found = activeEntry(name);
        if (!found) return;
        size_t entry = *found;
        uint64_t id = active_[entry].id;
        if (formattingOpen_.count(id)) {
            auto index = find([id](const Open& e) { return e.id == id; }, defaultScope());
            if (!index) return;  // not in scope: ignored
            size_t special = *index + 1;
            while (special < open_.size() && !(open_[special].kinds & Special)) ++special;
            if (special == open_.size()) {
                popTo(*index);
            } else {
                formattingOpen_.erase(id);
                auto first = open_.begin() + static_cast<std::ptrdiff_t>(*index);
                auto last = open_.begin() + static_cast<std::ptrdiff_t>(special);
                for (auto it = first; it != last; ++it) {
                    if (it == first || !(it->kinds & Formatting)) --openCount_[it->name];
                }
                auto kept = std::remove_if(first + 1, last, [](const Open& e) { return !(e.kinds & Formatting); });
                open_.erase(std::move(first + 1, kept, first), last);
            }
        }
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(entry));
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
        popTo(*context + 1);
        bool row = name == "tr" || cell;
        if (row && open_.back().name == "table") open("tbody", kindsOf("tbody"));
        if (cell && open_.back().name != "tr" && open_.back().name != "template") open("tr", kindsOf("tr"));
        return true;
    }

    // A table started right inside a table (not in a cell) closes that table.
    void closeTableAroundTable() {
        auto context = find([](const Open& e) {
            return isOneOf(e.name, {"td", "th", "caption", "template", "table", "tbody", "thead", "tfoot", "tr"});
        });
        if (!context || isOneOf(open_[*context].name, {"td", "th", "caption", "template"})) return;
        if (auto table = find(named("table"))) popTo(*table);
    }

    std::string_view html_;
    std::vector<Open> open_;
    std::vector<Active> active_;
    // The ids of the formatting elements on the stack.
    std::unordered_set<uint64_t> formattingOpen_;
    // How many elements of each name are open: most searches are for one that is not.
    std::unordered_map<std::string, size_t> openCount_;
    uint64_t lastId_ = 0;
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
    if (shape.attributes > kMaximumAttributes) {
        return net::URLError(
            Code::CannotParseResponse,
            str("The document has a tag with more than ", kMaximumAttributes, " attributes, the web view's limit."),
            url);
    }
    return std::nullopt;
}

}  // namespace platform::web
