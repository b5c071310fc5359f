#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/style/StyleError.h"
#include "platform/style/StyleSheet.h"
#include "platform/style/StyleStylers.h"

namespace platform::uikit {
class UIView;
class UIBarButtonItem;
class UITabBarItem;
}  // namespace platform::uikit

namespace platform::style {

// The stylesheet engine for native views. It holds one user stylesheet and
// styles views and bar items from it by their kind, class list, id and inline
// declarations (docs/styles.md). Main thread only.
class StyleEngine {
public:
    static std::shared_ptr<StyleEngine> shared();
    // The engine's one initialisation call, made at process start: bars are
    // styled from then on when they come into a window.
    static void initialize();
    bool isInitialized() const { return initialized_; }

    // Parses `text` as the user stylesheet, which replaces the current one.
    // As CSS does, what the engine cannot use is skipped and the rest applies:
    // a rule whose selector it does not know, a declaration it cannot read or
    // whose property it lacks, a broken token. Answers what was skipped, in
    // text order, each with its place and why (empty when everything was
    // used). `source` names the stylesheet.
    std::vector<StyleError> loadUserStylesheet(std::string_view text, const std::string& source);
    // The same, with relative url(...) addresses resolved under `base`.
    std::vector<StyleError> loadUserStylesheet(std::string_view text, const std::string& source,
                                               const std::string& base);
    // Reads the file and loads it as above (its folder is the base): what was
    // skipped. Nothing when the file cannot be read; the current stylesheet
    // then stays.
    std::optional<std::vector<StyleError>> loadUserStylesheetFromFile(const std::string& path);
    void clearUserStylesheet();
    // The current user stylesheet, or null.
    std::shared_ptr<const StyleSheet> userStylesheet() const { return userSheet_; }

    // Styles one view (and its styleable children) from the current stylesheet.
    void restyle(const std::shared_ptr<uikit::UIView>& view);
    // Styles the view and everything inside it: its subviews, and a bar's items.
    void restyleTree(const std::shared_ptr<uikit::UIView>& view);
    // Styles a bar item; `container` is the bar it stands in (for selectors
    // such as "navigation-bar bar-button-item"), or null.
    void restyle(const std::shared_ptr<uikit::UIBarButtonItem>& item,
                 const std::shared_ptr<uikit::UIView>& container = nullptr);
    void restyle(const std::shared_ptr<uikit::UITabBarItem>& item,
                 const std::shared_ptr<uikit::UIView>& container = nullptr);

    // The cascade's values for a view in a pseudo-class (empty: the default),
    // inline declarations included: what restyle would write.
    std::map<std::string, StyleValue> computedStyle(const std::shared_ptr<uikit::UIView>& view,
                                                    const std::string& pseudoClass = {});

    // An element as selectors see it.
    struct Node {
        std::string element;
        bool isChild = false;
        std::vector<std::string> classes;
        std::string id;
        std::shared_ptr<Node> parent;
    };

private:
    std::shared_ptr<Node> nodeFor(const std::shared_ptr<uikit::UIView>& view) const;
    std::map<std::string, StyleValue> cascade(const Node& node, const std::string& pseudoClass,
                                              const std::string& defaultPseudoClass, const std::string& inlineCSS);
    void style(ElementStyler& styler, const std::shared_ptr<Node>& node, const std::string& inlineCSS);
    template <typename Styler, typename Item>
    void restyleItem(const std::shared_ptr<Item>& item, const char* element,
                     const std::shared_ptr<uikit::UIView>& container);
    const std::vector<StyleDeclaration>& inlineDeclarations(const std::string& css);

    std::shared_ptr<const StyleSheet> userSheet_;
    std::map<std::string, std::vector<StyleDeclaration>> inlineCache_;
    bool initialized_ = false;
};

}  // namespace platform::style
