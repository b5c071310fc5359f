/*
 * Turns stylesheet text into rules of selectors and declarations, recovering from mistakes by
 * skipping the smallest broken piece. parse and parseDeclarations tokenize the text, hand the
 * tokens to a Parser that appends to the caller's error and warning lists, then sort those lists
 * by place. The Parser walks token indices: rules splits the stream into at-rules, which it skips,
 * and qualified rules, whose prelude goes through selectorList, complexSelector, compoundSelector
 * and check, and whose block goes through declarations and declaration, which passes each value to
 * StyleValueParser. matchingClose keeps braces, brackets and parentheses nested inside one piece
 * from ending that piece early.
 */
#include "platform/style/StyleSheet.h"

#include <algorithm>
#include <optional>

#include "platform/style/StyleTokenizer.h"

namespace platform::style {

using Type = StyleToken::Type;

namespace {

// ASCII-only lowering: only bytes 'A' to 'Z' change, so "Color" becomes "color" and any other
// byte, including parts of UTF-8 sequences, passes through unchanged.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Renders a token for messages roughly as it was written, e.g. an Ident "red" gives "'red'" and a
// Function "rgb" gives "'rgb('"; numbers, percentages and dimensions all become "a number".
std::string describe(const StyleToken& t) {
    switch (t.type) {
    case Type::Ident: return "'" + t.value + "'";
    case Type::Function: return "'" + t.value + "('";
    case Type::AtKeyword: return "'@" + t.value + "'";
    case Type::Hash: return "'#" + t.value + "'";
    case Type::String: return "a string";
    case Type::Url: return "url(...)";
    case Type::Delim: return "'" + t.value + "'";
    case Type::Number:
    case Type::Percentage:
    case Type::Dimension: return "a number";
    case Type::Colon: return "':'";
    case Type::Semicolon: return "';'";
    case Type::Comma: return "','";
    case Type::LeftBracket: return "'['";
    case Type::RightBracket: return "']'";
    case Type::LeftParen: return "'('";
    case Type::RightParen: return "')'";
    case Type::LeftBrace: return "'{'";
    case Type::RightBrace: return "'}'";
    case Type::End: return "the end of the stylesheet";
    default: return "'" + t.value + "'";
    }
}

// Bad strings and bad urls were already reported when tokenized, so callers drop the piece that
// holds one without a second message.
bool isBad(const StyleToken& t) { return t.is(Type::BadString) || t.is(Type::BadUrl); }

// Appends to the caller's error and warning lists by reference, so those lists must outlive the
// Parser. Every index is a position in tokens_, and every range is half-open.
class Parser {
public:
    Parser(std::vector<StyleToken> tokens, std::vector<StyleError>& errors, std::vector<StyleError>& warnings)
        : tokens_(std::move(tokens)), errors_(errors), warnings_(warnings) {}

    std::vector<StyleRule> rules() {
        std::vector<StyleRule> out;
        // Stops before the last token, so every access below stays within tokens_[0, end).
        size_t end = tokens_.size() - 1;  // the End token
        size_t i = 0;
        while (i < end) {
            const StyleToken& t = tokens_[i];
            // CDO and CDC, the HTML comment markers, are ignored between rules as CSS allows.
            if (t.is(Type::Whitespace) || t.is(Type::CDO) || t.is(Type::CDC)) {
                ++i;
            } else if (t.is(Type::AtKeyword)) {
                // At-rules are not ours: skipped with their block.
                i = skipAtRule(i, end);
            } else {
                // Each branch returns an index greater than i, so the loop always advances and
                // ends.
                i = qualifiedRule(i, end, out);
            }
        }
        return out;
    }

    // The declarations of tokens [begin, end).
    std::vector<StyleDeclaration> declarations(size_t begin, size_t end) {
        std::vector<StyleDeclaration> out;
        size_t i = begin;
        while (i < end) {
            const StyleToken& t = tokens_[i];
            // Stray semicolons, as in "a: 1;; b: 2", are skipped without a message.
            if (t.is(Type::Whitespace) || t.is(Type::Semicolon)) {
                ++i;
            } else if (t.is(Type::AtKeyword)) {
                // At-rules inside a block are skipped just like those between rules.
                i = skipAtRule(i, end);
            } else {
                // The declaration runs to the first ';' outside any bracket group, so a ';' inside
                // a function's parentheses does not split it.
                size_t stop = nextSemicolon(i, end);
                if (t.is(Type::Ident)) {
                    declaration(i, stop, out);
                } else {
                    // A declaration that does not start with a name is reported once, at its first
                    // token, and skipped whole up to its ';'.
                    error(t, "expected a property name, found " + describe(t));
                }
                i = stop;
            }
        }
        return out;
    }

