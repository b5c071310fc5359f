/*
 * Handles a page's layer calls: opening a layer from a preloaded page or a URL, closing one or all
 * layers, swapping a screen's layers for a preloaded page, reporting whether the caller is
 * visible, and toggling the back-swipe gesture. Preloaded pages come from the current root's map,
 * keyed by identifier. Opening and closing share the screen's navigation-in-progress flag: each
 * refuses while the screen is busy and sets the flag before changing the stack. A refused open
 * clears the flag again. Every handler answers through fail, succeed or recur on its context.
 */
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UINavigationController.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/api/calls/LayerCalls.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kPreloadNotFound = "Could not find a preloaded layer with the identifier provided";


// p.id as text (a number gives its decimal text); nothing when absent.
std::optional<std::string> preloadIdentifier(const std::shared_ptr<APICallContext>& context) {
    return optionalText(context, "id");
}

// The root's preloaded page under `identifier`; null when there is no root or no such key.
std::shared_ptr<WebViewController> preloadedWebViewController(const std::string& identifier) {
    auto controller = currentRoot();
    if (!controller) return nullptr;
    const auto& preloads = controller->preloadedWebViewControllers();
    auto it = preloads.find(identifier);
    return it == preloads.end() ? nullptr : it->second;
}

// Shows or hides the screen's bar as its top layer asks.
void applyTopLayersBar(const std::shared_ptr<ScreenController>& screen) {
    // Reads the layer on top after the change and applies its choice without animation; a screen
    // with no current layer is left as it is.
    if (auto top = screen->currentLayer()) screen->setNavigationBarHidden(top->layerOptions()->hidesNavigationBar(), false);
}

// A given "id" takes priority over "url". Without a screen the checks still run and the call
// succeeds, but nothing is pushed.
void openLayer(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen && screen->navigationBusy())
        return fail(context, "Cannot open layer while another transition is in progress");
    if (screen) screen->setNavigationInProgress(true);
    // Every refusal after this point goes through here, so the flag set just above is cleared; the
    // success paths leave it set.
    auto refuse = [&](const std::string& text) {
        if (screen) screen->setNavigationInProgress(false);
        fail(context, text);
    };
    auto options = LayerOptions::optionsFromDictionary(parameters(context));

    if (auto identifier = preloadIdentifier(context)) {
        auto page = preloadedWebViewController(*identifier);
        if (!page) return refuse(kPreloadNotFound);
        // A preloaded page already placed under another controller cannot be pushed a second time.
        if (page->parentViewController())
            return refuse("Cannot open a preloaded layer which is currently in use elsewhere in the application");
        if (screen) screen->pushLayerWithWebViewController(page, options);
        return succeed(context);
    }
    const Value* location = parameter(context, "url");
    if (!location || !location->is_string())
        return refuse("WebView location is required for non-preloaded webviews.");
    // The location is resolved against the application's resources; a null URL is refused as
    // invalid.
    auto url = ApplicationPaths::instance()->URLWithApplicationResourceString(std::string(location->as_string()));
    if (!url) return refuse("Invalid location");
    if (screen) screen->pushLayerWithURL(url, options);
    succeed(context);
}

// False without a screen, so popLayer and popAllLayers then skip the "no layers" refusal.
bool holdsOneLayer(const std::shared_ptr<ScreenController>& screen) {
    return screen && screen->viewControllers().size() == 1;
}

void popLayer(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen && screen->navigationBusy())
        return fail(context, "Cannot close layer while another transition is in progress");
    if (holdsOneLayer(screen)) return fail(context, "No layers are open");
    if (screen) {
        // The bar is applied right after the animated pop starts, using whichever layer the screen
        // then reports on top.
        screen->setNavigationInProgress(true);
        screen->popViewControllerAnimated(true);
        applyTopLayersBar(screen);
    }
    succeed(context);
}

