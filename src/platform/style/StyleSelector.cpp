/*
 * Holds the fixed table of the element kinds the engine styles, each with the pseudo-classes it is
 * cascaded in and its default one. It looks kinds up by name and computes a selector's
 * specificity.
 */
#include "platform/style/StyleSelector.h"

namespace platform::style {

const std::vector<StyleElementKind>& styleElementKinds() {
    static const std::vector<StyleElementKind> kinds = {
        {"view", {"normal"}, "normal"},
        // "landscape" styles what the bar shows in the landscape-phone metrics.
        {"navigation-bar", {"normal", "landscape"}, "normal"},
        {"tab-bar", {"normal"}, "normal"},
        {"bar-button-item", {"normal", "highlighted", "disabled", "selected"}, "normal"},
        {"tab-bar-item", {"normal", "highlighted", "disabled", "selected"}, "normal"},
    };
    return kinds;
}

const StyleElementKind* styleElementKind(const std::string& name) {
    for (const StyleElementKind& kind : styleElementKinds()) {
        if (kind.name == name) return &kind;
    }
    return nullptr;
}

// Counted over every compound: ids, then classes plus one for each pseudo-class, then element
// names other than "*". "navigation-bar .dark:landscape" gives 0 ids, 2 classes and 1 element.
StyleSpecificity StyleSelector::specificity() const {
    StyleSpecificity s;
    for (const StyleCompoundSelector& c : compounds) {
        if (!c.id.empty()) ++s.ids;
        s.classes += static_cast<int>(c.classes.size()) + (c.pseudoClass.empty() ? 0 : 1);
        if (!c.element.empty() && c.element != "*") ++s.elements;
    }
    return s;
}

}  // namespace platform::style
