#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// The one way to splice text into a script: a double-quoted JavaScript string
// literal with JSON escapes (quotes, backslashes, control characters) and
// U+2028 / U+2029 escaped too, so no text can end the literal or the statement.
std::string jsStringLiteral(std::string_view text);

bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string trim(std::string_view text);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace platform::foundation
