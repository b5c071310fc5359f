// The application manager's description of the whole UI, for pages and for
// people reading a terminal.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogText.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/web/UIWebView.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

// The states of the children that are of class `Child`, in child order; others are left out.
template <typename Child, typename Children, typename Describe>
Array statesOf(const Children& children, Describe&& describe) {
    // Each child is cast to `Child`; those that fail the cast are skipped and the order of the
    // rest is kept.
    Array states;
    for (const auto& child : children) {
        if (auto typed = std::dynamic_pointer_cast<Child>(child)) states.push_back(describe(typed));
    }
    return states;
}

}  // namespace

// Gives className, then "#", then a number that stays the same for as long as the object lives; a
// null object gives className alone. Two new objects get consecutive numbers from nextSerial_, for
// example "WebViewController#4" and "WebViewController#5".
std::string ApplicationManager::objectIdentifier(const std::shared_ptr<const void>& object,
                                                 const std::string& className) {
    if (!object) return className;
    // Keyed by address only; the weak reference stored with the number tells a live entry from a
    // reused address.
    auto it = serials_.find(object.get());
    // An entry whose object died is a reused address: the new object gets a new number.
    if (it == serials_.end() || it->second.object.expired()) {
        // Issuing a number also clears every dead entry, so dead entries last only until the next
        // number is issued.
        std::erase_if(serials_, [](const auto& entry) { return entry.second.object.expired(); });
        // insert_or_assign overwrites an entry left at the same address by a dead object.
        it = serials_.insert_or_assign(object.get(), Serial{object, nextSerial_++}).first;
    }
    return str(className, "#", it->second.number);
}

Dictionary ApplicationManager::getWebViewControllerState(const std::shared_ptr<WebViewController>& controller) {
    if (!controller) return Dictionary{};
    std::string url;
    // URL is where the web view's current request points; it stays empty without a view or a
    // request.
    if (auto view = controller->webView(); view && view->request()) url = view->request()->url().absoluteString();
    const auto& start = controller->startURL();
    // udid is the key addPageContents uses to find the live page again.
    return Dictionary{
        {"id", controller->preloadId()},
        {"objid", objectIdentifier(controller, controller->className())},
        {"udid", controller->uniqueIdentifier()},
        {"startURL", start ? start->absoluteString() : std::string()},
        {"URL", url},
    };
}

Dictionary ApplicationManager::getContainerViewControllerState(
    const std::shared_ptr<ContainerViewController>& controller) {
    if (!controller) return Dictionary{};
    return Dictionary{
        {"id", controller->identifier()},
        {"objid", objectIdentifier(controller, controller->className())},
        {"views", statesOf<WebViewController>(controller->childViewControllers(),
                                              [&](const auto& page) { return getWebViewControllerState(page); })},
    };
}

Dictionary ApplicationManager::getScreenControllerState(const std::shared_ptr<ScreenController>& controller,
                                                        bool includeModals) {
    if (!controller) return Dictionary{};
    Dictionary state{
        {"id", controller->identifier()},
        {"objid", objectIdentifier(controller, controller->className())},
        {"layers", statesOf<ContainerViewController>(
                       controller->viewControllers(),
                       [&](const auto& layer) { return getContainerViewControllerState(layer); })},
    };
    // Modals form a flat list in presentation order, each described without its own modals, so the
    // chain is walked once here.
    if (includeModals) {
        Array modals;
        // A chain of modals cannot loop, but a bound keeps a broken one from hanging the caller.
        auto presented = controller->presentedScreenController();
        for (int depth = 0; presented && depth < 64; ++depth) {
            modals.push_back(getScreenControllerState(presented, false));
            presented = presented->presentedScreenController();
        }
        state["modals"] = std::move(modals);
    }
    return state;
}

