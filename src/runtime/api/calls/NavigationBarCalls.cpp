/*
 * Implements the page-facing calls that drive the navigation bar: its contents (title, title
 * image, left, right and back buttons), its visibility, its appearance colours and images,
 * simulated taps and its stylesheet properties. Each call reads its parameters from the
 * APICallContext and ends with succeed or fail. Most calls first pass passesChecks, which refuses
 * a drawer layer and a page that no longer exists. They then change the page's or layer's
 * UINavigationItem, or the bar that barOf finds. updateNavigationBar and showNavigationBar finish
 * by copying the page's item into the layer through copyIntoLayer. Buttons are built from
 * dictionaries by buttanFromDictionary, hold their owner weakly, and read images only through
 * imageInside.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/objrt/AssociatedObjects.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UINavigationItemNVCustomProperties.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;
using Context = std::shared_ptr<APICallContext>;
using Item = std::shared_ptr<UIBarButtonItem>;
using Items = UINavigationItem::Items;
using Marks = UINavigationItemNVCustomProperties;

namespace {

// Failure text for calls made from a drawer layer; isValidLayer sends it through fail.
constexpr const char* kDrawerRefusal = "There is no navigation bar for the drawer!";
constexpr const char* kNoPageRefusal = "Webview no longer exists!";
// While a transition runs the bar would drop a new title view, so it is set this much later.
constexpr double kDelayedTitleViewSeconds = 0.5;

// --- reading ---------------------------------------------------------------------------------

const Value* entry(const Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    // A key that holds null counts as absent, so callers treat {"title": null} the same as no
    // title at all.
    return it == dictionary.end() || it->value().is_null() ? nullptr : &it->value();
}
// Text of a key (numbers as their decimal text); nothing when absent or of another kind.
std::optional<std::string> text(const Dictionary& dictionary, std::string_view key) {
    const Value* value = entry(dictionary, key);
    return value ? stringValue(*value) : std::nullopt;
}
std::optional<std::string> textParameter(const Context& context, std::string_view key) { return optionalText(context, key); }
// False when the parameter is missing; otherwise whatever boolValue makes of the value.
bool truthParameter(const Context& context, std::string_view key) {
    const Value* value = parameter(context, key);
    return value && boolValue(*value);
}

std::string documentsFolder() { return ApplicationPaths::instance()->documentsPath(); }
std::string applicationFolder() { return ApplicationPaths::instance()->applicationPath(); }

// An image a page names, read only from inside `base` (no climbing out, no link out).
std::shared_ptr<UIImage> imageInside(const std::string& base, const std::string& relative) {
    // join may refuse the path outright and return no value. resolvesInside then rejects a joined
    // path that ends up outside base. Both cases log and give no image.
    auto path = SafePath::join(base, relative);
    if (!path || !SafePath::resolvesInside(base, *path)) {
        Log::warning(str("Refusing the bar image \"", relative, "\": it leaves its folder"));
        return nullptr;
    }
    auto image = UIImage::imageWithContentsOfFile(*path);
    // A missing or unreadable file is only logged; the caller gets null.
    if (!image) Log::info(str("Bar image not loaded: ", *path));
    return image;
}

std::optional<UIColor> colorOrNone(const std::string& hex) {
    // Empty text means "remove the colour": callers pass the empty optional on, which clears the
    // setting.
    if (hex.empty()) return std::nullopt;
    return UIColorHexString::colorWithHexString(hex);
}

// --- checks ----------------------------------------------------------------------------------

bool isValidLayer(const Context& context) {
    const auto& layer = context->layerController();
    // A missing layer is not an error here; only a drawer layer is refused.
    if (layer && layer->isDrawer()) {
        fail(context, kDrawerRefusal);
        return false;
    }
    return true;
}

bool isValidWebView(const Context& context) {
    if (context->webViewController()) return true;
    Log::info("Webview no longer exists! Ignoring the API call.");
    fail(context, kNoPageRefusal);
    return false;
}

// The drawer check runs first and && stops at the first failure, so a call gets at most one fail
// reply. Every caller returns at once when this is false.
bool passesChecks(const Context& context) { return isValidLayer(context) && isValidWebView(context); }

// --- the page's bar --------------------------------------------------------------------------

std::shared_ptr<UINavigationBar> barOf(const Context& context) {
    std::shared_ptr<UINavigationController> navigation;
    // The page's own navigation controller wins; without a page, the screen controller serves as
    // the navigation controller.
    if (const auto& page = context->webViewController()) navigation = page->navigationController();
    else navigation = context->screenController();
    // Null when neither exists; callers then skip their bar changes.
    return navigation ? navigation->navigationBar() : nullptr;
}

// The layer takes the page's bar set-up when the page is its main page.
void copyIntoLayer(const std::shared_ptr<ContainerViewController>& layer, const std::shared_ptr<WebViewController>& page) {
    // Copies only for the layer's main page, so calls from the layer's other pages leave the
    // layer's item alone.
    if (layer && page && layer->mainWebViewController() == page) layer->copyNavigationItem(*page->navigationItem());
}

// The title view a page waits for while its screen is in a transition, kept on the page;
// a later change of the page's title view drops it, so the page's last call wins.
char kWaitingTitleView;

void setWaitingTitleView(const std::shared_ptr<WebViewController>& page, const std::shared_ptr<UIView>& view) {
    // An empty std::any removes the association, so passing null clears any waiting view.
    platform::objrt::AssociatedObjects::instance()->set(page, &kWaitingTitleView, view ? std::any(view) : std::any());
}
bool isWaitingTitleView(const std::shared_ptr<WebViewController>& page, const std::shared_ptr<UIView>& view) {
    // Compared by pointer: a delayed view applies only if it is still the stored one, that is,
    // only if no setTitleView has run since.
    return platform::objrt::AssociatedObjects::instance()->value<std::shared_ptr<UIView>>(page, &kWaitingTitleView) ==
           view;
}
void setTitleView(const std::shared_ptr<WebViewController>& page, const std::shared_ptr<UIView>& view) {
    // Clearing first means any delayed title view still queued by showNavigationBar finds a
    // mismatch and drops itself.
    setWaitingTitleView(page, nullptr);
    page->navigationItem()->setTitleView(view);
}

void postVisibilityChange(const Context& context) {
    if (const auto& page = context->webViewController())
        NotificationCenter::defaultCenter().post(NVNavBarVisibilityChanged, page);
}

// --- buttons ---------------------------------------------------------------------------------

void setButtonStyleProperties(const Item& item, const Dictionary& dictionary,
                              const std::shared_ptr<UINavigationBar>& bar = nullptr) {
    // Only keys that are present change; absent keys keep the item's earlier class, id or CSS. The
    // engine then restyles the item against the bar.
    if (auto classes = text(dictionary, "styleClass")) item->setStyleClass(*classes);
    if (auto id = text(dictionary, "styleId")) item->setStyleId(*id);
    if (auto css = text(dictionary, "styleCSS")) item->setStyleCSS(*css);
    platform::style::StyleEngine::shared()->restyle(item, bar);
}

void updateButton(const Item& item, const Dictionary& dictionary, const std::shared_ptr<UINavigationBar>& bar = nullptr) {
    // Image and title exclude each other: with imagePath the title is emptied, and without it the
    // image is removed. Reusing an item for a new dictionary therefore leaves nothing of its old
    // kind.
    item->setStyle(UIBarButtonItemStyle::Plain);
    if (auto path = text(dictionary, "imagePath")) {
        auto image = imageInside(documentsFolder(), *path);
        // Only the text "true" selects original rendering; any other value keeps the image's
        // default rendering mode.
        if (image && text(dictionary, "imageAsOriginal") == "true")
            image = image->imageWithRenderingMode(UIImage::RenderingMode::AlwaysOriginal);
        item->setImage(image);
        item->setTitle({});
    } else {
        item->setImage(nullptr);
        item->setTitle(text(dictionary, "title").value_or(""));
    }
    setButtonStyleProperties(item, dictionary, bar);
}

Item buttanFromDictionary(const Dictionary& dictionary, const std::shared_ptr<UINavigationBar>& bar = nullptr) {
    // Starts empty and plain; updateButton then fills in the title or image and the style.
    auto item = UIBarButtonItem::create({}, UIBarButtonItemStyle::Plain);
    updateButton(item, dictionary, bar);
    return item;
}

void updateNavigationItem(const std::shared_ptr<UINavigationItem>& item, const Dictionary& dictionary) {
    // With an image, the item's title is left as is and only marked. Otherwise the item is marked
    // as custom-titled and retitled.
    if (entry(dictionary, "imagePath")) {
        Marks::setHasCustomImage(item, true);
        return;
    }
    Marks::setHasCustomTitle(item, true);
    // The first custom title saves the item's own title; later calls keep that first saved value.
    if (!Marks::originalTitle(item)) Marks::setOriginalTitle(item, item->title());
    item->setTitle(text(dictionary, "title").value_or(""));
}

// One button per dictionary of the list, in list order, each tapping `onTap`.
// Entries that are no dictionaries are passed over.
template <typename Owner, typename Tap>
Items buttonsFromList(const Array& list, const std::shared_ptr<Owner>& owner, Tap onTap,
                      const std::shared_ptr<UINavigationBar>& bar) {
    Items items;
    // Only the weak pointer is captured, so the buttons do not keep the page or layer alive.
    std::weak_ptr<Owner> weak = owner;
    for (const Value& value : list) {
        const Dictionary* dictionary = value.if_object();
        if (!dictionary) continue;
        auto item = buttanFromDictionary(*dictionary, bar);
        // Held weakly, as targets are: a tap after the owner died reaches nobody.
        item->setAction([weak, onTap](UIBarButtonItem& tapped) {
            // shared_from_this hands onTap an owning pointer to the very item that was tapped.
            if (auto alive = weak.lock()) onTap(*alive, tapped.shared_from_this());
        });
        items.push_back(std::move(item));
    }
    return items;
}

Items reversed(Items items) {
    // Taken by value and reversed in place, so the caller's list is untouched. Right lists pass
    // through here, so the first dictionary ends up last among the item's right items.
    std::reverse(items.begin(), items.end());
    return items;
}

// --- updateNavigationBar ---------------------------------------------------------------------

// The layer under `layer` in its screen's stack; none for the first layer and
// for a layer that is not in the stack (a modal, a pending push).
std::shared_ptr<ContainerViewController> layerBelow(const std::shared_ptr<ScreenController>& screen,
                                                    const std::shared_ptr<ContainerViewController>& layer) {
    if (!screen || !layer) return nullptr;
    const auto& stack = screen->viewControllers();
    // The stack holds UIViewController pointers, so the layer is cast up before comparing.
    auto it = std::find(stack.begin(), stack.end(), std::static_pointer_cast<UIViewController>(layer));
    // At begin there is no layer below. For example, with stack [A, B], layer B gives A and layer
    // A gives none.
    if (it == stack.end() || it == stack.begin()) return nullptr;
    // Also null when the controller below is not a ContainerViewController.
    return std::dynamic_pointer_cast<ContainerViewController>(*(it - 1));
}

void applyBackButton(const Context& context, const Dictionary& dictionary, const std::shared_ptr<UINavigationBar>& bar) {
    const auto& layer = context->layerController();
    Item back;
    // The layer below gets the button first, and its existing back item is restyled rather than
    // replaced.
    if (auto below = layerBelow(context->screenController(), layer)) {
        auto item = below->navigationItem();
        back = item->backBarButtonItem();
        if (back) updateButton(back, dictionary, bar);
        else back = buttanFromDictionary(dictionary, bar);
        // The title and image marks and the title change reach the item below as well as the
        // layer's own item.
        updateNavigationItem(item, dictionary);
        item->setBackBarButtonItem(back);
    }
    if (!layer) return;
    auto item = layer->navigationItem();
    // When a layer below existed, this layer gets the same button object; otherwise this layer's
    // own back item is updated or created.
    if (!back) {
        back = item->backBarButtonItem();
        if (back) updateButton(back, dictionary, bar);
        else back = buttanFromDictionary(dictionary, bar);
    }
    updateNavigationItem(item, dictionary);
    item->setBackBarButtonItem(back);
}

void updateNavigationBar(const Context& context) {
    // After this, page is non-null, so the page-> accesses below are guarded.
    if (!passesChecks(context)) return;
    const auto& page = context->webViewController();
    const auto& params = parameters(context);
    auto navigation = page->navigationItem();
    auto bar = barOf(context);
    bool animated = truthParameter(context, "animated");

    // The border changes only when a non-null color is given. Width defaults to 1.0 when
    // border.size is absent or null: {border:{color:"#ff0000"}} gives a red border of width 1.0.
    if (const Value* color = valueAtKeyPath(params, "border.color"); color && !color->is_null()) {
        const Value* size = valueAtKeyPath(params, "border.size");
        double width = size && !size->is_null() ? doubleValue(*size) : 1.0;
        if (const auto& screen = context->screenController())
            screen->setNavigationBarBorderColor(UIColorHexString::colorWithHexString(stringValue(*color).value_or("")),
                                                width);
    }
    if (auto title = textParameter(context, "title")) navigation->setTitle(*title);
    // An empty titleImagePath removes the title view; any other path sets an image view of that
    // image.
    if (auto path = textParameter(context, "titleImagePath"))
        setTitleView(page, path->empty() ? nullptr : UIImageView::create(imageInside(documentsFolder(), *path)));
    // Sides are read only when a buttons parameter is present. Only arrays replace a side's
    // buttons; a null or non-array side leaves them as they are.
    const Value* right = parameter(context, "buttons") ? valueAtKeyPath(params, "buttons.right") : nullptr;
    const Value* left = parameter(context, "buttons") ? valueAtKeyPath(params, "buttons.left") : nullptr;
    // The call's recurring callback is registered on the page whenever either side is non-null,
    // even if that side is not an array.
    if ((right && !right->is_null()) || (left && !left->is_null()))
        page->setNavigationBarButtonsCallback(context->defaultRecurringCallbackBlock());
    // A page that died has no document left to hear its taps.
    auto tap = [](WebViewController& owner, const Item& item) {
        if (!owner.viewDestroyed()) owner.didTapButtonBarItem(item);
    };
    if (right && right->is_array())
        navigation->setRightBarButtonItems(reversed(buttonsFromList(right->as_array(), page, tap, bar)), animated);
    if (left && left->is_array()) navigation->setLeftBarButtonItems(buttonsFromList(left->as_array(), page, tap, bar), animated);

    // An absent overrideBackButton reads as false: the back button shows and left items sit beside
    // it. true hides the back button and the left items take its place.
    bool overrides = truthParameter(context, "overrideBackButton");
    navigation->setLeftItemsSupplementBackButton(!overrides);
    navigation->setHidesBackButton(overrides, animated);

    // Only a dictionary backButton is applied; any other value is ignored.
    if (const Value* back = parameter(context, "backButton"); back && back->is_object())
        applyBackButton(context, back->as_object(), bar);

    // Copied last, so the layer gets the item with every change above.
    copyIntoLayer(context->layerController(), page);
    succeed(context);
}

// --- older form: the layer's own buttons -----------------------------------------------------

void setNavigationBarButtons(const Context& context) {
    if (!passesChecks(context)) return;
    const auto& layer = context->layerController();
    // Without a layer there is nothing to change, yet the call still succeeds.
    if (!layer) return succeed(context);
    auto navigation = layer->navigationItem();
    auto bar = barOf(context);
    bool overrides = truthParameter(context, "overrideBackButton");
    // Always animated here, unlike updateNavigationBar, which follows its animated parameter.
    navigation->setHidesBackButton(overrides, true);
    navigation->setLeftItemsSupplementBackButton(!overrides);
    // The callback is set unconditionally, even when neither list is given.
    layer->setNavigationBarButtonsCallback(context->defaultRecurringCallbackBlock());

    auto tap = [](ContainerViewController& owner, const Item& item) { owner.didTapButtonBarItem(item); };
    auto listOf = [&](const char* key) {
        const Value* value = parameter(context, key);
        // A missing or non-array side gives an empty list, so this form always replaces both sides
        // and clears any side it was not given.
        return value && value->is_array() ? buttonsFromList(value->as_array(), layer, tap, bar) : Items{};
    };
    Items right = listOf("right");
    // The layer keeps the right buttons in the given order, while the navigation item gets them
    // reversed.
    layer->setNavigationBarRightBarButtonItems(right);
    navigation->setRightBarButtonItems(reversed(right), true);
    Items left = listOf("left");
    layer->setNavigationBarLeftBarButtonItems(left);
    navigation->setLeftBarButtonItems(left, true);
    succeed(context);
}

// --- visibility ------------------------------------------------------------------------------

void setBarHidden(const Context& context, bool hidden, bool animated) {
    // The screen's bar changes only when a screen exists; the layer's options record the state
    // whenever a layer exists.
    if (const auto& screen = context->screenController()) screen->setNavigationBarHidden(hidden, animated);
    if (const auto& layer = context->layerController()) layer->layerOptions()->setHidesNavigationBar(hidden);
}

void setNavigationBarVisibility(const Context& context) {
    if (!passesChecks(context)) return;
    // A missing visible reads as false, so the bar is hidden.
    setBarHidden(context, !truthParameter(context, "visible"), truthParameter(context, "animated"));
    postVisibilityChange(context);
    succeed(context);
}

void hideNavigationBar(const Context& context) {
    if (!passesChecks(context)) return;
    // Never animated.
    setBarHidden(context, true, false);
    postVisibilityChange(context);
    succeed(context);
}

void showNavigationBar(const Context& context) {
    if (!passesChecks(context)) return;
    const auto& page = context->webViewController();
    const auto& layer = context->layerController();
    const auto& screen = context->screenController();
    auto navigation = page->navigationItem();
    // Shown without animation, before the title changes.
    setBarHidden(context, false, false);
    if (auto path = textParameter(context, "titleImagePath")) {
        // An image title clears the text title. With no titleImagePath, the title view is removed
        // and the text title is set, empty when title is absent.
        navigation->setTitle({});
        std::shared_ptr<UIView> titleView = UIImageView::create(imageInside(documentsFolder(), *path));
        // During a screen transition the view is stored as waiting and applied after
        // kDelayedTitleViewSeconds; otherwise it is set at once.
        if (screen && screen->navigationInProgress()) {
            // Held weakly: a page or layer that goes meanwhile gets nothing.
            std::weak_ptr<WebViewController> weakPage = page;
            std::weak_ptr<ContainerViewController> weakLayer = layer;
            setWaitingTitleView(page, titleView);
            RunLoop::main().postAfter(Seconds(kDelayedTitleViewSeconds), [weakPage, weakLayer, titleView] {
                auto alive = weakPage.lock();
                // Dropped when the page is gone or destroyed, or when a later setTitleView has
                // replaced the waiting view.
                if (!alive || alive->viewDestroyed() || !isWaitingTitleView(alive, titleView)) return;
                setTitleView(alive, titleView);
                // The layer may be gone by now; copyIntoLayer then gets null and does nothing.
                copyIntoLayer(weakLayer.lock(), alive);
            });
        } else {
            setTitleView(page, titleView);
        }
    } else {
        setTitleView(page, nullptr);
        navigation->setTitle(textParameter(context, "title").value_or(""));
    }
    // Runs before any delayed title view lands, so the layer gets the cleared title now and
    // receives the view later from the delayed block.
    copyIntoLayer(layer, page);
    postVisibilityChange(context);
    succeed(context);
}

// --- older form: one right button ------------------------------------------------------------

void showNavigationBarRightButton(const Context& context) {
    if (!passesChecks(context)) return;
    const auto& params = parameters(context);
    Item item;
    // This image is read from inside the application folder, where the other button paths use the
    // documents folder. The title defaults to empty.
    if (auto path = text(params, "imagePath")) item = UIBarButtonItem::createWithImage(imageInside(applicationFolder(), *path));
    else item = UIBarButtonItem::create(text(params, "title").value_or(""));
    item->setStyle(UIBarButtonItemStyle::Plain);
    setButtonStyleProperties(item, params, barOf(context));
    // Without a layer the button is built and styled but never shown; the call still succeeds.
    if (const auto& layer = context->layerController())
        layer->showNavigationBarRightButton(item, context->defaultRecurringCallbackBlock());
    succeed(context);
}

void hideNavigationBarRightButton(const Context& context) {
    if (!passesChecks(context)) return;
    // Succeeds even without a layer.
    if (const auto& layer = context->layerController()) layer->hideNavigationBarRightButton();
    succeed(context);
}

// --- appearance ------------------------------------------------------------------------------

// Sets or (empty text) removes the colour and the shadow colour of `attributes`.
void applyTitleColors(UITextAttributes& attributes, const Dictionary& appearance, const char* textKey,
                      const char* shadowKey) {
    // An absent key leaves the attribute as is; empty text removes the colour.
    if (auto hex = text(appearance, textKey)) attributes.foregroundColor = colorOrNone(*hex);
    if (auto hex = text(appearance, shadowKey)) {
        auto color = colorOrNone(*hex);
        if (color) {
            // An existing shadow keeps its other settings; only its colour is replaced.
            NSShadow shadow = attributes.shadow.value_or(NSShadow{});
            shadow.shadowColor = color;
            attributes.shadow = shadow;
        } else if (attributes.shadow) {
            attributes.shadow->shadowColor.reset();
            // After its colour is removed, a shadow equal to the default one is dropped, so an
            // emptied shadow leaves no shadow attribute.
            if (attributes.shadow == NSShadow{}) attributes.shadow.reset();
        }
    }
}

void setAppearance(const Context& context) {
    if (!passesChecks(context)) return;
    static const Dictionary none;
    const Value* given = parameter(context, "appearance");
    // Anything but a dictionary gives no keys; the title attributes are still replaced below.
    const Dictionary& appearance = given && given->is_object() ? given->as_object() : none;
    auto bar = barOf(context);
    auto& store = UIAppearance::shared();
    // A reference into the shared appearance store, so the changes below stay in the store beyond
    // this call.
    auto& buttons = store.barButtonItem(UIAppearanceContainer::NavigationController);

    if (bar) {
        if (auto path = text(appearance, "navBarPortraitBackgroundImage"))
            bar->setBackgroundImage(path->empty() ? nullptr : imageInside(documentsFolder(), *path), UIBarMetrics::Default);
        // The landscape image comes from the application folder and the portrait one from the
        // documents folder; empty text removes either.
        if (auto path = text(appearance, "navBarLandscapeBackgroundImage"))
            bar->setBackgroundImage(path->empty() ? nullptr : imageInside(applicationFolder(), *path),
                                    UIBarMetrics::LandscapePhone);
        // Empty text clears the bar tint.
        if (auto hex = text(appearance, "navBarTintColor")) bar->setBarTintColor(colorOrNone(*hex));
        // Every call starts from the store's attributes, dropping what an earlier call gave the bar.
        UITextAttributes title = store.navigationBar().titleTextAttributes.value_or(UITextAttributes{});
        applyTitleColors(title, appearance, "navBarTitleTextColor", "navBarTitleShadowColor");
        bar->setTitleTextAttributes(title);
    }
    if (auto hex = text(appearance, "navBarButtonTintColor")) {
        auto color = colorOrNone(*hex);
        if (bar) bar->setTintColor(color);
        buttons.tintColor = color;
        // The page's existing buttons get the colour directly as well; page is non-null after
        // passesChecks.
        auto navigation = context->webViewController()->navigationItem();
        for (const auto& item : navigation->rightBarButtonItems()) item->setTintColor(color);
        for (const auto& item : navigation->leftBarButtonItems()) item->setTintColor(color);
    }
    // Unlike the bar title, button title attributes start from the store's current normal-state
    // value and are written back. Colours from earlier calls therefore stay unless this call
    // overrides them.
    UITextAttributes buttonTitles = textAttributesForState(buttons.titleTextAttributes, UIControlStateNormal);
    applyTitleColors(buttonTitles, appearance, "navBarButtonTitleTextColor", "navBarButtonTitleShadowColor");
    buttons.titleTextAttributes[UIControlStateNormal] = buttonTitles;
    succeed(context);
}

// --- a simulated tap -------------------------------------------------------------------------

void navigationBarTapButton(const Context& context) {
    // No passesChecks here: a drawer or a vanished page is not refused. Only a missing layer or a
    // bad index reports "not found".
    const auto& layer = context->layerController();
    const Value* given = parameter(context, "index");
    // An absent index means 0, the back position.
    int64_t index = given ? integerValue(*given) : 0;
    auto notFound = [&] {
        // Calls the failure callback only when one is set; neither fail nor succeed is called.
        if (const auto& failure = context->defaultFailureCallbackBlock())
            failure(Dictionary{{"errorTitle", "Button Not Found"}, {"errorDescription", "invalid button index"}});
    };
    if (!layer) return notFound();
    auto navigation = layer->navigationItem();
    bool hidesBack = navigation->hidesBackButton();
    const auto& backItem = navigation->backBarButtonItem();
    // Index 0 with a visible back button acts as a back tap.
    if (index == 0 && !hidesBack) {
        // The first layer has nothing to go back to; the pop goes through the buffered navigation.
        const auto& screen = context->screenController();
        if (screen && screen->viewControllers().size() > 1) screen->popViewControllerAnimated(true);
        return succeed(context);
    }
    // With the back button hidden, index 0 still reaches an explicit back item if one is set.
    if (index == 0 && backItem) {
        backItem->sendAction();
        return succeed(context);
    }
    // Index 0 belongs to the back slot when the back button shows or a back item exists. For
    // example, with the back button shown and two left buttons, index 1 gives left[0] and index 3
    // gives right[0].
    uint64_t backCount = !hidesBack || backItem ? 1 : 0;
    // Unsigned, so that a negative position is out of range.
    uint64_t position = static_cast<uint64_t>(index) - backCount;
    Items left = navigation->leftBarButtonItems();
    Items right = navigation->rightBarButtonItems();
    Item button;
    // Left items are numbered first, then right items in the item's stored order.
    if (position < left.size()) button = left[position];
    else if (position - left.size() < right.size()) button = right[position - left.size()];
    // Past the end of both lists, or negative, nothing is found.
    if (!button) return notFound();
    button->sendAction();
    succeed(context);
}

// --- the bar's stylesheet properties ---------------------------------------------------------

template <typename Change>
void styleBar(const Context& context, Change&& change) {
    if (auto bar = barOf(context)) {
        // The change runs only when a bar exists; the style engine then restyles the bar's tree.
        change(*bar);
        platform::style::StyleEngine::shared()->restyleTree(bar);
    }
    // Succeeds even when no bar exists.
    succeed(context);
}

void setNavigationBarStyleCSS(const Context& context) {
    // An absent styleCSS sets empty text, clearing it; the class and id setters below behave the
    // same way.
    styleBar(context, [&](UINavigationBar& bar) { bar.setStyleCSS(textParameter(context, "styleCSS").value_or("")); });
}

void setNavigationBarStyleClass(const Context& context) {
    styleBar(context,
             [&](UINavigationBar& bar) { bar.setStyleClass(textParameter(context, "styleClass").value_or("")); });
}

void addNavigationBarStyleClass(const Context& context) {
    styleBar(context, [&](UINavigationBar& bar) {
        // "<list> <class>", also on an empty list (a leading space, as pages have always seen it).
        if (auto added = textParameter(context, "styleClass")) bar.addStyleClass(*added);
    });
}

void setNavigationBarStyleId(const Context& context) {
    styleBar(context, [&](UINavigationBar& bar) { bar.setStyleId(textParameter(context, "styleId").value_or("")); });
}

}  // namespace

// The call names pages send, each mapped to its handler above.
void registerNavigationBarCalls(APICallTable& table) {
    table.add("updateNavigationBar", updateNavigationBar);
    table.add("setNavigationBarButtons", setNavigationBarButtons);
    table.add("setNavigationBarVisibility", setNavigationBarVisibility);
    table.add("hideNavigationBar", hideNavigationBar);
    table.add("showNavigationBar", showNavigationBar);
    table.add("showNavigationBarRightButton", showNavigationBarRightButton);
    table.add("hideNavigationBarRightButton", hideNavigationBarRightButton);
    table.add("setAppearance", setAppearance);
    table.add("navigationBarTapButton", navigationBarTapButton);
    table.add("setNavigationBarStyleCSS", setNavigationBarStyleCSS);
    table.add("setNavigationBarStyleClass", setNavigationBarStyleClass);
    table.add("addNavigationBarStyleClass", addNavigationBarStyleClass);
    table.add("setNavigationBarStyleId", setNavigationBarStyleId);
}

}  // namespace kestrane