    // The index of the final token, which parseDeclarations uses as the end of its one block.
    size_t lastIndex() const { return tokens_.size() - 1; }

private:
    // Errors only; unknown properties are pushed to warnings_ directly in declaration.
    void error(const StyleToken& at, std::string message) {
        errors_.push_back({at.line, at.column, std::move(message)});
    }

    // The index of the token that closes the opener at `i`, or `limit` when
    // it is never closed.
    size_t matchingClose(size_t i, size_t limit) const {
        // A stack of the closers still owed: each opener pushes its closer and only the closer on
        // top pops, so in "( [ ) ]" the ')' is passed over while '[' is open. The scan returns
        // when the stack empties, which is at the closer of tokens_[i] when that token is an
        // opener.
        std::vector<Type> expected;
        for (size_t j = i; j < limit; ++j) {
            Type type = tokens_[j].type;
            if (type == Type::LeftBrace) expected.push_back(Type::RightBrace);
            else if (type == Type::LeftBracket) expected.push_back(Type::RightBracket);
            else if (type == Type::LeftParen || type == Type::Function) expected.push_back(Type::RightParen);
            else if (!expected.empty() && type == expected.back()) {
                expected.pop_back();
                if (expected.empty()) return j;
            }
        }
        return limit;
    }

    bool isOpener(const StyleToken& t) const {
        return t.is(Type::LeftBrace) || t.is(Type::LeftBracket) || t.is(Type::LeftParen) || t.is(Type::Function);
    }

    // Returns the index of the first top-level ';', or end; an unclosed opener makes matchingClose
    // return end, which ends the search there.
    size_t nextSemicolon(size_t i, size_t end) const {
        while (i < end && !tokens_[i].is(Type::Semicolon)) {
            if (isOpener(tokens_[i])) {
                i = matchingClose(i, end);
                if (i < end) ++i;
            } else {
                ++i;
            }
        }
        return i;
    }

    // i is the at-keyword. The rule ends just after its first top-level ';' or just after the
    // block of its first top-level '{', and bracket groups before either are stepped over whole;
    // for "@media (x) { a {} }" the result is the index after the outer '}'.
    size_t skipAtRule(size_t i, size_t end) {
        ++i;
        while (i < end) {
            const StyleToken& t = tokens_[i];
            if (t.is(Type::Semicolon)) return i + 1;
            if (t.is(Type::LeftBrace)) {
                size_t close = matchingClose(i, end);
                if (close >= end) {
                    // The rest of the text belongs to the unclosed block, so nothing after it is
                    // read.
                    error(t, "missing '}': the block opened here is never closed");
                    return end;
                }
                return close + 1;
            }
            if (isOpener(t)) {
                size_t close = matchingClose(i, end);
                i = close < end ? close + 1 : end;
            } else {
                ++i;
            }
        }
        return end;
    }

    // The prelude runs from start to the first '{' outside brackets and parentheses; a '{' inside
    // those stays part of the prelude.
    size_t qualifiedRule(size_t start, size_t end, std::vector<StyleRule>& out) {
        size_t i = start;
        while (i < end && !tokens_[i].is(Type::LeftBrace)) {
            if (tokens_[i].is(Type::LeftBracket) || tokens_[i].is(Type::LeftParen) ||
                tokens_[i].is(Type::Function)) {
                size_t close = matchingClose(i, end);
                i = close < end ? close + 1 : end;
            } else {
                ++i;
            }
        }
        // A prelude with no block is reported at its first token, and the rest of the stylesheet
        // is consumed.
        if (i >= end) {
            error(tokens_[start], "expected '{' after the selector, found the end of the stylesheet");
            return end;
        }
        size_t open = i;
        size_t close = matchingClose(open, end);
        // An unclosed block is still read, up to the end of the stylesheet, as if it were closed
        // there.
        if (close >= end) error(tokens_[open], "missing '}': the block opened here is never closed");
        // The declarations are parsed even when the selector list fails, so their own errors are
        // reported too, but the rule is kept only with a selector list.
        std::optional<std::vector<StyleSelector>> selectors = selectorList(start, open);
        std::vector<StyleDeclaration> decls = declarations(open + 1, std::min(close, end));
        if (selectors) out.push_back({std::move(*selectors), std::move(decls)});
        // Resumes after the '}', or at end when the block was never closed.
        return close >= end ? end : close + 1;
    }

