/*
 * Splits stylesheet text into CSS tokens in two passes. Source first decodes the UTF-8 bytes into
 * code points, turning CR, CRLF and FF into LF and NUL bytes and malformed sequences into U+FFFD,
 * and records each code point's line and column. Tokenizer then walks those code points with one
 * position, pos_, and looks ahead through at(), which returns a sentinel past the end. next()
 * skips comments, picks a branch by the first code point and hands off to the consume helpers,
 * each of which moves pos_ past what it took. Problems go into the caller's error list with the
 * start position of their token, and tokenizing goes on to an End token.
 */
#include "platform/style/StyleTokenizer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform::style {

namespace {

using Type = StyleToken::Type;

// Stands for NUL bytes, malformed UTF-8, surrogates, code points above 0x10FFFF and out-of-range
// escapes, so the tokenizer only ever sees Unicode scalar values.
constexpr char32_t kReplacement = 0xFFFD;
// Returned by at() past the last code point. It lies above any value Source can hold, so character
// tests do not mistake it for text; isNameStart excludes it by name because it is also at least
// 0x80.
constexpr char32_t kEnd = 0xFFFFFFFF;

// Encodes one code point as one to four UTF-8 bytes, chosen by its range. Tokens carry their text
// as UTF-8 even though the tokenizer works on code points.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text as code points, newlines normalised to LF and NUL replaced, with
// the line and column of every code point.
struct Source {
    std::vector<char32_t> chars;
    std::vector<int> lines, columns;
    int endLine = 1, endColumn = 1;

