/*
 * Styles native views and bar items from one user stylesheet. Each element is turned into a Node
 * chain reaching up through its superviews, and a CSS-like cascade is run over the user stylesheet
 * and the element's inline declarations, once per pseudo-class of the element's kind. The winning
 * values go to the styler for that kind, then to its styleable children. initialize installs a UI
 * styling hook that restyles a whole tree through whichever engine currently exists. Inline
 * declaration text is parsed once and cached.
 */
#include "platform/style/StyleEngine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIStyleProperties.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIView.h"

namespace platform::style {

using namespace platform::uikit;
using foundation::Log;

namespace {

// Inline declarations are parsed once per distinct text; a page that keeps
// changing them should not grow the cache without end.
constexpr size_t kInlineCacheLimit = 256;

// The bar subclasses are tested first; any other UIView, subclass or not, counts as "view".
std::string elementOf(const UIView& view) {
    if (dynamic_cast<const UINavigationBar*>(&view)) return "navigation-bar";
    if (dynamic_cast<const UITabBar*>(&view)) return "tab-bar";
    return "view";
}

// A child compound matches only a child node with the very same element name, and a plain compound
// only a plain node, where an empty element or "*" matches any name. Every class in the compound
// must be in the node's list, so ".a.b" fails on a node whose classes are only {a}.
bool compoundMatches(const StyleCompoundSelector& c, const StyleEngine::Node& node) {
    if (c.isChild != node.isChild) return false;
    if (c.isChild) {
        if (c.element != node.element) return false;
    } else if (!c.element.empty() && c.element != "*" && c.element != node.element) {
        return false;
    }
    if (!c.id.empty() && c.id != node.id) return false;
    for (const std::string& cls : c.classes) {
        if (std::find(node.classes.begin(), node.classes.end(), cls) == node.classes.end()) return false;
    }
    return true;
}

// Compound `index` and those before it, against `node` and its ancestors.
bool matchesFrom(const StyleSelector& selector, size_t index, const StyleEngine::Node& node) {
    // combinators[i] joins compounds[i] and compounds[i + 1], so the one before compound index is
    // combinators[index - 1]. A Child combinator needs the direct parent; otherwise each ancestor
    // is tried in turn, so a nearer ancestor that fails does not end the search.
    if (!compoundMatches(selector.compounds[index], node)) return false;
    if (index == 0) return true;
    if (selector.combinators[index - 1] == StyleSelector::Combinator::Child) {
        return node.parent && matchesFrom(selector, index - 1, *node.parent);
    }
    for (const StyleEngine::Node* up = node.parent.get(); up; up = up->parent.get()) {
        if (matchesFrom(selector, index - 1, *up)) return true;
    }
    return false;
}

// Added as a reset hook: after a reset no styling hook is installed until initialize runs again.
void uninstallHook() { setUIStylingHook({}); }

}  // namespace

std::shared_ptr<StyleEngine> StyleEngine::shared() { return foundation::Instances::get<StyleEngine>(); }

void StyleEngine::initialize() {
    shared()->initialized_ = true;
    // The static flag adds the reset hook once per process, while the styling hook is installed
    // again on every call, including after a reset.
    static bool resetHookAdded = false;
    if (!resetHookAdded) {
        resetHookAdded = true;
        foundation::Instances::addResetHook(uninstallHook);
    }
    setUIStylingHook([](const std::shared_ptr<UIView>& view) {
        // The hook holds no engine; it asks Instances::existing on each call and does nothing when
        // that answers null.
        if (auto engine = foundation::Instances::existing<StyleEngine>()) engine->restyleTree(view);
    });
}

std::vector<StyleError> StyleEngine::loadUserStylesheet(std::string_view text, const std::string& source) {
    return loadUserStylesheet(text, source, {});
}

std::vector<StyleError> StyleEngine::loadUserStylesheet(std::string_view text, const std::string& source,
                                                        const std::string& base) {
    StyleSheet::ParseResult result = StyleSheet::parse(text, source, base);
    // The parser has already left out what it could not use; the rest is the stylesheet.
    userSheet_ = result.sheet;
    // Errors and warnings are merged and stable-sorted by line, then column, giving one list in
    // text order; at the same place errors stay ahead of warnings.
    std::vector<StyleError> skipped = std::move(result.errors);
    skipped.insert(skipped.end(), result.warnings.begin(), result.warnings.end());
    std::stable_sort(skipped.begin(), skipped.end(), [](const StyleError& a, const StyleError& b) {
        return std::tie(a.line, a.column) < std::tie(b.line, b.column);
    });
    return skipped;
}

std::optional<std::vector<StyleError>> StyleEngine::loadUserStylesheetFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // A directory is refused explicitly, and the error_code overload keeps is_directory from
    // throwing. On any failure userSheet_ is left as it was.
    if (!in || std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // The file's folder becomes the base for relative url(...) addresses; for a bare name such as
    // "a.css" the base is an empty string.
    return loadUserStylesheet(text.str(), path, std::filesystem::path(path).parent_path().string());
}

void StyleEngine::clearUserStylesheet() { userSheet_.reset(); }

// Keyed by the exact text, so "color: red" and "color:red" are parsed and cached separately, and
// parse problems are logged only when a text is first parsed. At 256 entries the cache is emptied
// outright before the new entry goes in, so a returned reference stays valid only until a later
// call clears it.
const std::vector<StyleDeclaration>& StyleEngine::inlineDeclarations(const std::string& css) {
    auto it = inlineCache_.find(css);
    if (it != inlineCache_.end()) return it->second;
    if (inlineCache_.size() >= kInlineCacheLimit) inlineCache_.clear();
    std::vector<StyleError> errors;
    std::vector<StyleError> warnings;
    auto declarations = StyleSheet::parseDeclarations(css, errors, warnings);
    auto place = [](const StyleError& e) { return std::to_string(e.line) + ":" + std::to_string(e.column) + ": "; };
    for (const StyleError& e : errors) Log::error("Inline style error at " + place(e) + e.message);
    for (const StyleError& e : warnings) Log::warning("Inline style ignored at " + place(e) + e.message);
    return inlineCache_.emplace(css, std::move(declarations)).first->second;
}

std::map<std::string, StyleValue> StyleEngine::cascade(const Node& node, const std::string& pseudoClass,
                                                       const std::string& defaultPseudoClass,
                                                       const std::string& inlineCSS) {
    // Precedence: important, inline, specificity, then order of appearance.
    using Rank = std::tuple<bool, bool, StyleSpecificity, size_t>;
    // Per property, the highest rank so far and a pointer to its value, which points into the
    // stylesheet or the inline cache; the values are copied out before returning.
    std::map<std::string, std::pair<Rank, const StyleValue*>> winners;
    size_t order = 0;
    // Ranks compare as tuples, field by field, and only a strictly greater rank replaces a winner.
    // Because order rises with each declaration, a later one wins a tie on the first three fields:
    // two plain declarations of color with equal specificity leave the second in place.
    auto offer = [&](const StyleDeclaration& d, bool isInline, StyleSpecificity specificity) {
        Rank rank{d.important, isInline, specificity, order++};
        auto it = winners.find(d.property);
        if (it == winners.end() || it->second.first < rank) winners[d.property] = {rank, &d.value};
    };
    // A selector with no pseudo-class on its subject applies only while the kind's default
    // pseudo-class is cascaded; one that names a pseudo-class applies only to that one.
    // "bar-button-item { color: red }" feeds "normal", not "highlighted".
    bool isDefault = pseudoClass == defaultPseudoClass;
    if (userSheet_) {
        for (const StyleRule& rule : userSheet_->rules()) {
            // Of a rule's matching selectors, the most specific gives all the rule's declarations
            // their specificity.
            std::optional<StyleSpecificity> best;
            for (const StyleSelector& selector : rule.selectors) {
                const std::string& pseudo = selector.subject().pseudoClass;
                if (!(pseudo == pseudoClass || (pseudo.empty() && isDefault))) continue;
                if (!matchesFrom(selector, selector.compounds.size() - 1, node)) continue;
                StyleSpecificity s = selector.specificity();
                if (!best || *best < s) best = s;
            }
            if (!best) {
                // A rule that does not match still advances order by its declaration count, so
                // every declaration's order is its place in the stylesheet.
                order += rule.declarations.size();
                continue;
            }
            for (const StyleDeclaration& d : rule.declarations) offer(d, false, *best);
        }
    }
    // Inline declarations count only in the default pseudo-class, with empty specificity. Being
    // inline beats any plain stylesheet declaration, but an important stylesheet declaration still
    // beats a plain inline one, since importance is compared first.
    if (isDefault && !inlineCSS.empty()) {
        for (const StyleDeclaration& d : inlineDeclarations(inlineCSS)) offer(d, true, {});
    }
    std::map<std::string, StyleValue> values;
    for (const auto& [property, winner] : winners) values.emplace(property, *winner.second);
    return values;
}

// Recurses up through the superviews, building a fresh chain up to the root on every call; nothing
// is kept between calls.
std::shared_ptr<StyleEngine::Node> StyleEngine::nodeFor(const std::shared_ptr<UIView>& view) const {
    if (!view) return nullptr;
    auto node = std::make_shared<Node>();
    node->element = elementOf(*view);
    node->classes = view->styleClasses();
    node->id = view->styleId();
    node->parent = nodeFor(view->superview());
    return node;
}

void StyleEngine::style(ElementStyler& styler, const std::shared_ptr<Node>& node, const std::string& inlineCSS) {
    const std::string base = userSheet_ ? userSheet_->base() : std::string();
    const StyleElementKind& kind = styler.kind();
    // Each pseudo-class of the kind is cascaded on its own, and the styler is called only for
    // those that yield at least one value.
    for (const std::string& pseudo : kind.pseudoClasses) {
        auto values = cascade(*node, pseudo, kind.defaultPseudoClass, inlineCSS);
        if (!values.empty()) styler.apply(StylingContext::make(pseudo, std::move(values), base));
    }
    // Children only matter when some rule can address them.
    if (!userSheet_) return;
    for (const StyleableChild& child : styler.styleableChildren()) {
        // Each styleable child becomes a child node under this element, so only child compounds
        // match it; children get no inline declarations.
        auto childNode = std::make_shared<Node>();
        childNode->element = child.name;
        childNode->isChild = true;
        childNode->parent = node;
        for (const std::string& pseudo : child.pseudoClasses) {
            auto values = cascade(*childNode, pseudo, child.defaultPseudoClass, {});
            if (values.empty()) continue;
            StylingContext context = StylingContext::make(pseudo, std::move(values), base);
            // The values go first to the child's viewStyle, then to each step whose styler accepts
            // the context; steps missing a styler or a completion are passed over.
            if (child.viewStyle) child.viewStyle(context);
            for (const ChildStylerStep& step : child.stylers) {
                if (step.styler && step.completion && step.styler->appliesTo(context)) step.completion(context);
            }
        }
    }
}

void StyleEngine::restyle(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    std::shared_ptr<Node> node = nodeFor(view);
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(view)) {
        NavigationBarStyler styler(bar);
        style(styler, node, view->styleCSS());
    } else if (auto tabBar = std::dynamic_pointer_cast<UITabBar>(view)) {
        TabBarStyler styler(tabBar);
        style(styler, node, view->styleCSS());
    } else {
        ViewStyler styler(view);
        style(styler, node, view->styleCSS());
    }
}

