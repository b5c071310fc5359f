/*
 * Turns resolved style values into changes on native views and bar items. StylingContext::make
 * reads a pseudo-class and a property map into typed fields such as colours, an image, a font and
 * shadows, and each styler's apply writes those fields onto its view, bar or item. Stylers are
 * registered as run-time classes, and styleableChildren is reached by a message send that lands on
 * the method registered for the styler's run-time class. A child such as a bar's title pairs
 * shared PropertyStylers, which name the properties that concern it, with callbacks that write to
 * the owning bar through a weak pointer.
 */
#include "platform/style/StyleStylers.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIView.h"

namespace platform::style {

using namespace platform::uikit;
using Children = std::vector<StyleableChild>;

namespace {

constexpr const char* kElementStylerClass = "ElementStyler";

// The stylers in the run time. Each class has its own "styleableChildren",
// so that exchanging one kind's operation leaves the others alone.
const objrt::ClassDefinition elementStylerClass =
    objrt::ClassDefinition::of<ElementStyler>(kElementStylerClass, "", [](objrt::Class& cls) {
        // The base class answers with ElementStyler's own list of children.
        cls.addMethod(ElementStyler::kStyleableChildren,
                      objrt::implementation<ElementStyler, Children>(
                          [](ElementStyler& self) { return self.ownStyleableChildren(); }),
                      "@@:");
    });

// The qualified call keeps each kind's operation to that kind's own children.
template <typename Styler, typename Base>
objrt::ClassDefinition stylerClass(const char* superclassName) {
    // Styler::ownStyleableChildren is a qualified call, so it binds to that class's own version
    // even when a subclass overrides it.
    return objrt::ClassDefinition::of<Styler, Base>(Styler::kClassName, superclassName, [](objrt::Class& cls) {
        cls.addMethod(ElementStyler::kStyleableChildren,
                      objrt::implementation<Styler, Children>(
                          [](Styler& self) { return self.Styler::ownStyleableChildren(); }),
                      "@@:");
    });
}

// Each class is defined under its superclass name, so the run-time hierarchy follows the C++ one:
// navigation and tab bars under the view styler, the two items under the element styler.
const objrt::ClassDefinition viewStylerClass = stylerClass<ViewStyler, ElementStyler>(kElementStylerClass);
const objrt::ClassDefinition navigationBarStylerClass =
    stylerClass<NavigationBarStyler, ViewStyler>(ViewStyler::kClassName);
const objrt::ClassDefinition tabBarStylerClass = stylerClass<TabBarStyler, ViewStyler>(ViewStyler::kClassName);
const objrt::ClassDefinition barButtonItemStylerClass =
    stylerClass<BarButtonItemStyler, ElementStyler>(kElementStylerClass);
const objrt::ClassDefinition tabBarItemStylerClass = stylerClass<TabBarItemStyler, ElementStyler>(kElementStylerClass);

// The name must be one of the listed kinds, because the result of styleElementKind is dereferenced
// as it comes.
const StyleElementKind& kindNamed(const char* name) { return *styleElementKind(name); }

std::shared_ptr<const PropertyStyler> makeStyler(std::string name, std::vector<std::string> properties) {
    return std::make_shared<const PropertyStyler>(std::move(name), std::move(properties));
}

}  // namespace

// --- context ---

const StyleValue* StylingContext::value(const std::string& property) const {
    // Null when the context has no value for the property.
    auto it = values.find(property);
    return it == values.end() ? nullptr : &it->second;
}

std::optional<UIColor> StylingContext::color(const std::string& property) const {
    const StyleValue* v = value(property);
    // A value of any other kind reads as no colour, the same as a missing one.
    if (!v || v->kind != StyleValue::Kind::Color) return std::nullopt;
    return v->color;
}

// Any other pseudo-class, including none, maps to the normal state.
UIControlState StylingContext::controlState() const {
    if (pseudoClass == "highlighted") return UIControlStateHighlighted;
    if (pseudoClass == "disabled") return UIControlStateDisabled;
    if (pseudoClass == "selected") return UIControlStateSelected;
    return UIControlStateNormal;
}

// Starts from the given attributes and overrides only what the style sets; a text-shadow of none
// leaves textShadowColor empty and so removes an existing shadow, while no text-shadow at all
// keeps it.
UITextAttributes StylingContext::textAttributes(UITextAttributes attributes) const {
    if (auto c = color("color")) attributes.foregroundColor = c;
    if (font) attributes.font = font;
    if (has("text-shadow")) {
        if (textShadowColor) {
            attributes.shadow = NSShadow{textShadowColor, textShadowOffset, textShadowBlur};
        } else {
            attributes.shadow.reset();
        }
    }
    return attributes;
}

StylingContext StylingContext::make(std::string pseudoClass, std::map<std::string, StyleValue> values,
                                    const std::string& base) {
    StylingContext c;
    c.pseudoClass = std::move(pseudoClass);
    c.values = std::move(values);
    c.backgroundColor = c.color("background-color");
    // A background-image of none leaves usesImage false; a path that does not resolve or load sets
    // usesImage but leaves backgroundImage empty, and is logged.
    if (const StyleValue* image = c.value("background-image"); image && !image->isNone()) {
        c.usesImage = true;
        if (auto path = StyleValueParser::resolveImagePath(image->text, base)) {
            c.backgroundImage = UIImage::imageWithContentsOfFile(*path);
        }
        if (!c.backgroundImage) foundation::Log::info("Style image not loaded: " + image->text);
    }
    if (const StyleValue* v = c.value("opacity")) c.opacity = v->number;
    if (const StyleValue* v = c.value("border-radius")) c.cornerRadius = v->number;
    if (const StyleValue* v = c.value("border-width")) c.borderWidth = v->number;
    c.borderColor = c.color("border-color");
    // box-shadow: none gives an empty StyleShadow rather than no value, so applyViewLooks still
    // writes a shadow from it.
    if (const StyleValue* v = c.value("box-shadow")) c.boxShadow = v->isNone() ? StyleShadow{} : v->shadow;
    if (const StyleValue* v = c.value("text-shadow"); v && !v->isNone()) {
        // A shadow without a colour is drawn in black at a third, as text shadows usually are.
        c.textShadowColor = v->shadow.color.value_or(UIColor::colorWithRGBA(0, 0, 0, 1.0 / 3));
        c.textShadowOffset = CGSize{v->shadow.offsetX, v->shadow.offsetY};
        c.textShadowBlur = v->shadow.blur;
    }
    const StyleValue* family = c.value("font-family");
    const StyleValue* size = c.value("font-size");
    const StyleValue* weight = c.value("font-weight");
    if (family || size || weight) {
        UIFont font;
        if (family) font.name = family->text;
        // Bold appends "-Bold" to the family, or to "System" when none is set: family "Helvetica"
        // gives "Helvetica-Bold". Any other weight leaves the name as it is.
        if (weight && weight->text == "bold") font.name = (font.name.empty() ? "System" : font.name) + "-Bold";
        if (size) font.pointSize = size->number;
        c.font = font;
    }
    return c;
}

// --- shared stylers ---

bool PropertyStyler::appliesTo(const StylingContext& context) const {
    // True when the context sets at least one of this styler's properties.
    return std::any_of(properties_.begin(), properties_.end(), [&](const std::string& p) { return context.has(p); });
}

std::shared_ptr<const PropertyStyler> PropertyStyler::opacity() {
    // Each factory builds its styler once, on its first call, and hands out that same shared
    // instance afterwards.
    static auto s = makeStyler("opacity", {"opacity"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::shape() {
    static auto s = makeStyler("shape", {"border-radius"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::fill() {
    static auto s = makeStyler("fill", {"background-color", "background-image"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::border() {
    static auto s = makeStyler("border", {"border-width", "border-color"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::boxShadow() {
    static auto s = makeStyler("box-shadow", {"box-shadow"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::textShadow() {
    static auto s = makeStyler("text-shadow", {"text-shadow"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::font() {
    static auto s = makeStyler("font", {"font-family", "font-size", "font-weight"});
    return s;
}
std::shared_ptr<const PropertyStyler> PropertyStyler::paint() {
    static auto s = makeStyler("paint", {"color"});
    return s;
}

// --- element stylers ---

std::vector<StyleableChild> ElementStyler::styleableChildren() {
    // Looks up the run-time class by the styler's class name and sends kStyleableChildren to it,
    // so the answer comes from that class's registered method.
    objrt::ClassRef cls = objrt::Runtime::instance()->classNamed(runtimeClassName());
    return objrt::send<std::vector<StyleableChild>>(*cls, *this, kStyleableChildren);
}

const StyleElementKind& ViewStyler::kind() const { return kindNamed("view"); }

// Shared by the view, navigation bar and tab bar stylers; each write happens only when its
// property is set, so unset properties keep the view's current look.
void ViewStyler::applyViewLooks(const StylingContext& c) {
    if (c.opacity) view_->setAlpha(*c.opacity);
    if (c.borderWidth) view_->layer()->setBorderWidth(*c.borderWidth);
    if (c.has("border-color")) view_->layer()->setBorderColor(c.borderColor);
    if (c.cornerRadius) view_->layer()->setCornerRadius(*c.cornerRadius);
    if (c.boxShadow) {
        view_->layer()->setShadowColor(c.boxShadow->color);
        view_->layer()->setShadowOffset(CGSize{c.boxShadow->offsetX, c.boxShadow->offsetY});
        view_->layer()->setShadowRadius(c.boxShadow->blur);
    }
}

void ViewStyler::apply(const StylingContext& c) {
    applyViewLooks(c);
    if (c.backgroundColor) view_->setBackgroundColor(c.backgroundColor);
}

NavigationBarStyler::NavigationBarStyler(std::shared_ptr<UINavigationBar> bar) : ViewStyler(bar), bar_(std::move(bar)) {}

const StyleElementKind& NavigationBarStyler::kind() const { return kindNamed("navigation-bar"); }

void NavigationBarStyler::apply(const StylingContext& c) {
    // The landscape pseudo-class only sets the landscape background image and returns before any
    // other look is applied.
    if (c.pseudoClass == "landscape") {
        if (c.has("background-image")) bar_->setBackgroundImage(c.backgroundImage, UIBarMetrics::LandscapePhone);
        return;
    }
    applyViewLooks(c);
    if (c.backgroundColor) bar_->setBarTintColor(c.backgroundColor);
    if (auto tint = c.color("tint-color")) bar_->setTintColor(tint);
    // Goes by has rather than by the image, so a background-image that is none or failed to load
    // still writes the empty image.
    if (c.has("background-image")) bar_->setBackgroundImage(c.backgroundImage, UIBarMetrics::Default);
}

std::vector<StyleableChild> NavigationBarStyler::ownStyleableChildren() {
    // The callbacks hold a weak pointer, so a child's stylers do not keep the bar alive, and they
    // do nothing once it is gone.
    std::weak_ptr<UINavigationBar> weakBar = bar_;
    // Merges onto the bar's current title attributes, so each of the three stylers keeps what the
    // others wrote.
    auto writeTitle = [weakBar](const StylingContext& c) {
        if (auto bar = weakBar.lock()) bar->setTitleTextAttributes(c.textAttributes(bar->titleTextAttributes()));
    };
    StyleableChild title{"title", {"normal"}, "normal", {}, {}};
    title.stylers = {{PropertyStyler::textShadow(), writeTitle},
                     {PropertyStyler::font(), writeTitle},
                     {PropertyStyler::paint(), writeTitle}};
    return {title};
}

TabBarStyler::TabBarStyler(std::shared_ptr<UITabBar> bar) : ViewStyler(bar), bar_(std::move(bar)) {}

const StyleElementKind& TabBarStyler::kind() const { return kindNamed("tab-bar"); }

void TabBarStyler::apply(const StylingContext& c) {
    applyViewLooks(c);
    if (c.backgroundColor) bar_->setBarTintColor(c.backgroundColor);
    if (auto tint = c.color("tint-color")) bar_->setTintColor(tint);
    if (auto tint = c.color("selected-image-tint-color")) bar_->setSelectedImageTintColor(tint);
    if (c.has("background-image")) bar_->setBackgroundImage(c.backgroundImage);
}

std::vector<StyleableChild> TabBarStyler::ownStyleableChildren() {
    std::weak_ptr<UITabBar> weakBar = bar_;
    StyleableChild indicator{"selection-indicator", {"normal"}, "normal", {}, {}};
    indicator.viewStyle = [weakBar](const StylingContext& c) {
        auto bar = weakBar.lock();
        if (bar && c.has("background-image")) bar->setSelectionIndicatorImage(c.backgroundImage);
    };
    // The fill styler carries an empty callback; the indicator image is written by viewStyle
    // instead.
    indicator.stylers = {{PropertyStyler::fill(), {}}};
    return {indicator};
}

const StyleElementKind& BarButtonItemStyler::kind() const { return kindNamed("bar-button-item"); }

void BarButtonItemStyler::apply(const StylingContext& c) {
    // The tint is taken only from the normal state, so a tint-color under :highlighted or another
    // state is ignored.
    if (c.controlState() == UIControlStateNormal) {
        if (auto tint = c.color("tint-color")) item_->setTintColor(tint);
    }
    // Title attributes are written for the state that controlState gives, merged onto that state's
    // current ones, so :disabled styles only the disabled title.
    if (c.has("color") || c.font || c.has("text-shadow")) {
        UIControlState state = c.controlState();
        item_->setTitleTextAttributes(c.textAttributes(item_->titleTextAttributes(state)), state);
    }
}

const StyleElementKind& TabBarItemStyler::kind() const { return kindNamed("tab-bar-item"); }

void TabBarItemStyler::apply(const StylingContext& c) {
    // As for bar button items, the title attributes are written for the context's control state
    // only.
    if (c.has("color") || c.font || c.has("text-shadow")) {
        UIControlState state = c.controlState();
        item_->setTitleTextAttributes(c.textAttributes(item_->titleTextAttributes(state)), state);
    }
}

}  // namespace platform::style