    // start is the property name and stop is the ';' or the end of the block. The name is lowered
    // before lookup, so "COLOR" and "color" are the same property.
    void declaration(size_t start, size_t stop, std::vector<StyleDeclaration>& out) {
        const StyleToken& nameToken = tokens_[start];
        std::string name = lower(nameToken.value);
        size_t i = start + 1;
        while (i < stop && tokens_[i].is(Type::Whitespace)) ++i;
        // The error points at the token found instead of ':', or at the name itself when nothing
        // follows it.
        if (i >= stop || !tokens_[i].is(Type::Colon)) {
            const StyleToken& at = i < stop ? tokens_[i] : nameToken;
            error(at, "expected ':' after the property name " + nameToken.value);
            return;
        }
        const StyleToken& colon = tokens_[i];
        ++i;
        std::vector<StyleToken> value(tokens_.begin() + static_cast<long>(i), tokens_.begin() + static_cast<long>(stop));
        // Trimming both ends lets the "!important" check and the empty check see only real tokens.
        auto trim = [&] {
            while (!value.empty() && value.back().is(Type::Whitespace)) value.pop_back();
            while (!value.empty() && value.front().is(Type::Whitespace)) value.erase(value.begin());
        };
        trim();
        bool important = false;
        // k walks back over white space from the token before "important": for "red ! important"
        // the value is [red, ws, !, ws, important], k goes from 3 to 2, finds '!', and the value
        // is cut to [red, ws] and trimmed to [red]. A value of only "!important" becomes empty and
        // is reported as missing.
        if (value.size() >= 2 && value.back().is(Type::Ident) && lower(value.back().value) == "important") {
            size_t k = value.size() - 2;
            while (k > 0 && value[k].is(Type::Whitespace)) --k;
            if (value[k].isDelim('!')) {
                important = true;
                value.resize(k);
                trim();
            }
        }
        // This check comes before the empty check, so an unknown property with no value is only a
        // warning.
        if (!StyleValueParser::isKnownProperty(name)) {
            // Dropped as CSS drops it, but no reason to refuse the stylesheet: a
            // property we do not support (or a typo) only loses itself.
            warnings_.push_back({nameToken.line, nameToken.column, "unknown property " + nameToken.value});
            return;
        }
        if (value.empty()) {
            error(colon, "missing value for " + name);
            return;
        }
        if (std::any_of(value.begin(), value.end(), isBad)) return;  // reported by the tokenizer
        // StyleValueParser reports its own failures into errors_ and returns nothing; every
        // declaration it returns is stamped with the importance and with the place of the property
        // name.
        auto parsed = StyleValueParser::parse(name, value, errors_);
        if (!parsed) return;
        for (StyleDeclaration& d : *parsed) {
            d.important = important;
            d.line = nameToken.line;
            d.column = nameToken.column;
            out.push_back(std::move(d));
        }
    }

    // Splits the prelude at each comma, with i == end closing the last part, so "a, b" gives two
    // selectors and "a," gives an empty last part that complexSelector reports.
    std::optional<std::vector<StyleSelector>> selectorList(size_t begin, size_t end) {
        std::vector<StyleSelector> out;
        size_t partStart = begin;
        bool ok = true;
        for (size_t i = begin; i <= end; ++i) {
            if (i == end || tokens_[i].is(Type::Comma)) {
                auto selector = complexSelector(partStart, i);
                if (!selector) {
                    ok = false;
                    break;  // one bad selector drops the whole rule
                }
                out.push_back(std::move(*selector));
                partStart = i + 1;
            }
        }
        if (!ok) return std::nullopt;
        return out;
    }

