#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::style {

// One stylesheet error, where it was found (1-based line and column).
struct StyleError {
    int line = 0;
    int column = 0;
    std::string message;
};

// The stylesheet engine for native views.
class StyleEngine {
public:
    static std::shared_ptr<StyleEngine> shared();
    // The engine's one initialisation call, made at process start.
    static void initialize();
    bool isInitialized() const { return initialized_; }

    // Parses `text` as the user stylesheet. Without errors it replaces the
    // current user stylesheet; with errors the current one stays. Answers the
    // errors (empty when it was loaded). `source` names it in the errors.
    std::vector<StyleError> loadUserStylesheet(std::string_view text, const std::string& source);

private:
    bool initialized_ = false;
};

}  // namespace platform::style
