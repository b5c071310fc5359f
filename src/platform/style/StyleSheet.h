#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/style/StyleError.h"
#include "platform/style/StyleSelector.h"
#include "platform/style/StyleValue.h"

namespace platform::style {

struct StyleRule {
    std::vector<StyleSelector> selectors;
    std::vector<StyleDeclaration> declarations;
};

// A parsed stylesheet. Parsing recovers as the CSS syntax does: a rule whose
// selector is wrong is dropped whole, a wrong declaration alone, at-rules are
// skipped with their block; every problem is reported with its place. An
// unknown property is dropped too, but is a warning, not an error: it does not
// make the stylesheet wrong.
class StyleSheet {
public:
    struct ParseResult {
        std::shared_ptr<const StyleSheet> sheet;  // never null: what could be read
        std::vector<StyleError> errors;           // in text order
        std::vector<StyleError> warnings;         // unknown properties, in text order
    };

    // `source` names the stylesheet (a file path or a URL); `base` is the folder
    // that relative url(...) addresses resolve against (empty: none do).
    static ParseResult parse(std::string_view text, const std::string& source, const std::string& base = {});
    // Inline declarations ("color: red; font-size: 12px"), as a rule's block.
    static std::vector<StyleDeclaration> parseDeclarations(std::string_view text, std::vector<StyleError>& errors,
                                                           std::vector<StyleError>& warnings);

    const std::vector<StyleRule>& rules() const { return rules_; }
    const std::string& source() const { return source_; }
    const std::string& base() const { return base_; }

private:
    std::vector<StyleRule> rules_;
    std::string source_;
    std::string base_;
};

}  // namespace platform::style