// The three keys are present even without a root controller: empty preloads and tabs, and empty
// dictionaries for both drawers, which stateTreeText prints as none.
Dictionary ApplicationManager::getApplicationState() {
    auto root = currentRootViewController_;
    Array preloads;
    Array tabs;
    Dictionary drawer{{"left", Dictionary{}}, {"right", Dictionary{}}};
    if (root) {
        // A copy: describing a page must not change the registry under the walk.
        auto preloaded = root->preloadedWebViewControllers();
        for (const auto& [id, page] : preloaded) preloads.push_back(getWebViewControllerState(page));
        if (auto tabBar = root->tabBarController()) {
            for (const auto& child : tabBar->viewControllers()) {
                auto screen = std::dynamic_pointer_cast<ScreenController>(child);
                // A tab that is not a screen controller is skipped, so record positions may differ
                // from tab positions; getApplicationTreeState skips the same tabs to stay aligned.
                if (!screen) {
                    Log::warning("Not a ScreenController");
                    continue;
                }
                tabs.push_back(getScreenControllerState(screen, true));
            }
        }
        if (const auto& left = root->leftDrawerViewController()) drawer["left"] = getContainerViewControllerState(left);
        if (const auto& right = root->rightDrawerViewController())
            drawer["right"] = getContainerViewControllerState(right);
    }
    return Dictionary{{"preloads", std::move(preloads)}, {"tabs", std::move(tabs)}, {"drawer", std::move(drawer)}};
}

std::string ApplicationManager::getApplicationStateDescription() { return writeJSONPretty(getApplicationState()); }

namespace {

std::string hexText(const std::optional<platform::uikit::UIColor>& color) {
    if (!color) return {};
    auto byte = [](double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); };
    // Room for "#", eight hex digits and the terminator.
    char text[10];
    if (byte(color->alpha) == 255)
        std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color->red), byte(color->green), byte(color->blue));
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(color->alpha), byte(color->red),
                      byte(color->green), byte(color->blue));
    return text;
}

Array itemTitles(const platform::uikit::UINavigationItem::Items& items) {
    Array titles;
    // An item with a picture and no title shows as "(image)"; any other item shows its title,
    // possibly empty.
    for (const auto& item : items) titles.push_back(Value(item->image() && item->title().empty() ? "(image)" : item->title()));
    return titles;
}

}  // namespace

Dictionary ApplicationManager::getNavigationBarState(const std::shared_ptr<ScreenController>& screen) {
    if (!screen) return Dictionary{};
    auto bar = screen->navigationBar();
    auto top = bar->topItem();
    auto below = bar->backItem();
    Dictionary state{{"hidden", screen->isNavigationBarHidden()},
                     {"title", top ? top->title() : std::string()},
                     {"styleClass", bar->styleClass()},
                     {"styleId", bar->styleId()},
                     {"barTintColor", hexText(bar->barTintColor())},
                     {"left", top ? itemTitles(top->leftBarButtonItems()) : Array{}},
                     {"right", top ? itemTitles(top->rightBarButtonItems()) : Array{}}};
    // Back is reported only when the bar shows a back button and there is an item below; that
    // item's back button title is preferred over its own title.
    if (bar->showsBackButton() && below) {
        const auto& back = below->backBarButtonItem();
        state["back"] = back ? back->title() : below->title();
        if (back) {
            // backColor is set only when the back button's normal-state attributes carry a
            // foreground color.
            if (auto color = hexText(back->titleTextAttributes(platform::uikit::UIControlStateNormal).foregroundColor);
                !color.empty())
                state["backColor"] = color;
        }
    }
    return state;
}

