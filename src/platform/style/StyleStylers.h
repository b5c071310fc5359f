#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/style/StyleSelector.h"
#include "platform/style/StyleValue.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform::uikit {
class UIView;
class UINavigationBar;
class UITabBar;
class UIBarButtonItem;
class UITabBarItem;
}  // namespace platform::uikit

namespace platform::style {

// What the cascade gives one element (or styleable child) for one
// pseudo-class, read into the forms the stylers write.
struct StylingContext {
    std::string pseudoClass;
    // Every property that has a value, by name (longhands).
    std::map<std::string, StyleValue> values;

    // Fill: "background-color" and "background-image" (loaded when the
    // context is made; `usesImage` also when the image could not be loaded,
    // false for "none").
    std::optional<uikit::UIColor> backgroundColor;
    bool usesImage = false;
    std::shared_ptr<uikit::UIImage> backgroundImage;
    // Opacity, shape, border, box shadow.
    std::optional<double> opacity;
    std::optional<double> cornerRadius;
    std::optional<double> borderWidth;
    std::optional<uikit::UIColor> borderColor;
    std::optional<StyleShadow> boxShadow;  // set and empty-coloured for "none"
    // Text shadow (no colour: "none").
    std::optional<uikit::UIColor> textShadowColor;
    uikit::CGSize textShadowOffset;
    double textShadowBlur = 0;
    // Font, when any font property is given.
    std::optional<uikit::UIFont> font;

    bool has(const std::string& property) const { return values.count(property) > 0; }
    const StyleValue* value(const std::string& property) const;
    // The colour given for a property ("color", "tint-color", ...), if any.
    std::optional<uikit::UIColor> color(const std::string& property) const;
    // The control state a pseudo-class stands for ("highlighted" -> highlighted ...).
    uikit::UIControlState controlState() const;
    // `attributes` with the context's "color", font and text shadow put in
    // (only those it has).
    uikit::UITextAttributes textAttributes(uikit::UITextAttributes attributes) const;

    // Made from the cascade's values; url(...) images resolve against `base`
    // (the stylesheet's folder) or the documents folder.
    static StylingContext make(std::string pseudoClass, std::map<std::string, StyleValue> values,
                               const std::string& base);
};

using StylingStep = std::function<void(const StylingContext&)>;

// One of the engine's shared stylers: a group of properties. A styler takes
// part in styling an element when the context has any of its properties.
class PropertyStyler {
public:
    PropertyStyler(std::string name, std::vector<std::string> properties)
        : name_(std::move(name)), properties_(std::move(properties)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::string>& properties() const { return properties_; }
    bool appliesTo(const StylingContext& context) const;

    static std::shared_ptr<const PropertyStyler> opacity();
    static std::shared_ptr<const PropertyStyler> shape();
    static std::shared_ptr<const PropertyStyler> fill();
    static std::shared_ptr<const PropertyStyler> border();
    static std::shared_ptr<const PropertyStyler> boxShadow();
    static std::shared_ptr<const PropertyStyler> textShadow();
    static std::shared_ptr<const PropertyStyler> font();
    static std::shared_ptr<const PropertyStyler> paint();

private:
    std::string name_;
    std::vector<std::string> properties_;
};

// A styler in a child's list, with the step that writes what it read.
struct ChildStylerStep {
    std::shared_ptr<const PropertyStyler> styler;
    StylingStep completion;  // may be empty
};

// A part of a view that rules address by name after the view's own selector
// ("navigation-bar title"). It has no view of its own: its steps write
// into the view (or its items) from the styling context.
struct StyleableChild {
    std::string name;
    std::vector<std::string> pseudoClasses;
    std::string defaultPseudoClass;
    StylingStep viewStyle;  // may be empty; runs first
    std::vector<ChildStylerStep> stylers;
};

// The styler of one element kind. Each kind is a class of the object run time
// with the instance operation "styleableChildren"
// (std::vector<StyleableChild>, no arguments), so that an extension can
// exchange it and still call the original.
class ElementStyler {
public:
    static constexpr const char* kStyleableChildren = "styleableChildren";