void popAllLayers(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen && screen->navigationBusy())
        return fail(context, "Cannot close all layers while another transition is in progress");
    if (holdsOneLayer(screen)) return fail(context, "No Layers are open");
    // Without a screen an observer would hear every screen's layer changes.
    if (!screen) return succeed(context);

    auto& center = NotificationCenter::defaultCenter();
    // The token lives in a shared pointer so the handler can remove its own observer; it is filled
    // in once addObserver returns.
    auto token = std::make_shared<NotificationCenter::Token>();
    std::weak_ptr<ScreenController> weak = screen;
    *token = center.addObserver(NVEvent::layerDidChange, screen.get(), [context, token, weak](const Notification& n) {
        NotificationCenter::defaultCenter().removeObserver(*token);
        // A later screen at the address of one that died is not the one asked about.
        auto alive = weak.lock();
        if (alive && alive.get() == n.sender) recur(context);
    });
    screen->setNavigationInProgress(true);
    screen->popToRootViewControllerAnimated(true);
    // Unlike popLayer, this call clears the flag right after the pop starts instead of leaving it
    // set.
    screen->setNavigationInProgress(false);
    applyTopLayersBar(screen);
    succeed(context);
}

}  // namespace

// Replaces every layer of the screen by one holding the preloaded page of
// `identifier`; the page, or nothing after answering `failure`.
std::shared_ptr<WebViewController> replaceLayersOnScreenController(
    const std::shared_ptr<ScreenController>& screen, const std::string& identifier,
    const std::function<void(const std::string&)>& failure) {
    auto page = preloadedWebViewController(identifier);
    if (!page) {
        failure(kPreloadNotFound);
        return nullptr;
    }
    // A false from the screen means it would not take the page; a missing screen is refused with
    // the same text.
    if (!screen || !screen->replaceLayersWithWebViewController(page)) {
        failure("Cannot use a preloaded layer which is currently in use elsewhere in the application");
        return nullptr;
    }
    return page;
}

namespace {

// The bar is hidden only when "hidesNavigationBar" is true; a false or absent value leaves the bar
// untouched.
void replaceLayers(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    auto identifier = preloadIdentifier(context);
    auto page = replaceLayersOnScreenController(screen, identifier.value_or(""),
                                                [&](const std::string& text) { fail(context, text); });
    if (!page) return;
    const Value* hides = parameter(context, "hidesNavigationBar");
    if (hides && boolValue(*hides)) {
        screen->setNavigationBarHidden(true, false);
        // Recording the choice on the layer's options keeps applyTopLayersBar from showing the bar
        // again while this layer is on top.
        if (auto layer = page->containerViewController()) layer->layerOptions()->setHidesNavigationBar(true);
    }
    succeed(context);
}

// Answers "visible" only when the caller's screen is the selected tab and the caller's layer is
// that screen's visible controller. Any missing link (no root, tab bar, selection or layer) gives
// "hidden", and the call never fails.
void getCurrentVisibility(const std::shared_ptr<APICallContext>& context) {
    auto controller = currentRoot();
    auto tabs = controller ? controller->tabBarController() : nullptr;
    auto selected = tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
    auto visible = selected ? selected->visibleViewController() : nullptr;
    bool shown = selected && visible && context->screenController() == selected && context->layerController() &&
                 std::static_pointer_cast<platform::uikit::UIViewController>(context->layerController()) == visible;
    succeed(context, Dictionary{{"currentVisibility", shown ? "visible" : "hidden"}});
}

void setPopGestureRecognitionEnabled(const std::shared_ptr<APICallContext>& context) {
    const auto& page = context->webViewController();
    // The page setting "false" turns the gesture off for the whole application, so the call is
    // refused.
    if (page && page->settingForKey("enablepopgesturerecognition") == "false")
        return fail(context, "Cannot set pop gesture recognition if it is globally disabled in config.xml");
    auto navigation = page ? page->navigationController() : nullptr;
    auto recognizer = navigation ? navigation->interactivePopGestureRecognizer() : nullptr;
    if (!recognizer)
        return fail(context, "Setting pop gesture recognition is not supported in iOS6 or older OS versions.");
    const Value* enabled = parameter(context, "enabled");
    // An absent "enabled" turns the gesture off.
    recognizer->setEnabled(enabled && boolValue(*enabled));
    succeed(context);
}

}  // namespace

void registerLayerCalls(APICallTable& table) {
    table.add("openLayer", openLayer);
    table.add("popLayer", popLayer);
    table.add("popAllLayers", popAllLayers);
    table.add("replaceLayers", replaceLayers);
    table.add("getCurrentVisibility", getCurrentVisibility);
    table.add("setPopGestureRecognitionEnabled", setPopGestureRecognitionEnabled);
}

}  // namespace kestrane