namespace {

// How many lines of a page's text the tree shows.
constexpr size_t kTreeTextLines = 8;

// What each page shows a person: its title and the lines of its text.
void addPageContents(Value& value, const ApplicationViewController::WebViewControllerMap& pages) {
    // Walks the state recursively: arrays element by element, and objects by each value unless
    // they are page records.
    if (Array* array = value.if_array()) {
        for (Value& element : *array) addPageContents(element, pages);
        return;
    }
    Dictionary* record = value.if_object();
    if (!record) return;
    // An object with a string udid is a page record, and its children are not searched; title and
    // text are added only if the page is found and still has a web view.
    if (const Value* udid = record->if_contains("udid"); udid && udid->is_string()) {
        auto it = pages.find(std::string(udid->as_string()));
        auto view = it != pages.end() && it->second ? it->second->webView() : nullptr;
        if (view) {
            (*record)["title"] = platform::web::UIWebView::cutLines({view->documentTitle()}, 1).front();
            Array lines;
            // At most kTreeTextLines lines are asked of the page.
            for (const std::string& line : view->documentTextLines(kTreeTextLines)) lines.emplace_back(line);
            (*record)["text"] = std::move(lines);
        }
        return;
    }
    for (auto& entry : *record) addPageContents(entry.value(), pages);
}

}  // namespace

Dictionary ApplicationManager::getApplicationTreeState() {
    Dictionary state = getApplicationState();
    auto root = currentRootViewController_;
    if (root) {
        // Wrapped in a Value so one recursive walk handles arrays and objects alike, then
        // unwrapped.
        Value whole(std::move(state));
        addPageContents(whole, root->allWebViewControllers());
        state = std::move(whole.as_object());
    }
    auto tabBar = root ? root->tabBarController() : nullptr;
    Array* tabs = state["tabs"].if_array();
    // Without a tab bar or a tabs array, only the page contents are added.
    if (!tabBar || !tabs) return state;
    size_t index = 0;
    for (const auto& child : tabBar->viewControllers()) {
        auto screen = std::dynamic_pointer_cast<ScreenController>(child);
        // The same tabs are skipped as in getApplicationState, and index advances only on a
        // screen, so record i is the i-th screen tab; screens beyond the records are ignored.
        if (!screen || index >= tabs->size()) continue;
        Dictionary& record = (*tabs)[index++].as_object();
        record["navigationBar"] = getNavigationBarState(screen);
        record["allowedOrientationMask"] = screen->allowedOrientationMask();
        Array* modals = record["modals"].if_array();
        auto presented = screen->presentedScreenController();
        // The modal chain is walked beside the modal records and stops at the shorter, so each
        // record pairs with the screen at its depth.
        for (size_t depth = 0; modals && presented && depth < modals->size(); ++depth) {
            (*modals)[depth].as_object()["navigationBar"] = getNavigationBarState(presented);
            (*modals)[depth].as_object()["allowedOrientationMask"] = presented->allowedOrientationMask();
            presented = presented->presentedScreenController();
        }
    }
    return state;
}

