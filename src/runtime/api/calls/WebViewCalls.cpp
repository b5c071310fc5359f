/*
 * Page calls on web views: preloading and unloading layers in the root's registry, the transition
 * helper, background colour and image, the keyboard accessory bar, bounce shadows, alerts, event
 * listeners and reloads. Most calls act on the calling page's controller when the context has one,
 * and otherwise answer success without changing anything. Bad parameters fail the call before any
 * change is made. preloadLayer never answers at once: the preloaded page keeps its success reply
 * and calls it at each start of a load.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/web/KeyboardPlugin.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

// Both addEventListener and removeEventListener fail with this text.
constexpr const char* kEventRequired = "event parameter is required.";


// A text parameter (a number gives its decimal text); nothing when absent.
std::optional<std::string> textParameter(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    return optionalText(context, key);
}

// The checks run in order: identifier, started application, duplicate identifier, location, then
// the result of the preload.
void preloadLayer(const std::shared_ptr<APICallContext>& context) {
    auto identifier = textParameter(context, "id");
    // The registry needs a key.
    if (!identifier) return fail(context, "A preloaded layer requires an identifier");
    auto controller = currentRoot();
    if (!controller) return fail(context, "Application not yet started");
    // An identifier already in the registry fails the call instead of replacing the existing
    // layer.
    if (controller->preloadedWebViewControllers().count(*identifier))
        return fail(context, "A preloaded layer with this identifier already exists");
    const Value* location = parameter(context, "url");
    if (!location || !location->is_string()) return fail(context, "WebView location is required");
    auto page = controller->preloadWebView(std::string(location->as_string()), *identifier);
    if (!page) return fail(context, "Invalid location");
    // Answered at each start of a load of that page, for as long as it lives.
    // The page holds only the reply, not the caller's context.
    auto success = context->defaultSuccessCallbackBlock();
    page->setWebViewDidStartLoadCallback([success](const Dictionary& result) {
        if (success) success(result);
    });
}

void unloadLayer(const std::shared_ptr<APICallContext>& context) {
    // A missing id becomes "", which then fails with "A preloaded layer with identifier  could not
    // be found".
    auto identifier = textParameter(context, "id").value_or("");
    auto controller = currentRoot();
    auto notFound = [&] { fail(context, "A preloaded layer with identifier " + identifier + " could not be found"); };
    if (!controller) return notFound();
    auto& preloads = controller->preloadedWebViewControllers();
    auto it = preloads.find(identifier);
    if (it == preloads.end()) return notFound();
    auto page = it->second;
    // A page that has a parent controller is in use, so it stays in the registry.
    if (page->parentViewController())
        return fail(context, "Cannot unload a preloaded layer which is currently in use in the application");
    // The local copy of the page keeps it alive after its registry entry is erased, until die
    // runs.
    page->setPreloadingViewController({});
    preloads.erase(it);
    page->die();
    succeed(context);
}

void removeTransitionHelper(const std::shared_ptr<APICallContext>& context) {
    if (const auto& layer = context->layerController()) layer->removeTransitionHelper();
    succeed(context);
}

void displayTransitionHelper(const std::shared_ptr<APICallContext>& context) {
    if (const auto& layer = context->layerController()) layer->displayTransitionHelper();
    succeed(context);
}

// 3, 4, 6 or 8 hexadecimal digits after an optional "#": the forms the colour rule reads as colours.
bool isHexColor(std::string_view text) {
    // "#fff" and "ffcc00aa" pass, while "#12345" (5 digits) and "red" fail. The unsigned char
    // keeps isxdigit defined for bytes above 127.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void setWebViewBackgroundColor(const std::shared_ptr<APICallContext>& context) {
    const Value* color = parameter(context, "color");
    // Anything else would become some colour by accident: the page's colour stays.
    if (!color || !color->is_string() || !isHexColor(color->as_string())) return fail(context, "Invalid color");
    const auto& page = context->webViewController();
    auto view = page ? page->webView() : nullptr;
    if (view) {
        view->setOpaque(false);
        view->setBackgroundColor(UIColorHexString::colorWithHexString(std::string_view(color->as_string())));
    }
    succeed(context);
}

void setWebViewBackgroundImage(const std::shared_ptr<APICallContext>& context) {
    const auto& page = context->webViewController();
    // The image parameter is read before the page check, and a number gives its decimal text.
    auto image = textParameter(context, "image");
    if (page) {
        // An absent image removes the background; an empty string is treated as a file name.
        if (!image) {
            // No file named: the page shows no image.
            page->setImageBackground(nullptr);
        } else {
            std::string folder = ApplicationPaths::instance()->applicationPath();
            auto path = SafePath::join(folder, *image);
            // A path that resolves outside the application folder is dropped and then logged like
            // one that failed to join.
            if (path && !SafePath::resolvesInside(folder, *path)) path.reset();
            if (!path) Log::error("Refusing the background image \"" + *image + "\": it is not a file of the application");
            // A file that cannot be read gives an empty image view.
            auto picture = path ? platform::uikit::UIImage::imageWithContentsOfFile(*path) : nullptr;
            // A missing or unreadable file still replaces the old background, with an empty image
            // view.
            auto imageView = picture ? platform::uikit::UIImageView::create(picture)
                                     : std::make_shared<platform::uikit::UIImageView>();
            page->setImageBackground(imageView);
        }
    }
    succeed(context);
}

void updateKeyboard(const std::shared_ptr<APICallContext>& context) {
    const Value* enabled = parameter(context, "accessoryBarEnabled");
    const auto& page = context->webViewController();
    // An absent "accessoryBarEnabled" leaves the keyboard alone. The plugin is looked up by its
    // registry name, and the cast gives null when no plugin of that kind is registered.
    if (enabled && page) {
        auto plugin = std::dynamic_pointer_cast<platform::web::KeyboardPlugin>(
            page->getCommandInstance(platform::web::KeyboardPlugin::kRegistryName));
        // The flag is inverted: enabled true means the bar is not hidden.
        if (plugin) plugin->setHideKeyboardAccessoryBar(!boolValue(*enabled));
    }
    succeed(context);
}

void setWebViewBounceShadowVisibility(const std::shared_ptr<APICallContext>& context) {
    const Value* visibility = parameter(context, "visibility");
    // An absent visibility counts as false and hides the shadows.
    bool visible = visibility && boolValue(*visibility);
    const auto& page = context->webViewController();
    auto view = page ? page->webView() : nullptr;
    if (auto scroll = view ? view->scrollView() : nullptr) {
        // The bounce shadows are the image views right inside the scroll view.
        for (const auto& subview : scroll->subviews())
            if (std::dynamic_pointer_cast<platform::uikit::UIImageView>(subview)) subview->setHidden(!visible);
    }
    succeed(context);
}

void alert(const std::shared_ptr<APICallContext>& context) {
    // Title and message default to "", and there is a single "OK" button. The call answers once
    // the alert is shown, not when it is dismissed.
    auto panel = platform::uikit::UIAlertView::create(textParameter(context, "title").value_or(""),
                                                      textParameter(context, "message").value_or(""), {}, "OK");
    panel->show();
    succeed(context);
}

void addEventListener(const std::shared_ptr<APICallContext>& context) {
    auto type = textParameter(context, "event");
    if (!type) return fail(context, kEventRequired);
    // The handler id is optional. Without a page, no listener is added, but the call still answers
    // success.
    if (const auto& page = context->webViewController())
        page->addEventListenerForType(*type, textParameter(context, "eventHandlerId"),
                                      context->defaultRecurringCallbackBlock());
    succeed(context);
}

void removeEventListener(const std::shared_ptr<APICallContext>& context) {
    auto type = textParameter(context, "event");
    auto handlerId = textParameter(context, "eventHandlerId");
    // Either the event or the handler id is enough, and the page receives whichever ones are
    // present.
    if (!type && !handlerId) return fail(context, kEventRequired);
    if (const auto& page = context->webViewController()) page->removeEventListener(type, handlerId);
    succeed(context);
}

void removeAllEventListeners(const std::shared_ptr<APICallContext>& context) {
    if (const auto& page = context->webViewController()) page->removeAllEventListeners();
    succeed(context);
}

void reloadStartURL(const std::shared_ptr<APICallContext>& context) {
    const auto& page = context->webViewController();
    // A page without a start URL is left alone.
    if (page && page->startURL()) page->loadURLToWebView(*page->startURL());
    succeed(context);
}

void reloadAllWebViews(const std::shared_ptr<APICallContext>& context) {
    if (auto controller = currentRoot()) {
        // A reload may make or end pages: go over a copy.
        auto pages = controller->allWebViewControllers();
        for (const auto& [id, page] : pages) page->reloadWebView();
    }
    succeed(context);
}

}  // namespace

// Each name maps to the method of the same name.
void registerWebViewCalls(APICallTable& table) {
    table.add("preloadLayer", preloadLayer);
    table.add("unloadLayer", unloadLayer);
    table.add("removeTransitionHelper", removeTransitionHelper);
    table.add("displayTransitionHelper", displayTransitionHelper);
    table.add("setWebViewBackgroundColor", setWebViewBackgroundColor);
    table.add("setWebViewBackgroundImage", setWebViewBackgroundImage);
    table.add("updateKeyboard", updateKeyboard);
    table.add("setWebViewBounceShadowVisibility", setWebViewBounceShadowVisibility);
    table.add("alert", alert);
    table.add("addEventListener", addEventListener);
    table.add("removeEventListener", removeEventListener);
    table.add("removeAllEventListeners", removeAllEventListeners);
    table.add("reloadStartURL", reloadStartURL);
    table.add("reloadAllWebViews", reloadAllWebViews);
}

}  // namespace kestrane