    virtual ~ElementStyler() = default;
    virtual const char* runtimeClassName() const = 0;
    virtual const StyleElementKind& kind() const = 0;
    // Writes the element's own properties.
    virtual void apply(const StylingContext& context) = 0;
    // The kind's own children (the body of "styleableChildren").
    virtual std::vector<StyleableChild> ownStyleableChildren() { return {}; }

    // The children, asked through the run time.
    std::vector<StyleableChild> styleableChildren();
};

// Any view: opacity, background colour, border, corner radius, shadow.
class ViewStyler : public ElementStyler {
public:
    static constexpr const char* kClassName = "ViewStyler";
    explicit ViewStyler(std::shared_ptr<uikit::UIView> view) : view_(std::move(view)) {}
    const char* runtimeClassName() const override { return kClassName; }
    const StyleElementKind& kind() const override;
    void apply(const StylingContext& context) override;
    const std::shared_ptr<uikit::UIView>& view() const { return view_; }

protected:
    // Everything but the background colour, which bars take as their bar tint.
    void applyViewLooks(const StylingContext& context);

private:
    std::shared_ptr<uikit::UIView> view_;
};

// Navigation bars: bar tint ("background-color"), tint ("tint-color"),
// background image per bar metrics (":landscape" for the landscape phone);
// child "title" for the title text attributes.
class NavigationBarStyler : public ViewStyler {
public:
    static constexpr const char* kClassName = "NavigationBarStyler";
    explicit NavigationBarStyler(std::shared_ptr<uikit::UINavigationBar> bar);
    const char* runtimeClassName() const override { return kClassName; }
    const StyleElementKind& kind() const override;
    void apply(const StylingContext& context) override;
    std::vector<StyleableChild> ownStyleableChildren() override;
    const std::shared_ptr<uikit::UINavigationBar>& navigationBar() const { return bar_; }

private:
    std::shared_ptr<uikit::UINavigationBar> bar_;
};

// Tab bars: bar tint, tint, selected image tint, background image; child
// "selection-indicator" for the selection indicator image.
class TabBarStyler : public ViewStyler {
public:
    static constexpr const char* kClassName = "TabBarStyler";
    explicit TabBarStyler(std::shared_ptr<uikit::UITabBar> bar);
    const char* runtimeClassName() const override { return kClassName; }
    const StyleElementKind& kind() const override;
    void apply(const StylingContext& context) override;
    std::vector<StyleableChild> ownStyleableChildren() override;
    const std::shared_ptr<uikit::UITabBar>& tabBar() const { return bar_; }

private:
    std::shared_ptr<uikit::UITabBar> bar_;
};

// Bar button items: tint (normal state) and title text attributes per state.
class BarButtonItemStyler : public ElementStyler {
public:
    static constexpr const char* kClassName = "BarButtonItemStyler";
    explicit BarButtonItemStyler(std::shared_ptr<uikit::UIBarButtonItem> item) : item_(std::move(item)) {}
    const char* runtimeClassName() const override { return kClassName; }
    const StyleElementKind& kind() const override;
    void apply(const StylingContext& context) override;
    const std::shared_ptr<uikit::UIBarButtonItem>& item() const { return item_; }

private:
    std::shared_ptr<uikit::UIBarButtonItem> item_;
};

// Tab bar items: title text attributes per state.
class TabBarItemStyler : public ElementStyler {
public:
    static constexpr const char* kClassName = "TabBarItemStyler";
    explicit TabBarItemStyler(std::shared_ptr<uikit::UITabBarItem> item) : item_(std::move(item)) {}
    const char* runtimeClassName() const override { return kClassName; }
    const StyleElementKind& kind() const override;
    void apply(const StylingContext& context) override;
    const std::shared_ptr<uikit::UITabBarItem>& item() const { return item_; }

private:
    std::shared_ptr<uikit::UITabBarItem> item_;
};

}  // namespace platform::style
