#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/api/calls/LayerCalls.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kPreloadNotFound = "Could not find a preloaded layer with the identifier provided";
constexpr const char* kPreloadInUse = "Cannot use a preloaded layer which is currently in use elsewhere in the application";


// The parameters read into the root's own options object: what one call gives stays for the next.
void readDrawerOptions(ApplicationViewController& root, const std::shared_ptr<APICallContext>& context) {
    if (const auto& options = root.drawerOptions()) options->loadFromDictionary(parameters(context));
}

// The text at a key path of the parameters (a number gives its decimal text); nothing when absent.
std::optional<std::string> textAt(const std::shared_ptr<APICallContext>& context, std::string_view keyPath) {
    const Value* value = valueAtKeyPath(parameters(context), keyPath);
    return value && !value->is_null() ? stringValue(*value) : std::nullopt;
}

// The preloaded page of `identifier`, or nothing after answering why it cannot be used.
std::shared_ptr<WebViewController> usablePreload(ApplicationViewController& root, const std::string& identifier,
                                                 const std::function<void(const std::string&)>& refuse) {
    const auto& preloads = root.preloadedWebViewControllers();
    auto it = preloads.find(identifier);
    if (it == preloads.end()) {
        refuse(kPreloadNotFound);
        return nullptr;
    }
    // Shown anywhere, its own drawer included.
    if (it->second->parentViewController()) {
        refuse(kPreloadInUse);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<ScreenController> selectedScreen(const ApplicationViewController& root) {
    auto tabs = root.tabBarController();
    return tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
}

// A page address by the application-path rule; nothing (logged) otherwise.
std::optional<URL> centerURL(const std::string& location) {
    auto url = ApplicationPaths::instance()->URLWithApplicationResourceString(location);
    if (!url) Log::error(str("closeDrawer: refusing the centre address \"", location, "\""));
    return url;
}

void openDrawer(const std::shared_ptr<APICallContext>& context) {
    auto controller = currentRoot();
    if (!controller) return succeed(context);
    readDrawerOptions(*controller, context);
    const Value* edge = parameter(context, "edge");
    int side = ApplicationViewController::getDrawerSide(edge && edge->is_string() ? std::string(edge->as_string()) : "");

    std::weak_ptr<ApplicationViewController> weak = controller;
    auto open = [weak, context, side](bool animated) {
        if (auto r = weak.lock()) {
            r->setDrawerOptions(r->drawerOptions());
            if (const auto& drawer = r->drawerController(); drawer && side != DrawerController::None)
                drawer->openDrawerSide(side, animated);
        }
        succeed(context);
    };
    const auto& drawer = controller->drawerController();
    int openSide = drawer ? drawer->openSide() : DrawerController::None;
    if (openSide == DrawerController::None || openSide == side) return open(true);
    // The other side first: the answer comes once it has closed.
    controller->closeDrawerWithQuickChange(true, [open](bool finished) { open(finished); });
}

void closeDrawer(const std::shared_ptr<APICallContext>& context) {
    auto controller = currentRoot();
    if (!controller || (!controller->leftDrawerViewController() && !controller->rightDrawerViewController()))
        return fail(context, "No drawer to close");
    const Value* fullChange = parameter(context, "fullChange");
    if (!fullChange || !boolValue(*fullChange)) {
        controller->closeDrawerWithQuickChange(true, nullptr);
        return succeed(context);
    }

    std::weak_ptr<ApplicationViewController> weak = controller;
    if (auto identifier = textAt(context, "center.id")) {
        // Checked before anything moves, so the request gets one answer: a refusal
        // with nothing changed, or success once the page has taken the tab's layers.
        bool refused = false;
        usablePreload(*controller, *identifier, [&](const std::string& text) {
            refused = true;
            fail(context, text);
        });
        if (refused) return;
        auto answered = std::make_shared<bool>(false);
        controller->closeDrawerWithFullChange(
            true,
            [weak, context, identifier = *identifier, answered](bool) {
                auto r = weak.lock();
                if (!r || *answered) return;
                *answered = true;
                auto page = replaceLayersOnScreenController(selectedScreen(*r), identifier,
                                                            [&](const std::string& text) { fail(context, text); });
                if (page) succeed(context);
            },
            [context, answered](bool) {
                // No full-close moment (no drawer was open): nothing changed, and that is no failure.
                if (*answered) return;
                *answered = true;
                succeed(context);
            });
        return;
    }
    if (auto location = textAt(context, "center.url")) {
        const Value* keep = valueAtKeyPath(parameters(context), "center.keepTransitionHelper");
        bool keepTransitionHelper = keep && !keep->is_null() && boolValue(*keep);
        auto url = centerURL(*location);
        // Checked before anything moves: a bad address must not cost the tab its layers.
        if (!url) return fail(context, "Invalid location");
        controller->closeDrawerWithFullChange(
            true,
            [weak, url, keepTransitionHelper](bool) {
                auto r = weak.lock();
                if (auto screen = r ? selectedScreen(*r) : nullptr)
                    screen->replaceLayersWithNewWebView(url, keepTransitionHelper);
            },
            nullptr);
        return succeed(context);
    }
    controller->closeDrawerWithFullChange(true, nullptr, nullptr);
    succeed(context);
}

void updateDrawer(const std::shared_ptr<APICallContext>& context) {
    auto controller = currentRoot();
    if (!controller) return succeed(context);
    readDrawerOptions(*controller, context);
    auto refuse = [&](const std::string& text) { fail(context, text); };
    // A refusal ends the call: what was placed before it stays, and the options
    // read above wait for the next time they are applied.
    if (auto identifier = textAt(context, "left.id")) {
        auto page = usablePreload(*controller, *identifier, refuse);
        if (!page) return;
        controller->setLeftDrawerWebViewController(page);
    }
    if (auto identifier = textAt(context, "right.id")) {
        auto page = usablePreload(*controller, *identifier, refuse);
        if (!page) return;
        controller->setRightDrawerWebViewController(page);
    }
    controller->setDrawerOptions(controller->drawerOptions());
    succeed(context);
}

}  // namespace

void registerDrawerCalls(APICallTable& table) {
    table.add("openDrawer", openDrawer);
    table.add("closeDrawer", closeDrawer);
    table.add("updateDrawer", updateDrawer);
}

}  // namespace kestrane
