/*
 * Adds a "back-button" styleable child to the stylesheet engine's navigation-bar styler class. It
 * adds a replacement children operation and exchanges it with the engine's own, so every bar's
 * child list gets the extra entry. That child's stylers write text shadow, font and colour into
 * the bar's back bar button item, in the control state its pseudo-class names. Background images
 * go to the shared appearance proxy instead. `overrideMethods` must run first: it installs the
 * exchange and builds the state map that `stateFor` and `backButtonChild` read. The button each
 * bar styles is kept on the bar as an associated object.
 */
#include "runtime/ui/NVStylers.h"

#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/objrt/AssociatedObjects.h"
#include "platform/objrt/Implementation.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/style/StyleStylers.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "runtime/ui/Swizzler.h"
#include "runtime/ui/UINavigationItemNVCustomProperties.h"

namespace kestrane {

using namespace platform::uikit;
using platform::foundation::Log;
using platform::objrt::AssociatedObjects;
using platform::style::ChildStylerStep;
using platform::style::NavigationBarStyler;
using platform::style::PropertyStyler;
using platform::style::StyleableChild;
using platform::style::StylingContext;
using Children = std::vector<StyleableChild>;

namespace {

// Held while the state map is rebuilt and while the engine's original body is saved.
std::mutex stateMutex;
std::map<std::string, UIControlState> states;
// The engine's own body of the bar's children operation, taken before the exchange.
platform::objrt::IMP originalChildren;

// The key of the button kept on each bar (this variable's address).
char kCustomBackButton;

// A pseudo-class missing from the map, or any pseudo-class before the map is built, styles the
// normal state. For example, "highlighted" gives the highlighted state and "focused" gives normal.
UIControlState stateFor(const StylingContext& context) {
    const auto& map = NVStylers::stateMap();
    auto it = map.find(context.pseudoClass);
    return it == map.end() ? UIControlStateNormal : it->second;
}

// Rewrites the back button's text attributes for the context's state.
template <typename Change>
void changeBackButtonAttributes(const std::weak_ptr<UINavigationBar>& weakBar, const StylingContext& context,
                                Change&& change) {
    // A bar that is already gone, or one without a back item, is left alone.
    auto bar = weakBar.lock();
    if (!bar) return;
    auto button = NVStylers::customBackButton(bar);
    if (!button) return;
    UIControlState state = stateFor(context);
    UITextAttributes attributes = button->titleTextAttributes(state);
    // A change that finds nothing to apply returns false, so the button's attributes stay as they
    // were.
    if (!change(attributes)) return;
    button->setTitleTextAttributes(attributes, state);
}

StyleableChild backButtonChild(const std::shared_ptr<UINavigationBar>& bar) {
    StyleableChild child;
    child.name = NVStylers::kChildName;
    // The pseudo-classes follow the map's key order: "disabled", "highlighted", "normal".
    for (const auto& [name, state] : NVStylers::stateMap()) child.pseudoClasses.push_back(name);
    child.defaultPseudoClass = "normal";
    // This writes into the shared appearance proxy for bar button items inside navigation bars,
    // keyed by state and default metrics. It therefore reaches back buttons in every bar, not only
    // this one, and does nothing unless the context uses an image and has one.
    child.viewStyle = [](const StylingContext& context) {
        if (!context.usesImage || !context.backgroundImage) return;
        UIAppearance::shared()
            .barButtonItem(UIAppearanceContainer::NavigationBar)
            .backButtonBackgroundImages[{stateFor(context), UIBarMetrics::Default}] = context.backgroundImage;
    };
    // Held weakly, so the stylers the engine keeps do not keep the bar alive.
    std::weak_ptr<UINavigationBar> weakBar = bar;
    auto textShadow = [weakBar](const StylingContext& context) {
        changeBackButtonAttributes(weakBar, context, [&](UITextAttributes& attributes) {
            if (context.textShadowColor) {
                attributes.shadow = NSShadow{context.textShadowColor, context.textShadowOffset, context.textShadowBlur};
            } else {
                // This change always returns true, so the attributes are written back even when
                // only the shadow was cleared.
                attributes.shadow.reset();  // "none"
            }
            return true;
        });
    };
    auto font = [weakBar](const StylingContext& context) {
        changeBackButtonAttributes(weakBar, context, [&](UITextAttributes& attributes) {
            if (!context.font) return false;
            attributes.font = context.font;
            return true;
        });
        // Bars of systems before 7 do not size their back button again by themselves.
        auto bar = weakBar.lock();
        // For example, "6.1" compares below "7.0" and the bar is laid out again; on "7.0" and
        // later nothing more is done.
        if (bar && UIDevice::currentDevice()->compareSystemVersion("7.0") < 0) bar->setNeedsLayout();
    };
    auto paint = [weakBar](const StylingContext& context) {
        changeBackButtonAttributes(weakBar, context, [&](UITextAttributes& attributes) {
            auto color = context.color("color");
            if (!color) return false;
            attributes.foregroundColor = color;
            return true;
        });
    };
    // The three text steps carry the closures above; the other five carry none.
    child.stylers = {ChildStylerStep{PropertyStyler::opacity(), {}}, ChildStylerStep{PropertyStyler::shape(), {}},
                     ChildStylerStep{PropertyStyler::fill(), {}},    ChildStylerStep{PropertyStyler::border(), {}},
                     ChildStylerStep{PropertyStyler::boxShadow(), {}}, ChildStylerStep{PropertyStyler::textShadow(), textShadow},
                     ChildStylerStep{PropertyStyler::font(), font},  ChildStylerStep{PropertyStyler::paint(), paint}};
    return child;
}

platform::objrt::ClassRef navigationBarStylerClass() {
    return platform::objrt::Runtime::instance()->classNamed(NavigationBarStyler::kClassName);
}

}  // namespace

void NVStylers::overrideMethods() {
    if (installed()) return;
    auto cls = navigationBarStylerClass();
    if (!cls) {
        Log::warning("No navigation-bar styler class: the back button cannot be styled");
        return;
    }
    // The engine's body is saved only when the class has the operation; the exchange below is
    // attempted either way.
    if (auto method = cls->instanceMethod(platform::style::ElementStyler::kStyleableChildren)) {
        std::lock_guard lock(stateMutex);
        originalChildren = method->implementation();
    }
    cls->addMethod(kReplacementOperation,
                   platform::objrt::implementation<NavigationBarStyler, Children>([](NavigationBarStyler& styler) {
                       // After the exchange, the replacement's name holds the engine's own body.
                       auto own = navigationBarStylerClass();
                       // The class is looked up again at call time, and the message is sent under
                       // the replacement's name, so the engine's list comes first and the
                       // back-button child is appended last.
                       Children children = platform::objrt::send<Children>(*own, styler, kReplacementOperation);
                       children.push_back(backButtonChild(styler.navigationBar()));
                       return children;
                   }),
                   "@@:");
    // The replacement must already be in the class before the exchange, which is why the exchange
    // follows `addMethod`.
    Swizzler::swizzleMethodFromClass(cls, platform::style::ElementStyler::kStyleableChildren, kReplacementOperation);
    // When the class is missing, this is never reached; the map stays empty and every pseudo-class
    // styles the normal state.
    initConstants();
}

bool NVStylers::installed() {
    // The exchange lives in the class itself, so it is made once per class the run time holds.
    auto cls = navigationBarStylerClass();
    return cls && cls->ownMethod(kReplacementOperation) != nullptr;
}

void NVStylers::initConstants() {
    std::lock_guard lock(stateMutex);
    // Each call replaces the whole map.
    states = {{"normal", UIControlStateNormal},
              {"highlighted", UIControlStateHighlighted},
              {"disabled", UIControlStateDisabled}};
}

const std::map<std::string, UIControlState>& NVStylers::stateMap() { return states; }

// A null bar, or a bar with nothing stored under the key, gives null.
std::shared_ptr<UIBarButtonItem> NVStylers::storedBackButton(const std::shared_ptr<UINavigationBar>& bar) {
    if (!bar) return nullptr;
    return AssociatedObjects::instance()
        ->value<std::shared_ptr<UIBarButtonItem>>(bar, &kCustomBackButton)
        .value_or(nullptr);
}

// Worked case: a bar whose back item "Inbox" has no button gets a new plain "Inbox" button, set on
// the item and kept on the bar. A later call for a new back item without a button reuses that kept
// button and retitles it with the new item's title.
std::shared_ptr<UIBarButtonItem> NVStylers::customBackButton(const std::shared_ptr<UINavigationBar>& bar) {
    auto backItem = bar ? bar->backItem() : nullptr;
    if (!backItem) return nullptr;
    auto button = backItem->backBarButtonItem();
    if (!button) button = storedBackButton(bar);
    if (!button) button = UIBarButtonItem::create(backItem->title(), UIBarButtonItemStyle::Plain);
    // The image is cleared each call unless the back item carries a custom image.
    if (!UINavigationItemNVCustomProperties::hasCustomImage(backItem)) button->setImage(nullptr);
    button->setTitle(backItem->title());
    backItem->setBackBarButtonItem(button);
    // Stored after the item is set, so the same button is found even when a later back item has
    // none of its own.
    AssociatedObjects::instance()->set(bar, &kCustomBackButton, button);
    return button;
}

}  // namespace kestrane