    std::optional<StyleSelector> complexSelector(size_t begin, size_t end) {
        while (begin < end && tokens_[begin].is(Type::Whitespace)) ++begin;
        while (end > begin && tokens_[end - 1].is(Type::Whitespace)) --end;
        // An empty part, as in "a,,b", is reported at begin, which after trimming is the ',' or
        // '{' that ended it.
        if (begin >= end) {
            error(tokens_[begin], "empty selector");
            return std::nullopt;
        }
        StyleSelector selector;
        // The combinator seen since the last compound: none, white space or '>'.
        enum class Pending { None, Descendant, Child } pending = Pending::None;
        const StyleToken* pendingAt = nullptr;
        size_t i = begin;
        while (i < end) {
            const StyleToken& t = tokens_[i];
            if (isBad(t)) return std::nullopt;  // reported by the tokenizer
            if (t.is(Type::Whitespace)) {
                // White space only marks a descendant join while no '>' is pending, so in "a > b"
                // the spaces around '>' keep it a Child join.
                if (pending == Pending::None) pending = Pending::Descendant;
                ++i;
                continue;
            }
            if (t.isDelim('>')) {
                // A leading '>' and two in a row, as in "> a" or "a > > b", are refused.
                if (selector.compounds.empty() || pending == Pending::Child) {
                    error(t, "unexpected '>' in the selector");
                    return std::nullopt;
                }
                pending = Pending::Child;
                pendingAt = &t;
                ++i;
                continue;
            }
            if (t.isDelim('+') || t.isDelim('~')) {
                error(t, "the combinator '" + t.value + "' is not supported");
                return std::nullopt;
            }
            // A join is recorded only before the second and later compounds, keeping combinators
            // exactly one shorter than compounds.
            if (!selector.compounds.empty()) {
                selector.combinators.push_back(pending == Pending::Child ? StyleSelector::Combinator::Child
                                                                         : StyleSelector::Combinator::Descendant);
            }
            pending = Pending::None;
            pendingAt = nullptr;
            // compoundSelector moves i past everything it read.
            auto compound = compoundSelector(i, end);
            if (!compound) return std::nullopt;
            selector.compounds.push_back(std::move(*compound));
        }
        // pendingAt is set only by '>', and trailing white space was trimmed, so only a selector
        // ending in '>' lands here.
        if (pendingAt) {
            error(*pendingAt, "the selector ends with a combinator");
            return std::nullopt;
        }
        if (!check(selector, tokens_[begin])) return std::nullopt;
        return selector;
    }

    // Reads an optional element name or '*', then any mix of one id, classes and one pseudo-class,
    // and leaves i at the white space or combinator that ends it. "button.primary:disabled" gives
    // element "button", class "primary" and pseudo-class "disabled"; only the element and
    // pseudo-class are lowered.
    std::optional<StyleCompoundSelector> compoundSelector(size_t& i, size_t end) {
        StyleCompoundSelector c;
        const StyleToken& first = tokens_[i];
        bool any = false;
        if (first.is(Type::Ident)) {
            c.element = lower(first.value);
            ++i;
            any = true;
        } else if (first.isDelim('*')) {
            c.element = "*";
            ++i;
            any = true;
        }
        while (i < end) {
            const StyleToken& t = tokens_[i];
            if (t.is(Type::Hash)) {
                if (!t.hashIsId) {
                    error(t, "invalid id selector #" + t.value);
                    return std::nullopt;
                }
                if (!c.id.empty()) {
                    error(t, "a selector has at most one id");
                    return std::nullopt;
                }
                c.id = t.value;
                ++i;
            } else if (t.isDelim('.')) {
                if (i + 1 >= end || !tokens_[i + 1].is(Type::Ident)) {
                    error(t, "expected a class name after '.'");
                    return std::nullopt;
                }
                c.classes.push_back(tokens_[i + 1].value);
                i += 2;
            } else if (t.is(Type::Colon)) {
                // Two colons in a row, as in "::before", introduce a pseudo-element.
                if (i + 1 < end && tokens_[i + 1].is(Type::Colon)) {
                    error(t, "pseudo-elements are not supported");
                    return std::nullopt;
                }
                if (i + 1 >= end || !tokens_[i + 1].is(Type::Ident)) {
                    const StyleToken& at = i + 1 < end ? tokens_[i + 1] : t;
                    error(at, "expected a pseudo-class name after ':'");
                    return std::nullopt;
                }
                if (!c.pseudoClass.empty()) {
                    error(tokens_[i + 1], "a selector has at most one pseudo-class");
                    return std::nullopt;
                }
                c.pseudoClass = lower(tokens_[i + 1].value);
                // The pseudo-class keeps its own place so check can point its errors at the
                // pseudo-class name.
                c.pseudoColumn = tokens_[i + 1].column;
                c.pseudoLine = tokens_[i + 1].line;
                i += 2;
            } else if (t.is(Type::LeftBracket)) {
                error(t, "attribute selectors are not supported");
                return std::nullopt;
            } else if (t.is(Type::Whitespace) || t.isDelim('>') || t.isDelim('+') || t.isDelim('~')) {
                // White space and combinators end the compound and are left for complexSelector to
                // read.
                break;
            } else {
                error(t, "unexpected " + describe(t) + " in the selector");
                return std::nullopt;
            }
            // Needed for compounds without an element, such as ".a" or "#b".
            any = true;
        }
        // Nothing was read, so i has not moved and the first token, such as a stray number, is
        // reported.
        if (!any) {
            error(first, "unexpected " + describe(first) + " in the selector");
            return std::nullopt;
        }
        c.line = first.line;
        c.column = first.column;
        return c;
    }