void StyleEngine::restyleTree(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    restyle(view);
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(view)) {
        // Each list is copied before the loop, so styling that changes a bar's items or the
        // subviews does not disturb iteration. Left, right and back items are all styled with the
        // bar as their container.
        for (const auto& navigationItem : std::vector(bar->items())) {
            for (const auto& item : std::vector(navigationItem->leftBarButtonItems())) restyle(item, view);
            for (const auto& item : std::vector(navigationItem->rightBarButtonItems())) restyle(item, view);
            if (const auto& back = navigationItem->backBarButtonItem()) restyle(back, view);
        }
    } else if (auto tabBar = std::dynamic_pointer_cast<UITabBar>(view)) {
        for (const auto& item : std::vector(tabBar->items())) restyle(item, view);
    }
    // Depth-first: the view and its items are styled before its subviews.
    for (const auto& subview : std::vector(view->subviews())) restyleTree(subview);
}

// Items are not views, so their node is built here with the given element name, and the
// container's chain becomes its parent. With a null container, nodeFor answers null, and only
// selectors of a single compound can match the item.
template <typename Styler, typename Item>
void StyleEngine::restyleItem(const std::shared_ptr<Item>& item, const char* element,
                              const std::shared_ptr<UIView>& container) {
    if (!item) return;
    auto node = std::make_shared<Node>();
    node->element = element;
    node->classes = item->styleClasses();
    node->id = item->styleId();
    node->parent = nodeFor(container);
    Styler styler(item);
    style(styler, node, item->styleCSS());
}

void StyleEngine::restyle(const std::shared_ptr<UIBarButtonItem>& item, const std::shared_ptr<UIView>& container) {
    restyleItem<BarButtonItemStyler>(item, "bar-button-item", container);
}

void StyleEngine::restyle(const std::shared_ptr<UITabBarItem>& item, const std::shared_ptr<UIView>& container) {
    restyleItem<TabBarItemStyler>(item, "tab-bar-item", container);
}

std::map<std::string, StyleValue> StyleEngine::computedStyle(const std::shared_ptr<UIView>& view,
                                                             const std::string& pseudoClass) {
    std::shared_ptr<Node> node = nodeFor(view);
    if (!node) return {};
    // elementOf only answers names found in the kinds table, so kind is never null here; an empty
    // pseudoClass picks the kind's default, such as "normal".
    const StyleElementKind* kind = styleElementKind(node->element);
    std::string pseudo = pseudoClass.empty() ? kind->defaultPseudoClass : pseudoClass;
    return cascade(*node, pseudo, kind->defaultPseudoClass, view->styleCSS());
}

}  // namespace platform::style
