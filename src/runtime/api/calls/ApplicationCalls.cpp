/*
 * Implements the application family of page API calls: starting, restarting and stopping the
 * hosted application, wiping the device, the edge-mode setting, and reporting paths, state, locale
 * and address. It also runs script in one addressed page or in all pages, and performs system
 * actions such as opening a URL or keeping the screen awake. Each handler reads its arguments from
 * the message's "parameters" through the CallReplies helpers, acts through the ApplicationManager
 * singleton or a platform service, and answers through succeed or fail. registerApplicationCalls
 * binds every handler under its call name. The one state this file keeps between calls is the
 * pending restart timer.
 */
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILocalNotification.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/api/calls/UserLocale.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/NetworkService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UpperLayerHooks.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIApplication;

namespace {

// The one user-defaults key that getNSUserDefaults reads and reports.
constexpr const char* kBrovelidKey = "brovelid";
// Seconds restartApplication waits between stopping the application and starting its copy.
constexpr double kRestartDelay = 1.0;

std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }

// Unlike optionalText, only text counts here: a missing key, null or a number all give the empty
// string.
std::string textParameter(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    const Value* value = parameter(context, key);
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

// --- start and restart ----------------------------------------------------------------------

// The feature service's server host for p.server_host: the text as given, with
// "http://" in front when it names no scheme (the older flow's addresses are
// "<scheme>://<host>"). A number gives its decimal text; anything else, none.
std::optional<std::string> serverHostFrom(const Value* value) {
    auto text = value ? stringValue(*value) : std::nullopt;
    if (!text) return std::nullopt;
    std::string lowered = toLower(*text);
    if (lowered.starts_with("http://") || lowered.starts_with("https://")) return text;
    return "http://" + *text;
}

// The port as given: text, or a number's decimal text; anything else, none.
std::optional<std::string> serverPortFrom(const Value* value) {
    return value ? stringValue(*value) : std::nullopt;
}

// The path is checked before the server hooks change, so this refusal leaves everything as it was.
// The manager's own refusal later undoes the hook change through restore.
void startApplication(const std::shared_ptr<APICallContext>& context) {
    // An absent dictionary gives an application without values, started like any other.
    const Value* dictionary = parameter(context, "application");
    auto application = Application::applicationFromDictionary(
        dictionary && dictionary->is_object() ? dictionary->as_object() : Dictionary{});
    // An application folder outside the documents folder would have the file protocol
    // serve, and the services write, files of the whole device.
    if (!ApplicationPaths::isValidApplicationPath(application->pathValue()))
        return fail(context, "Invalid application path");

    // The older flow's server and shake, which sit above the API.
    auto& olderFlow = upperLayerHooks();
    // useServer applies the page's host and port and hands back a closure that puts the previous
    // settings back.
    auto restore = olderFlow.useServer(serverHostFrom(parameter(context, "server_host")),
                                       serverPortFrom(parameter(context, "server_port")));
    // The settings file of the folder may still move the path outside: the manager refuses that
    // too, and then the server and the shake stay as they were.
    if (!manager()->startWithApplication(*application)) {
        restore();
        return fail(context, "Invalid application path");
    }
    // Its pages may reach the native API over the WebSocket too.
    manager()->setDevelopmentServerOrigin(ApplicationOrigin::normalizedOrigin(olderFlow.serverOrigin()));
    ApplicationPaths::instance()->excludeScannedApplicationsFolderFromBackup();
    succeed(context);
}

// The one start a restart leaves pending; a later restart replaces it.
struct PendingRestart {
    // Zero means no start is pending.
    RunLoop::TimerId timer = 0;
};

void restartApplication(const std::shared_ptr<APICallContext>& context) {
    // Taken before the stop below, so the application stopped is the one started again.
    auto current = manager()->currentApplication();
    // Stops even when nothing has started, so the background page shows either way.
    manager()->stopApplicationAndShowBackgroundWebView();
    if (!current) {
        // Nothing has started since launch: there is nothing to start again.
        Log::info("Restart: no application has started; nothing to start again");
        return succeed(context);
    }
    // The timer closure keeps this copy alive and starts it, rather than the manager's current
    // entry.
    std::shared_ptr<const Application> copy = Application::applicationFromApplication(*current);
    auto pending = Instances::get<PendingRestart>();
    auto& loop = RunLoop::main();
    // Cancelling the earlier timer means two restarts within the delay start the application once,
    // with the later copy.
    if (pending->timer) loop.cancel(pending->timer);
    std::weak_ptr<PendingRestart> weak = pending;
    // The page is answered before the start happens; the start's result is never reported to it.
    pending->timer = loop.postAfter(Seconds(kRestartDelay), [weak, copy] {
        // Clearing the id first keeps a later restart from cancelling a timer that has already
        // fired. The weak pointer keeps the loop from holding the shared instance.
        if (auto restart = weak.lock()) restart->timer = 0;
        manager()->startWithApplication(*copy);
    });
    succeed(context);
}

void showBackgroundWebView(const std::shared_ptr<APICallContext>& context) {
    manager()->stopApplicationAndShowBackgroundWebView();
    succeed(context);
}

void showApplicationSelection(const std::shared_ptr<APICallContext>& context) {
    manager()->stopApplicationAndOpenStartPreview();
    succeed(context);
}

// --- device and flow --------------------------------------------------------------------------

void wipeDevice(const std::shared_ptr<APICallContext>& context) {
    // keepData is read first; keep_data is read only when keepData is absent or null.
    const Value* keep = parameter(context, "keepData");
    if (!keep) keep = parameter(context, "keep_data");
    // Only the text "true" or boolean true keep data: "yes" or the number 1 wipe everything.
    bool keepData = keep && ((keep->is_string() && keep->as_string() == "true") || (keep->is_bool() && keep->as_bool()));
    if (keepData) {
        manager()->wipeDeviceButNotData();
    } else {
        manager()->wipeDevice();
    }
    succeed(context);
}

void setEdgeMode(const std::shared_ptr<APICallContext>& context) {
    // Absent reads as false, as the API's other truth values do.
    const Value* edgeMode = parameter(context, "edgeMode");
    auto& defaults = UserDefaults::standard();
    // Stored inverted under the legacy-mode key: edgeMode true writes false, and a missing
    // edgeMode writes true.
    defaults.setBool(ApplicationManager::kLegacyModeKey, !(edgeMode && boolValue(*edgeMode)));
    defaults.synchronize();
    succeed(context);
}

void getEdgeMode(const std::shared_ptr<APICallContext>& context) {
    // Reported as the text "true" or "false", not as a boolean.
    succeed(context, Dictionary{{"edgeMode", manager()->edgeModeEnabled() ? "true" : "false"}});
}

// --- paths, state, locale, address ----------------------------------------------------------

std::optional<Dictionary> getEndpointURLSync() {
    // Never empty, so getEndpointURL dereferences it without a check.
    return Dictionary{{"endpointURL", upperLayerHooks().baseURL()}};
}

void getEndpointURL(const std::shared_ptr<APICallContext>& context) {
    if (ApplicationManager::isStandAlonePackage())
        return fail(context, "This API is not supported in a stand alone build.");
    succeed(context, *getEndpointURLSync());
}

// Answers the refusal itself and then gives nothing.
std::optional<Dictionary> getApplicationPathSync(const std::shared_ptr<APICallContext>& context) {
    auto application = manager()->currentApplication();
    // Without a started application, the refusal is answered here and the caller sends nothing
    // more.
    if (!application) {
        fail(context, "Application not yet started");
        return std::nullopt;
    }
    auto paths = ApplicationPaths::instance();
    // applicationPath is the application's own path, or empty when it has none; userFilesPath is
    // always the empty string.
    return Dictionary{{"applicationFullPath", paths->applicationPath()},
                      {"applicationPath", application->path().value_or("")},
                      {"userFilesPath", ""},
                      {"userFilesFullPath", paths->documentsPath()}};
}

void getApplicationPath(const std::shared_ptr<APICallContext>& context) {
    if (auto result = getApplicationPathSync(context)) succeed(context, std::move(*result));
}

void getApplicationState(const std::shared_ptr<APICallContext>& context) {
    succeed(context, manager()->getApplicationState());
}

void getNSUserDefaults(const std::shared_ptr<APICallContext>& context) {
    Dictionary result;
    // Answers an empty dictionary when the key is not stored.
    if (auto value = UserDefaults::standard().objectForKey(kBrovelidKey)) result[kBrovelidKey] = *value;
    succeed(context, std::move(result));
}

void getUserLocale(const std::shared_ptr<APICallContext>& context) {
    succeed(context, UserLocale::describe(UserLocale::instance()->currentIdentifier()));
}

void getIPAddress(const std::shared_ptr<APICallContext>& context) {
    succeed(context, Dictionary{{"ipAddress", NetworkService::instance()->getCurrentIPAddress()}});
}

// --- scripts ---------------------------------------------------------------------------------

// An index parameter as an int; a missing key reads 0, a number beyond int names nothing.
std::optional<int> indexParameter(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    // A missing or null key reads as index 0. A value of 4294967296 exceeds INT_MAX and gives
    // nothing, so the target lookup fails instead of wrapping.
    const Value* value = parameter(context, key);
    if (!value) return 0;
    int64_t index = integerValue(*value);
    if (index < INT_MIN || index > INT_MAX) return std::nullopt;
    return static_cast<int>(index);
}

std::shared_ptr<WebViewController> targetWebViewController(const std::shared_ptr<APICallContext>& context) {
    auto screenIndex = indexParameter(context, "target_screen");
    auto layerIndex = indexParameter(context, "target_layer");
    auto viewIndex = indexParameter(context, "target_view");
    // Any one index outside int range leaves the whole target unresolved.
    if (!screenIndex || !layerIndex || !viewIndex) return nullptr;
    // Walks from the key window's root to the screen, layer and page at the three indexes; a
    // missing window or a controller of the wrong type at any step gives nullptr.
    std::shared_ptr<ApplicationViewController> root;
    if (auto window = UIApplication::sharedApplication()->keyWindow())
        root = std::dynamic_pointer_cast<ApplicationViewController>(window->rootViewController());
    if (!root) return nullptr;
    auto screen = std::dynamic_pointer_cast<ScreenController>(root->viewControllerAtIndex(*screenIndex));
    if (!screen) return nullptr;
    auto layer = std::dynamic_pointer_cast<ContainerViewController>(screen->viewControllerAtIndex(*layerIndex));
    if (!layer) return nullptr;
    return std::dynamic_pointer_cast<WebViewController>(layer->viewControllerAtIndex(*viewIndex));
}

void evaluateJavascript(const std::shared_ptr<APICallContext>& context) {
    auto page = targetWebViewController(context);
    if (!page) return fail(context, "Invalid target identification");
    // A missing script evaluates the empty string; the page's result text is passed back as the
    // answer.
    succeed(context, Dictionary{{"result", page->stringByEvaluatingJavaScriptFromString(
                                               textParameter(context, "javascript"))}});
}

void broadcastJavascript(const std::shared_ptr<APICallContext>& context) {
    // Answered at once, with no result from the pages.
    manager()->broadcastToAllWebviews(textParameter(context, "javascript"));
    succeed(context);
}

// --- the system ------------------------------------------------------------------------------

void openURL(const std::shared_ptr<APICallContext>& context) {
    const Value* text = parameter(context, "url");
    // A non-text url gives no URL, and so the same failure as an unparsable or unopenable one.
    std::optional<URL> url = text && text->is_string() ? URL::URLWithString(text->as_string()) : std::nullopt;
    auto application = UIApplication::sharedApplication();
    // Handed to the platform's own opener only; never to a shell.
    if (!url || !application->canOpenURL(*url) || !application->openURL(*url))
        return fail(context, "Cannot open the specified URL");
    succeed(context);
}

void postNotification(const std::shared_ptr<APICallContext>& context) {
    auto notification = std::make_shared<platform::uikit::UILocalNotification>();
    // A missing body posts a notification with empty alert text, presented immediately.
    notification->alertBody = textParameter(context, "body");
    UIApplication::sharedApplication()->presentLocalNotificationNow(notification);
    succeed(context);
}

void recordEvent(const std::shared_ptr<APICallContext>& context) {
    const Value* attributes = parameter(context, "attributes");
    std::optional<Dictionary> data;
    // Attributes that are not a dictionary are dropped, and the event is posted without data.
    if (attributes && attributes->is_object()) data = attributes->as_object();
    EventNotificationService::instance()->postNotification(textParameter(context, "type"), data);
    succeed(context);
}

void setSleepDisabled(const std::shared_ptr<APICallContext>& context) {
    const Value* disabled = parameter(context, "sleepDisabled");
    // A missing value turns the idle timer back on rather than leaving it as it was.
    UIApplication::sharedApplication()->setIdleTimerDisabled(disabled && boolValue(*disabled));
    succeed(context);
}

void closeContextMenu(const std::shared_ptr<APICallContext>& context) {
    // Refused while the calling screen navigates, so the menu's dismissal does not overlap another
    // transition.
    if (const auto& screen = context->screenController(); screen && screen->navigationInProgress())
        return fail(context, "Cannot close context menu while another transition is in progress");
    auto root = manager()->currentRootViewController();
    auto menu = root ? root->contextMenuWebViewController() : nullptr;
    // Open means loaded with its view still in a superview; a loaded but removed menu counts as
    // closed.
    if (!menu || !menu->isViewLoaded() || !menu->view()->superview()) return fail(context, "Context menu is not open");
    root->dismissContextMenu();
    succeed(context);
}

// A liveness probe: pages use it to check that the API answers at all.
void ping(const std::shared_ptr<APICallContext>& context) { succeed(context, Dictionary{{"message", "pong"}}); }

}  // namespace

// Binds each handler under the name pages use to call it.
void registerApplicationCalls(APICallTable& table) {
    table.add("startApplication", startApplication);
    table.add("restartApplication", restartApplication);
    table.add("showBackgroundWebView", showBackgroundWebView);
    table.add("showApplicationSelection", showApplicationSelection);
    table.add("wipeDevice", wipeDevice);
    table.add("setEdgeMode", setEdgeMode);
    table.add("getEdgeMode", getEdgeMode);
    table.add("getEndpointURL", getEndpointURL);
    table.add("getApplicationPath", getApplicationPath);
    table.add("getApplicationState", getApplicationState);
    table.add("getNSUserDefaults", getNSUserDefaults);
    table.add("getUserLocale", getUserLocale);
    table.add("getIPAddress", getIPAddress);
    table.add("evaluateJavascript", evaluateJavascript);
    table.add("broadcastJavascript", broadcastJavascript);
    table.add("openURL", openURL);
    table.add("postNotification", postNotification);
    table.add("recordEvent", recordEvent);
    table.add("setSleepDisabled", setSleepDisabled);
    table.add("closeContextMenu", closeContextMenu);
    table.add("ping", ping);
}

}  // namespace kestrane