    // Names and pseudo-classes: a view kind we know anywhere, a styleable
    // child's name only as the subject after another compound.
    bool check(StyleSelector& selector, const StyleToken&) {
        for (size_t k = 0; k < selector.compounds.size(); ++k) {
            StyleCompoundSelector& c = selector.compounds[k];
            bool subject = k + 1 == selector.compounds.size();
            const StyleElementKind* kind = styleElementKind(c.element);
            bool anyElement = c.element.empty() || c.element == "*";
            if (!kind && !anyElement) {
                // An unknown name passes only as the subject of a selector with two or more
                // compounds: in "navigation-bar title", title is marked as a child, while "title"
                // alone or "title view" is an error.
                if (!subject || selector.compounds.size() == 1) {
                    errors_.push_back({c.line, c.column, "unknown element " + c.element});
                    return false;
                }
                c.isChild = true;
            }
            if (c.pseudoClass.empty()) continue;
            if (!subject) {
                errors_.push_back({c.pseudoLine, c.pseudoColumn, "a pseudo-class may only end a selector"});
                return false;
            }
            if (c.isChild) continue;  // the child's own list decides when it is styled
            bool known = false;
            // With a known kind only that kind's list is searched; with no element or '*', the
            // pseudo-class passes when any kind lists it.
            for (const StyleElementKind& k2 : styleElementKinds()) {
                if (kind && &k2 != kind) continue;
                known = known || std::find(k2.pseudoClasses.begin(), k2.pseudoClasses.end(), c.pseudoClass) !=
                                     k2.pseudoClasses.end();
            }
            if (!known) {
                // The message names the element only when it is a known kind.
                std::string what = kind ? c.element + " has no pseudo-class :" : "unknown pseudo-class :";
                errors_.push_back({c.pseudoLine, c.pseudoColumn, what + c.pseudoClass});
                return false;
            }
        }
        return true;
    }

    std::vector<StyleToken> tokens_;
    std::vector<StyleError>& errors_;
    std::vector<StyleError>& warnings_;
};

// Stable, so entries at the same place keep their order; parse needs this because the tokenizer's
// errors are already in the list before the parser adds its own.
void sortErrors(std::vector<StyleError>& errors) {
    std::stable_sort(errors.begin(), errors.end(), [](const StyleError& a, const StyleError& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

}  // namespace

// The returned sheet is always set and holds whatever rules survived; errors and warnings come
// back sorted by place.
StyleSheet::ParseResult StyleSheet::parse(std::string_view text, const std::string& source, const std::string& base) {
    ParseResult result;
    auto sheet = std::make_shared<StyleSheet>();
    sheet->source_ = source;
    sheet->base_ = base;
    // tokenizeStyle appends its errors to result.errors before the Parser is built on the same
    // list.
    Parser parser(tokenizeStyle(text, result.errors), result.errors, result.warnings);
    sheet->rules_ = parser.rules();
    sortErrors(result.errors);
    sortErrors(result.warnings);
    result.sheet = std::move(sheet);
    return result;
}

std::vector<StyleDeclaration> StyleSheet::parseDeclarations(std::string_view text, std::vector<StyleError>& errors,
                                                            std::vector<StyleError>& warnings) {
    // Local lists are sorted before being appended, so entries already in the caller's lists keep
    // their place and order.
    std::vector<StyleError> found;
    std::vector<StyleError> unknown;
    Parser parser(tokenizeStyle(text, found), found, unknown);
    // The whole token stream up to the End token is read as one block body.
    std::vector<StyleDeclaration> out = parser.declarations(0, parser.lastIndex());
    sortErrors(found);
    sortErrors(unknown);
    errors.insert(errors.end(), found.begin(), found.end());
    warnings.insert(warnings.end(), unknown.begin(), unknown.end());
    return out;
}

}  // namespace platform::style
