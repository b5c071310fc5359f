#pragma once

#include <string>

namespace platform::style {

// One stylesheet error, where it was found (1-based line and column).
struct StyleError {
    int line = 0;
    int column = 0;
    std::string message;
    bool operator==(const StyleError&) const = default;
};

}  // namespace platform::style
