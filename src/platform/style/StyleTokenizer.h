#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/style/StyleError.h"

namespace platform::style {

// A token of the CSS syntax, with where it starts (1-based line and column,
// columns counted in characters).
struct StyleToken {
    enum class Type {
        Ident, Function, AtKeyword, Hash, String, BadString, Url, BadUrl, Delim, Number, Percentage,
        Dimension, Whitespace, CDO, CDC, Colon, Semicolon, Comma, LeftBracket, RightBracket, LeftParen,
        RightParen, LeftBrace, RightBrace, End,
    };
    Type type = Type::End;
    // Ident, Function (without "("), AtKeyword (without "@"), Hash (without
    // "#"), String and Url (unescaped), Delim (the character), Dimension (the unit).
    std::string value;
    double number = 0;
    bool isInteger = false;
    // A Hash whose value would make an identifier (so it can be an id).
    bool hashIsId = false;
    int line = 1;
    int column = 1;

    bool is(Type t) const { return type == t; }
    bool isDelim(char c) const { return type == Type::Delim && value.size() == 1 && value[0] == c; }
};

// Splits stylesheet text into tokens the way the CSS syntax does: comments
// dropped, escapes resolved, newlines in any of the forms CR, LF, CRLF and FF.
// Problems (an unterminated comment, string or url) are added to `errors`; the
// tokens then stand as the syntax recovers them.
std::vector<StyleToken> tokenizeStyle(std::string_view text, std::vector<StyleError>& errors);

}  // namespace platform::style