namespace {

// Every text of the tree comes from a page or the API: blanked as one rule, so
// none breaks a line of the tree nor steers the terminal it is printed on.
std::string textOf(const Dictionary& record, const char* key) {
    // A missing key gives empty text; a string is blanked as it is, and any other value is written
    // as JSON first, so a button list prints as a JSON array and a number as its digits.
    auto it = record.find(key);
    if (it == record.end()) return {};
    if (it->value().is_string()) return blankedControls(it->value().as_string());
    return blankedControls(writeJSON(it->value()));
}

void drawPage(std::ostream& out, const Dictionary& page, const std::string& indent) {
    // The current URL wins over the start URL; with neither, the line says there is no location.
    std::string location = textOf(page, "URL");
    if (location.empty()) location = textOf(page, "startURL");
    out << indent << "page " << textOf(page, "objid");
    if (auto id = textOf(page, "id"); !id.empty()) out << " \"" << id << "\"";
    out << " " << (location.empty() ? "(no location)" : location) << "\n";
    // What the page shows: its title, then its text, a line each.
    if (page.contains("title")) out << indent << "  title \"" << textOf(page, "title") << "\"\n";
    if (const Array* lines = arrayAtKeyPath(page, "text")) {
        for (const auto& line : *lines)
            if (line.is_string()) out << indent << "  | " << blankedControls(line.as_string()) << "\n";
    }
}

void drawLayer(std::ostream& out, const Dictionary& layer, const std::string& indent) {
    out << indent << "layer " << textOf(layer, "id") << " " << textOf(layer, "objid") << "\n";
    if (const Array* views = arrayAtKeyPath(layer, "views")) {
        for (const auto& view : *views)
            if (const Dictionary* page = view.if_object()) drawPage(out, *page, indent + "  ");
    }
}

// One line for a bar: its title, stylesheet class and id, bar tint, buttons and back button.
void drawBar(std::ostream& out, const Dictionary& bar, const std::string& indent) {
    // A hidden bar is marked before its quoted title.
    out << indent << "bar" << (boolAtKeyPath(bar, "hidden") ? " (hidden)" : "") << " \"" << textOf(bar, "title")
        << "\"";
    if (auto classes = textOf(bar, "styleClass"); !classes.empty()) out << " class \"" << classes << "\"";
    if (auto id = textOf(bar, "styleId"); !id.empty()) out << " id \"" << id << "\"";
    if (auto tint = textOf(bar, "barTintColor"); !tint.empty()) out << " tint " << tint;
    // Both button lists are always printed, an empty one as an empty JSON array.
    out << " left " << textOf(bar, "left") << " right " << textOf(bar, "right");
    if (bar.contains("back")) out << " back \"" << textOf(bar, "back") << "\"";
    if (auto color = textOf(bar, "backColor"); !color.empty()) out << " " << color;
    out << "\n";
}

void drawScreen(std::ostream& out, const Dictionary& screen, const std::string& label, const std::string& indent) {
    out << indent << label << " " << textOf(screen, "id") << " " << textOf(screen, "objid") << "\n";
    if (const Dictionary* bar = dictionaryAtKeyPath(screen, "navigationBar")) drawBar(out, *bar, indent + "  ");
    // Only what a page restricted: 0 leaves the application's own orientations.
    if (auto mask = textOf(screen, "allowedOrientationMask"); !mask.empty() && mask != "0")
        out << indent << "  allowed orientations " << mask << "\n";
    if (const Array* layers = arrayAtKeyPath(screen, "layers")) {
        for (const auto& layer : *layers)
            if (const Dictionary* record = layer.if_object()) drawLayer(out, *record, indent + "  ");
    }
    if (const Array* modals = arrayAtKeyPath(screen, "modals")) {
        for (const auto& modal : *modals)
            if (const Dictionary* record = modal.if_object()) drawScreen(out, *record, "modal", indent + "  ");
    }
}

}  // namespace

// Prints three sections in a fixed order, tabs, preloads and drawers, marking an empty or missing
// one as none. Works on either getApplicationState or getApplicationTreeState; only the latter has
// bars, orientations, titles and text to print.
std::string ApplicationManager::stateTreeText(const Dictionary& state) {
    std::ostringstream out;
    out << "application\n";
    const Array* tabs = arrayAtKeyPath(state, "tabs");
    out << "  tabs" << (tabs && !tabs->empty() ? "" : " (none)") << "\n";
    if (tabs) {
        for (const auto& tab : *tabs)
            if (const Dictionary* screen = tab.if_object()) drawScreen(out, *screen, "tab", "    ");
    }
    const Array* preloads = arrayAtKeyPath(state, "preloads");
    out << "  preloads" << (preloads && !preloads->empty() ? "" : " (none)") << "\n";
    if (preloads) {
        for (const auto& preload : *preloads)
            if (const Dictionary* page = preload.if_object()) drawPage(out, *page, "    ");
    }
    out << "  drawers\n";
    for (const char* side : {"left", "right"}) {
        // Looked up by key path, "drawer.left" then "drawer.right".
        const Dictionary* layer = dictionaryAtKeyPath(state, std::string("drawer.") + side);
        // An empty dictionary is how getApplicationState marks a missing drawer.
        if (!layer || layer->empty()) {
            out << "    " << side << " (none)\n";
            continue;
        }
        out << "    " << side << "\n";
        drawLayer(out, *layer, "      ");
    }
    return out.str();
}

}  // namespace kestrane
