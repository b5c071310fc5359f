#pragma once

#include <compare>
#include <string>
#include <vector>

namespace platform::style {

// The element names of the native view kinds, as stylesheets write them.
struct StyleElementKind {
    std::string name;
    std::vector<std::string> pseudoClasses;
    std::string defaultPseudoClass;
};
// "view", "navigation-bar", "tab-bar", "bar-button-item", "tab-bar-item".
const std::vector<StyleElementKind>& styleElementKinds();
const StyleElementKind* styleElementKind(const std::string& name);

// Specificity: ids, then classes and pseudo-classes, then element and child names.
struct StyleSpecificity {
    int ids = 0;
    int classes = 0;
    int elements = 0;
    auto operator<=>(const StyleSpecificity&) const = default;
};

// One compound selector: an element (or styleable child) name, an id, classes
// and a pseudo-class, all optional but not all empty.
struct StyleCompoundSelector {
    std::string element;      // empty or "*": any
    bool isChild = false;     // `element` names a styleable child, not a view kind
    std::string id;
    std::vector<std::string> classes;
    std::string pseudoClass;  // only on the last compound
    // Where the compound and its pseudo-class stand, for errors.
    int line = 0, column = 0, pseudoLine = 0, pseudoColumn = 0;
};

// A complex selector: compounds joined by combinators, the subject last.
struct StyleSelector {
    enum class Combinator { Descendant, Child };
    std::vector<StyleCompoundSelector> compounds;
    std::vector<Combinator> combinators;  // combinators[i] joins compounds[i] and compounds[i + 1]

    const StyleCompoundSelector& subject() const { return compounds.back(); }
    StyleSpecificity specificity() const;
};

}  // namespace platform::style
