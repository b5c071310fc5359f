/*
 * Page calls that style, fill, replace, select, show and hide the application's tab bar. The bar
 * is reached through the current root view controller, and when there is none most calls still
 * answer success without changing anything. Values taken from page dictionaries go through
 * textEntry, which logs and ignores any value that is not text, so a partly malformed entry
 * changes only its good keys. replaceTabs checks its list whole, stores it in a copied Application
 * and then rebuilds the tabs. The names updateTabBar and updateTabs lead to the same method.
 */
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIImage;
using platform::uikit::UITabBar;
using platform::uikit::UITabBarItem;

namespace {

// This gives null when there is no root view controller or the root has no tab bar controller.
std::shared_ptr<NVTabBarController> applicationTabs() {
    auto root = ApplicationManager::instance()->currentRootViewController();
    return root ? root->tabBarController() : nullptr;
}

std::shared_ptr<UITabBar> applicationTabBar() {
    auto tabs = applicationTabs();
    return tabs ? tabs->tabBar() : nullptr;
}

// The text under `key`: nothing when absent; a value of another kind is
// ignored (logged) rather than guessed at.
std::optional<std::string> textEntry(const Dictionary& dictionary, std::string_view key, const char* method) {
    auto it = dictionary.find(key);
    // A null value counts as absent, so it neither clears the property nor logs a warning.
    if (it == dictionary.end() || it->value().is_null()) return std::nullopt;
    // For example, {"title": 3} logs a warning and leaves the title unchanged.
    if (!it->value().is_string()) {
        Log::warning(str(method, ": \"", key, "\" is no text; it is left as it is"));
        return std::nullopt;
    }
    return std::string(it->value().as_string());
}

// The style keys of `entry` on the bar item, each only when present, then the item restyled.
void setUITabBarItemStyleProperties(const std::shared_ptr<UITabBarItem>& item, const Dictionary& entry,
                                    const char* method) {
    // Each key is applied on its own. The restyle runs even when no key was present, and it is
    // passed the application's tab bar, which may be null.
    if (auto classes = textEntry(entry, "styleClass", method)) item->setStyleClass(*classes);
    if (auto id = textEntry(entry, "styleId", method)) item->setStyleId(*id);
    if (auto css = textEntry(entry, "styleCSS", method)) item->setStyleCSS(*css);
    platform::style::StyleEngine::shared()->restyle(item, applicationTabBar());
}

// An image of the application folder, or nothing (logged) when it leaves the
// folder or is no picture: the item is then left without an image.
std::shared_ptr<UIImage> tabImage(const std::string& path) {
    // Image paths are relative to the application folder.
    const std::string folder = ApplicationPaths::instance()->applicationPath();
    auto file = SafePath::join(folder, path);
    // A path that fails to join, or that resolves outside the folder (such as "../x.png"), is
    // refused with a logged error and gives no image.
    if (!file || !SafePath::resolvesInside(folder, *file)) {
        Log::error(str("Refusing the tab image \"", path, "\": it leads out of the application folder"));
        return nullptr;
    }
    // A file that cannot be read as an image is logged, and null is returned.
    auto image = UIImage::imageWithContentsOfFile(*file);
    if (!image) Log::warning(str("The tab image ", *file, " could not be loaded"));
    return image;
}

// "title", "image_path" and "badge", each only when present; the empty text clears.
void applyTabContent(const std::shared_ptr<UITabBarItem>& item, const Dictionary& entry, const char* method) {
    if (auto title = textEntry(entry, "title", method)) item->setTitle(*title);
    if (auto path = textEntry(entry, "image_path", method)) {
        // An empty path clears the image without reading any file. The same image serves both the
        // normal and the selected state.
        auto image = path->empty() ? nullptr : tabImage(*path);
        item->setImage(image);
        item->setSelectedImage(image);
    }
    if (auto badge = textEntry(entry, "badge", method)) item->setBadgeValue(*badge);
}

// --- the bar's style -------------------------------------------------------------------------

template <typename Apply>
void styleTabBar(const std::shared_ptr<APICallContext>& context, const char* key, Apply apply) {
    // Without a tab bar nothing changes. With one, the whole bar is restyled even when the key is
    // missing or not text.
    auto bar = applicationTabBar();
    if (bar) {
        if (auto text = textEntry(parameters(context), key, "tab bar style")) apply(*bar, *text);
        platform::style::StyleEngine::shared()->restyleTree(bar);
    }
    succeed(context);
}

void setTabBarStyleCSS(const std::shared_ptr<APICallContext>& context) {
    styleTabBar(context, "styleCSS", [](UITabBar& bar, const std::string& css) { bar.setStyleCSS(css); });
}

void setTabBarStyleClass(const std::shared_ptr<APICallContext>& context) {
    styleTabBar(context, "styleClass", [](UITabBar& bar, const std::string& classes) { bar.setStyleClass(classes); });
}

void addTabBarStyleClass(const std::shared_ptr<APICallContext>& context) {
    // This adds one class to those already set, whereas setTabBarStyleClass replaces them all.
    styleTabBar(context, "styleClass", [](UITabBar& bar, const std::string& name) { bar.addStyleClass(name); });
}

void setTabBarStyleId(const std::shared_ptr<APICallContext>& context) {
    styleTabBar(context, "styleId", [](UITabBar& bar, const std::string& id) { bar.setStyleId(id); });
}

// --- tabs ------------------------------------------------------------------------------------

void updateTabBar(const std::shared_ptr<APICallContext>& context) {
    // Entries are paired with tabs by position, so 3 entries for 5 tabs change only the first 3,
    // and extra entries are ignored.
    const Value* list = parameter(context, "tabs");
    auto tabs = applicationTabs();
    // A "tabs" value that is not a list logs a warning and changes nothing, yet the call still
    // answers success.
    if (list && !list->is_array()) {
        Log::warning("updateTabBar: \"tabs\" is no list; no tab is changed");
    } else if (list && tabs) {
        const auto& entries = list->as_array();
        const auto children = tabs->viewControllers();
        for (size_t i = 0; i < children.size() && i < entries.size(); ++i) {
            if (!entries[i].is_object()) {
                Log::warning(str("updateTabBar: entry ", i, " is no dictionary; its tab is left alone"));
                continue;
            }
            const auto& entry = entries[i].as_object();
            auto item = children[i]->tabBarItem();
            // Style keys are applied before title, image and badge, so the restyle sees the old
            // content.
            setUITabBarItemStyleProperties(item, entry, "updateTabBar");
            applyTabContent(item, entry, "updateTabBar");
        }
    }
    succeed(context);
}

// The call's parameters are themselves the entry, with the same keys one element of updateTabBar's
// list has.
void updateTab(const std::shared_ptr<APICallContext>& context) {
    // A page without a screen (a drawer's) has no tab to change.
    if (const auto& screen = context->screenController())
        applyTabContent(screen->tabBarItem(), parameters(context), "updateTab");
    succeed(context);
}

void replaceTabs(const std::shared_ptr<APICallContext>& context) {
    const Value* list = parameter(context, "tabs");
    // Checked whole before anything is stored: a restart starts with what is stored.
    bool valid = list && list->is_array();
    if (valid) {
        // One bad element rejects the whole list: [{}, 3] fails, while an empty list passes.
        for (const auto& entry : list->as_array()) valid = valid && entry.is_object();
    }
    if (!valid) return fail(context, "The tabs must be a list of dictionaries");
    const Array& entries = list->as_array();

    auto manager = ApplicationManager::instance();
    // With no running application, only the root's tabs are replaced and nothing is stored.
    if (auto running = manager->currentApplication()) {
        // The running application is a snapshot other threads read: a changed copy replaces it.
        auto changed = Application::applicationFromApplication(*running);
        changed->setBottomBars(Value(entries));
        manager->setCurrentApplication(std::move(changed));
    }
    // The stored copy is replaced before the root rebuilds its tabs from the same entries.
    if (auto root = manager->currentRootViewController()) root->replaceTabs(entries);
    succeed(context);
}

void selectTab(const std::shared_ptr<APICallContext>& context) {
    auto application = ApplicationManager::instance()->currentApplication();
    // A fullscreen application fails the call before the index is read.
    if (application && application->isFullscreen())
        return fail(context, "Cannot select a tab when application is fullscreen.");
    const Value* given = parameter(context, "index");
    // An absent index selects tab 0. An index of 7 with 5 tabs logs a warning, keeps the current
    // selection and still answers success.
    int64_t index = given ? integerValue(*given) : 0;
    auto tabs = applicationTabs();
    if (tabs) {
        size_t count = tabs->viewControllers().size();
        if (index < 0 || static_cast<size_t>(index) >= count) {
            Log::warning(str("selectTab: no tab at index ", index, " (", count, " tabs); the selection stays"));
        } else {
            // A selection by the program: the delegate is not asked and no tab event fires.
            tabs->setSelectedIndex(static_cast<size_t>(index));
        }
    }
    succeed(context);
}

// The screen's navigation-in-progress flag refuses a show or hide that starts while another
// transition runs. It is held across the change and the notification post.
void setTabBarVisibility(const std::shared_ptr<APICallContext>& context, bool hide) {
    const auto& screen = context->screenController();
    // A context without a screen controller has no tab bar within reach, so it answers success at
    // once.
    if (!screen) return succeed(context);  // no tab bar within reach
    if (screen->navigationInProgress()) {
        return fail(context, hide ? "Cannot hide tab bar while another transition is in progress"
                                  : "Cannot show tab bar while another transition is in progress");
    }
    screen->setNavigationInProgress(true);
    // The fade is added to the window's layer only when the view is in a window, so a detached
    // view changes without animation.
    if (auto window = screen->view()->window()) {
        platform::uikit::CAAnimation fade;
        fade.type = "fade";
        window->layer()->addAnimation(fade, "layerAnimation");
    }
    if (auto tabs = screen->tabBarController()) tabs->tabBar()->setHidden(hide);
    // Both the screen and the layer record the choice, so later pushes keep the bottom bar hidden
    // or shown.
    screen->setShouldHideBottomBarWhenPushing(hide);
    if (const auto& layer = context->layerController()) {
        layer->setHidesBottomBarWhenPushed(hide);
        // Restored when the user comes back to this layer.
        layer->layerOptions()->setHidesBottomBar(hide);
    }
    // The notification is posted after every flag is set, so observers see the new state.
    NotificationCenter::defaultCenter().post(NVTabBarVisibilityChanged);
    screen->setNavigationInProgress(false);
    succeed(context);
}

// hideTabBar and showTabBar differ only in the flag they pass.
void hideTabBar(const std::shared_ptr<APICallContext>& context) { setTabBarVisibility(context, true); }
void showTabBar(const std::shared_ptr<APICallContext>& context) { setTabBarVisibility(context, false); }

}  // namespace

// "updateTabs" is registered as a second name for updateTabBar.
void registerTabBarCalls(APICallTable& table) {
    table.add("setTabBarStyleCSS", setTabBarStyleCSS);
    table.add("setTabBarStyleClass", setTabBarStyleClass);
    table.add("addTabBarStyleClass", addTabBarStyleClass);
    table.add("setTabBarStyleId", setTabBarStyleId);
    table.add("updateTabBar", updateTabBar);
    table.add("updateTabs", updateTabBar);
    table.add("updateTab", updateTab);
    table.add("replaceTabs", replaceTabs);
    table.add("selectTab", selectTab);
    table.add("hideTabBar", hideTabBar);
    table.add("showTabBar", showTabBar);
}

}  // namespace kestrane