    explicit Source(std::string_view text) {
        int line = 1, column = 1;
        size_t i = 0;
        // Records the position of each code point before advancing, so a newline belongs to the
        // line it ends. For example, "a\r\nb" gives a at 1:1, the LF at 1:2 and b at 2:1.
        auto push = [&](char32_t c) {
            chars.push_back(c);
            lines.push_back(line);
            columns.push_back(column);
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        };
        while (i < text.size()) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\r') {
                push('\n');
                // CRLF collapses into one LF, so it counts as one line break and takes one column.
                i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            if (byte == '\f') {
                push('\n');
                ++i;
                continue;
            }
            if (byte == 0) {
                push(kReplacement);
                ++i;
                continue;
            }
            if (byte < 0x80) {
                push(byte);
                ++i;
                continue;
            }
            // A UTF-8 sequence; a malformed one stands as one replacement character.
            int length = byte >= 0xF0 && byte < 0xF8 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
            // Keeps the lead byte's payload bits: three for a four-byte lead, four for a
            // three-byte lead, five for a two-byte lead. A continuation byte met as a lead gets
            // length 0 and fails the check below.
            char32_t c = length == 4 ? byte & 0x07 : length == 3 ? byte & 0x0F : byte & 0x1F;
            // A sequence that would run past the end of the text is malformed. Only its lead byte
            // is then replaced, and decoding resumes at the next byte.
            bool ok = length > 0 && i + length <= text.size();
            for (int k = 1; ok && k < length; ++k) {
                auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (next & 0x3F);
            }
            // Fewer continuation bytes than the lead announced also lands here, so a broken
            // sequence costs one replacement character and the following bytes are read again as
            // leads.
            if (!ok) {
                push(kReplacement);
                ++i;
                continue;
            }
            // Decoded values above the Unicode range or inside the surrogate block become the
            // replacement character.
            push(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
            i += length;
        }
        // The position just past the last code point, used for the End token and for errors
        // reported at the end of input.
        endLine = line;
        endColumn = column;
    }
};

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isHex(char32_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Every non-ASCII code point can start a name, so identifiers may contain any letters outside
// ASCII.
bool isNameStart(char32_t c) { return isLetter(c) || (c >= 0x80 && c != kEnd) || c == '_'; }
bool isName(char32_t c) { return isNameStart(c) || isDigit(c) || c == '-'; }
bool isWhitespace(char32_t c) { return c == ' ' || c == '\t' || c == '\n'; }
// Used only inside unquoted url(...), where any of these characters makes the url bad.
bool isNonPrintable(char32_t c) { return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

class Tokenizer {
public:
    Tokenizer(std::string_view text, std::vector<StyleError>& errors) : src_(text), errors_(errors) {}

    // The End token is pushed last, so callers can stop on it without checking the size.
    std::vector<StyleToken> run() {
        std::vector<StyleToken> tokens;
        for (;;) {
            StyleToken token = next();
            bool end = token.is(Type::End);
            tokens.push_back(std::move(token));
            if (end) break;
        }
        return tokens;
    }

private:
    // Looks ahead by offset. Past the end it yields kEnd instead of reading out of range, so tests
    // such as at(2) are harmless near the end of input.
    char32_t at(size_t offset = 0) const {
        size_t p = pos_ + offset;
        return p < src_.chars.size() ? src_.chars[p] : kEnd;
    }
    // Positions past the end map to the end position, which is where the End token and
    // end-of-input errors are reported.
    int lineAt(size_t p) const { return p < src_.lines.size() ? src_.lines[p] : src_.endLine; }
    int columnAt(size_t p) const { return p < src_.columns.size() ? src_.columns[p] : src_.endColumn; }
    void error(size_t p, std::string message) { errors_.push_back({lineAt(p), columnAt(p), std::move(message)}); }

    // A backslash starts an escape unless a newline follows it. A backslash at the end of input
    // still counts, and consumeEscape then yields the replacement character.
    static bool validEscape(char32_t first, char32_t second) { return first == '\\' && second != '\n'; }
    // Looks at up to three code points without consuming them. For example, "-a", "--" and "-\x"
    // start an identifier, while "-1" and a lone "-" do not.
    bool startsIdentifier(size_t offset = 0) const {
        char32_t a = at(offset), b = at(offset + 1), c = at(offset + 2);
        if (a == '-') return isNameStart(b) || b == '-' || validEscape(b, c);
        if (isNameStart(a)) return true;
        return validEscape(a, b);
    }
    // For example, "+.5" and "-3" start numbers, while "+." and "-a" do not.
    bool startsNumber() const {
        char32_t a = at(), b = at(1), c = at(2);
        if (a == '+' || a == '-') return isDigit(b) || (b == '.' && isDigit(c));
        if (a == '.') return isDigit(b);
        return isDigit(a);
    }

    // After the backslash.
    char32_t consumeEscape() {
        char32_t c = at();
        if (c == kEnd) return kReplacement;
        ++pos_;
        // A character that is not hex escapes itself, so "\:" gives a literal colon.
        if (!isHex(c)) return c;
        std::string digits(1, static_cast<char>(c));
        while (digits.size() < 6 && isHex(at())) digits += static_cast<char>(at()), ++pos_;
        // One white space after up to six hex digits ends the escape and is consumed with it. For
        // example, "\26 B" yields the code point 0x26 followed directly by "B".
        if (isWhitespace(at())) ++pos_;
        auto value = static_cast<char32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        // Zero, surrogates and values above 0x10FFFF come back as the replacement character.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
        return value;
    }

    // Takes name characters and escapes until something else appears. The stopping character is
    // left unconsumed, and the result may be empty.
    std::string consumeName() {
        std::string out;
        for (;;) {
            char32_t c = at();
            if (isName(c)) {
                appendUtf8(out, c);
                ++pos_;
            } else if (validEscape(c, at(1))) {
                ++pos_;
                appendUtf8(out, consumeEscape());
            } else {
                return out;
            }
        }
    }

    void consumeNumber(StyleToken& token) {
        std::string repr;
        token.isInteger = true;
        // The sign is kept in the text handed to strtod, so "-3" reads as -3.
        if (at() == '+' || at() == '-') repr += static_cast<char>(at()), ++pos_;
        while (isDigit(at())) repr += static_cast<char>(at()), ++pos_;
        // A dot counts only when a digit follows it, so "1." stops before the dot, which then
        // becomes a Delim.
        if (at() == '.' && isDigit(at(1))) {
            token.isInteger = false;
            repr += '.';
            ++pos_;
            while (isDigit(at())) repr += static_cast<char>(at()), ++pos_;
        }
        char32_t e = at();
        // An exponent needs a digit after the e, or after its sign. Because of that, "1em" gives
        // the number 1 with unit "em" instead of losing its unit.
        if ((e == 'e' || e == 'E') &&
            (isDigit(at(1)) || ((at(1) == '+' || at(1) == '-') && isDigit(at(2))))) {
            token.isInteger = false;
            repr += 'e';
            ++pos_;
            if (at() == '+' || at() == '-') repr += static_cast<char>(at()), ++pos_;
            while (isDigit(at())) repr += static_cast<char>(at()), ++pos_;
        }
        // strtod reads the collected text; for example, "-1.5e3" gives -1500. A value that
        // overflows to infinity is stored as 0.
        token.number = std::strtod(repr.c_str(), nullptr);
        if (!std::isfinite(token.number)) token.number = 0;
    }

    // What follows the number picks the type: an identifier makes a Dimension ("12px" with unit
    // "px"), "%" makes a Percentage, and anything else a Number.
    void consumeNumeric(StyleToken& token) {
        consumeNumber(token);
        if (startsIdentifier()) {
            token.type = Type::Dimension;
            token.value = consumeName();
        } else if (at() == '%') {
            ++pos_;
            token.type = Type::Percentage;
        } else {
            token.type = Type::Number;
        }
    }

    void consumeString(StyleToken& token, char32_t quote, size_t start) {
        token.type = Type::String;
        for (;;) {
            char32_t c = at();
            if (c == kEnd) {
                error(start, "unterminated string");
                return;
            }
            // The closing quote must match the opening one, so a ' inside "..." is ordinary text.
            if (c == quote) {
                ++pos_;
                return;
            }
            // The newline is not consumed, so the next token starts at it.
            if (c == '\n') {
                // The newline is left for the next token.
                error(start, "unterminated string");
                token.type = Type::BadString;
                return;
            }
            ++pos_;
            if (c == '\\') {
                // A backslash at the very end adds nothing. The next pass reaches the end and
                // reports the string unterminated.
                if (at() == kEnd) continue;
                if (at() == '\n') {
                    ++pos_;  // an escaped newline continues the string
                    continue;
                }
                appendUtf8(token.value, consumeEscape());
                continue;
            }
            appendUtf8(token.value, c);
        }
    }

    // What is left of a bad url, up to its ")" or the end.
    void consumeBadUrlRemnants() {
        // Consumes up to and including the ")", so tokenizing resumes after the bad url.
        for (;;) {
            char32_t c = at();
            if (c == kEnd) return;
            ++pos_;
            if (c == ')') return;
            // An escaped ")" is taken together with its escape, so it does not end the remnant.
            if (validEscape(c, at())) consumeEscape();
        }
    }

    // Reached only for an unquoted address. Leading white space is dropped, and the value holds
    // the address with its escapes resolved.
    void consumeUrl(StyleToken& token, size_t start) {
        token.type = Type::Url;
        while (isWhitespace(at())) ++pos_;
        for (;;) {
            char32_t c = at();
            if (c == kEnd) {
                error(start, "unterminated url(");
                return;
            }
            if (c == ')') {
                ++pos_;
                return;
            }
            if (isWhitespace(c)) {
                while (isWhitespace(at())) ++pos_;
                // White space is allowed only right before ")" or the end of input, so url( a.png
                // ) gives "a.png".
                if (at() == ')' || at() == kEnd) continue;
                error(start, "bad url(: white space inside the address");
                consumeBadUrlRemnants();
                token.type = Type::BadUrl;
                return;
            }
            // Quotes, "(" and non-printable characters cannot appear unescaped in an unquoted
            // address.
            if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
                error(start, "bad url(: unexpected character in the address");
                consumeBadUrlRemnants();
                token.type = Type::BadUrl;
                return;
            }
            if (c == '\\') {
                if (validEscape(c, at(1))) {
                    ++pos_;
                    appendUtf8(token.value, consumeEscape());
                    continue;
                }
                error(start, "bad url(: invalid escape");
                consumeBadUrlRemnants();
                token.type = Type::BadUrl;
                return;
            }
            appendUtf8(token.value, c);
            ++pos_;
        }
    }

    void consumeIdentLike(StyleToken& token, size_t start) {
        std::string name = consumeName();
        std::string lower;
        // Only ASCII letters are lowered, which is enough to match "url" in any case. The token
        // keeps the name as written.
        for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (lower == "url" && at() == '(') {
            ++pos_;
            while (isWhitespace(at()) && isWhitespace(at(1))) ++pos_;
            char32_t c = at(), d = at(1);
            // A quoted address is left to the value parser as a function with a string argument.
            if (c == '"' || c == '\'' || (isWhitespace(c) && (d == '"' || d == '\''))) {
                token.type = Type::Function;
                token.value = name;
                return;
            }
            consumeUrl(token, start);
            return;
        }
        if (at() == '(') {
            ++pos_;
            token.type = Type::Function;
            token.value = name;
            return;
        }
        token.type = Type::Ident;
        token.value = name;
    }

    // Skips any number of adjacent comments. An unterminated comment runs to the end of input
    // after its error is recorded.
    bool skipComments() {
        bool any = false;
        while (at() == '/' && at(1) == '*') {
            size_t start = pos_;
            pos_ += 2;
            for (;;) {
                if (at() == kEnd) {
                    error(start, "unterminated comment");
                    return true;
                }
                if (at() == '*' && at(1) == '/') {
                    pos_ += 2;
                    break;
                }
                ++pos_;
            }
            any = true;
        }
        return any;
    }

    StyleToken next() {
        skipComments();
        StyleToken token;
        // The position is taken after comments, so it points at the token's own first character.
        size_t start = pos_;
        token.line = lineAt(start);
        token.column = columnAt(start);
        char32_t c = at();
        if (c == kEnd) {
            token.type = Type::End;
            return token;
        }
        if (isWhitespace(c)) {
            while (isWhitespace(at())) ++pos_;
            token.type = Type::Whitespace;
            return token;
        }
        if (c == '"' || c == '\'') {
            ++pos_;
            consumeString(token, c, start);
            return token;
        }
        // A "#" not followed by a name character or an escape falls through and becomes a Delim.
        if (c == '#') {
            if (isName(at(1)) || validEscape(at(1), at(2))) {
                ++pos_;
                token.type = Type::Hash;
                // Checked after the "#" is consumed, so "#abc" may be an id and "#123" may not.
                token.hashIsId = startsIdentifier();
                token.value = consumeName();
                return token;
            }
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' ||
                   c == ':' || c == ';') {
            ++pos_;
            switch (c) {
            case '(': token.type = Type::LeftParen; break;
            case ')': token.type = Type::RightParen; break;
            case '[': token.type = Type::LeftBracket; break;
            case ']': token.type = Type::RightBracket; break;
            case '{': token.type = Type::LeftBrace; break;
            case '}': token.type = Type::RightBrace; break;
            case ',': token.type = Type::Comma; break;
            case ':': token.type = Type::Colon; break;
            default: token.type = Type::Semicolon; break;
            }
            return token;
        } else if (c == '+' || c == '.') {
            if (startsNumber()) {
                consumeNumeric(token);
                return token;
            }
        } else if (c == '-') {
            if (startsNumber()) {
                consumeNumeric(token);
                return token;
            }
            // "-->" is checked after numbers but before identifiers, since "--" would otherwise
            // start an identifier.
            if (at(1) == '-' && at(2) == '>') {
                pos_ += 3;
                token.type = Type::CDC;
                return token;
            }
            if (startsIdentifier()) {
                consumeIdentLike(token, start);
                return token;
            }
        } else if (c == '<') {
            if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
                pos_ += 4;
                token.type = Type::CDO;
                return token;
            }
        } else if (c == '@') {
            // "@" must be followed by an identifier start; otherwise it becomes a Delim.
            if (startsIdentifier(1)) {
                ++pos_;
                token.type = Type::AtKeyword;
                token.value = consumeName();
                return token;
            }
        } else if (c == '\\') {
            if (validEscape(c, at(1))) {
                consumeIdentLike(token, start);
                return token;
            }
            // After the error, the backslash falls through and becomes a Delim.
            error(start, "invalid escape");
        } else if (isDigit(c)) {
            consumeNumeric(token);
            return token;
        } else if (isNameStart(c)) {
            consumeIdentLike(token, start);
            return token;
        }
        // Every character no branch claimed becomes a single-character Delim, for example a "#"
        // without a name or a "+" that starts no number.
        ++pos_;
        token.type = Type::Delim;
        appendUtf8(token.value, c);
        return token;
    }

    Source src_;
    std::vector<StyleError>& errors_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<StyleToken> tokenizeStyle(std::string_view text, std::vector<StyleError>& errors) {
    return Tokenizer(text, errors).run();
}

}  // namespace platform::style
