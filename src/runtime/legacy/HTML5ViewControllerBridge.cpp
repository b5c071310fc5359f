/*
 * Lets a page call into the application through navigation requests to a reserved host, and lets
 * the application answer by running JavaScript callbacks that the page registered under event
 * names. A request to the reserved host is accepted only from a trusted document: a regular file
 * under Documents/Application, or a page whose web origin equals the application server's. Its
 * method is then looked up in a fixed table of handlers. Each handler reports its decoded
 * arguments to an optional observer before calling the controller. Listeners live in two maps:
 * every callback per event, and a temporary entry per event that the next delivery of that event
 * consumes. When a JavaScript context is created for a different origin, both maps and the button
 * callbacks are cleared.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URLOrigin.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/BaseService.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/LegacyBridgeSettings.h"

// Events back to the page and the call channel (dispatcher and trust rule).

namespace kestrane {

using platform::foundation::URL;
using platform::web::UIWebView;

namespace {

// --- origins ----------------------------------------------------------------------------------

// scheme://host:port for the web; "file" for the application's local pages
// (under Documents/Application). Other documents (any other local file,
// about:blank, data) each stand alone, so the application's listeners never
// reach them.
std::string originOf(const URL& url) {
    std::string scheme = url.scheme();
    if (scheme == "file" && HTML5ViewController::documentIsTrusted(url)) return "file";
    if (scheme == "http" || scheme == "https")
        return platform::foundation::webOrigin(url);
    return "opaque:" + url.absoluteString();
}

// The origin as the log shows it: never a path or a query.
std::string originForLog(const URL& url) {
    std::string scheme = url.scheme();
    // Every file URL logs as "file", trusted or not. Any other non-web scheme logs only as its
    // scheme and a colon, e.g. "data:".
    if (scheme == "file") return "file";
    if (scheme == "http" || scheme == "https") return originOf(url);
    return scheme + ":";
}

// The older server the application came from: its pages are the application's own.
std::optional<std::string> applicationServerOrigin() {
    auto service = FeatureService::instance();
    auto url = URL::URLWithString(service->serverOrigin());
    // Falls back to the host setting when the origin setting does not parse or parses without a
    // host.
    if (!url || url->host().empty()) url = URL::URLWithString(service->serverHost());
    if (!url) return std::nullopt;
    std::string scheme = url->scheme();
    // Any non-web server value yields no origin, and then documentIsTrusted trusts no http or
    // https page.
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return originOf(*url);
}

// --- the dispatcher's table -------------------------------------------------------------------

using Page = HTML5ViewController;
using Params = LegacyBridgeParameters;

// Tells a missing key (nullopt) apart from a key that is present with an empty value.
std::optional<std::string> param(const Params& p, const char* key) {
    auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    return it->second;
}

std::string arg(const char* name, const std::optional<std::string>& value) {
    // "(none)" marks an absent parameter in the observer's argument list. An empty value shows as
    // "name=".
    return std::string(name) + "=" + (value ? *value : "(none)");
}
std::string arg(const char* name, bool value) { return std::string(name) + "=" + (value ? "YES" : "NO"); }
std::string arg(const char* name, double value) {
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, so a duration of 0.2
    // is reported as "0.2".
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(name) + "=" + std::string(buffer, end);
}
std::string arg(const char* name, std::optional<double> value) {
    return value ? arg(name, *value) : std::string(name) + "=(none)";
}
std::string arg(const char* name, int64_t value) { return std::string(name) + "=" + std::to_string(value); }

// The argument strings are built even when no observer is set. Only the call to the observer is
// skipped.
void report(const char* method, std::vector<std::string> arguments) {
    if (const auto& observer = legacyBridgeCallObserver()) observer(method, arguments);
}

// The callbacks most data operations take.
struct Callbacks {
    // Both texts are nullopt when the page leaves them out. The controller methods then skip the
    // listener registration.
    explicit Callbacks(const Params& p)
        : success(param(p, "successCallback")), failure(param(p, "failureCallback")) {}
    std::optional<std::string> success, failure;
};

// Captureless lambdas convert to this plain function pointer, which lets kMethods be a constexpr
// table.
struct Method {
    const char* name;
    void (*run)(Page& page, const Params& p);
};

// Methods that write a structured line themselves are functions of their
// own name: the line names its operation, which a lambda's cannot.
void consoleLog(Page&, const Params& p) {
    auto text = param(p, "log");
    report("consoleLog", {arg("log", text)});
    StructuredLog::info(text ? *text : "(null)");
}

void viewHasFocus(Page&, const Params&) {
    report("viewHasFocus", {});
    StructuredLog::info("Not implemented yet!");
}

// Tried in this order; names are compared exactly.
constexpr Method kMethods[] = {
    {"alert",
     [](Page& page, const Params& p) {
         auto title = param(p, "title"), message = param(p, "message");
         report("alert", {arg("title", title), arg("message", message)});
         page.alertWithTitle(title, message);
     }},
    {"freeze",
     [](Page& page, const Params& p) {
         auto delayText = param(p, "delay"), durationText = param(p, "duration");
         std::optional<double> delay;
         // The delay stays unset when it is missing, empty or the text "null". The duration
         // defaults to 0.2 only when it is missing; "null" is still passed to legacyTimeValue.
         if (delayText && !delayText->empty() && *delayText != "null") delay = legacyTimeValue(delayText);
         double duration = durationText ? legacyTimeValue(durationText) : 0.2;
         if (auto colorText = param(p, "color"); colorText && *colorText != "null") {
             auto color = Page::colorFromRGBA(colorText);
             // The color is applied only if it parses and a gray freeze view exists. Otherwise the
             // view keeps its previous color.
             if (color && page.freezeGrayView()) page.freezeGrayView()->setBackgroundColor(*color);
         }
         // Comparing the optional with "true" gives false when the parameter is absent, and for
         // any other spelling such as "TRUE" or "1".
         bool spinner = param(p, "spinnerAfterTransition") == "true";
         auto effect = param(p, "effect");
         report("freeze", {arg("effect", effect), arg("showSpinner", spinner), arg("duration", duration),
                           arg("delay", delay)});
         page.freeze(effect, spinner, duration, delay);
     }},
    {"unfreeze",
     [](Page& page, const Params&) {
         report("unfreeze", {});
         page.unfreeze();
     }},
    {"backButton",
     [](Page& page, const Params& p) {
         auto callback = param(p, "callback");
         report("backButton", {arg("callback", callback)});
         page.backButtonWithCallback(callback);
     }},
    {"rightButton",
     [](Page& page, const Params& p) {
         auto callback = param(p, "callback"), title = param(p, "title");
         report("rightButton", {arg("callback", callback), arg("title", title)});
         page.rightButtonWithCallback(callback, title);
     }},
    {"addEventListener",
     [](Page& page, const Params& p) {
         auto event = param(p, "event"), callback = param(p, "callback");
         // Listeners registered by the page are permanent. Only controller methods register
         // temporary ones.
         report("addEventListener", {arg("event", event), arg("callback", callback), arg("isTemporary", false)});
         page.addEventListener(event, callback, false);
     }},
    {"removeEventListener",
     [](Page& page, const Params& p) {
         auto event = param(p, "event");
         report("removeEventListener", {arg("event", event)});
         page.removeEventListener(event);
     }},
    {"removeAllEventListeners",
     [](Page& page, const Params&) {
         report("removeAllEventListeners", {});
         page.removeAllEventListeners();
     }},
    {"removeSplashScreen",
     [](Page& page, const Params& p) {
         auto effect = param(p, "effect");
         report("removeSplashScreen", {arg("effect", effect)});
         page.removeSplashWithEffect(effect);
     }},
    {"loadAsset",
     [](Page& page, const Params& p) {
         auto assetURL = param(p, "assetURL");
         Callbacks c(p);
         report("loadAsset", {arg("assetURL", assetURL), arg("successCallback", c.success),
                              arg("failureCallback", c.failure)});
         page.loadAsset(assetURL, c.success, c.failure);
     }},
    {"consoleLog", consoleLog},
    {"saveDocument",
     [](Page& page, const Params& p) {
         auto document = param(p, "document"), key = param(p, "key"), temporary = param(p, "isTemporary");
         // Only "true" or "1" make the document temporary. An absent value or any other text saves
         // it as permanent.
         bool isTemporary = temporary == "true" || temporary == "1";
         int64_t expirationTime = legacyIntValue(param(p, "expirationTime"));
         Callbacks c(p);
         report("saveDocument", {arg("document", document), arg("isLocal", false), arg("key", key),
                                 arg("isTemporary", isTemporary), arg("expirationTime", expirationTime),
                                 arg("successCallback", c.success), arg("failureCallback", c.failure)});
         // A page can never ask for a local save: isLocal is always false on this path.
         page.saveDocument(document, false, key, isTemporary, expirationTime, c.success, c.failure);
     }},
    {"loadDocument",
     [](Page& page, const Params& p) {
         auto key = param(p, "key");
         Callbacks c(p);
         report("loadDocument",
                {arg("key", key), arg("successCallback", c.success), arg("failureCallback", c.failure)});
         page.loadDocumentWithKey(key, c.success, c.failure);
     }},
    {"resolveUserLocation",
     [](Page& page, const Params&) {
         report("resolveUserLocation", {});
         page.resolveUserLocation();
     }},
    {"setTopBarImagePath",
     [](Page& page, const Params& p) {
         auto path = param(p, "path");
         report("setTopBarImagePath", {arg("path", path)});
         page.setTopbarImagePath(path);
     }},
    {"resolveUDID",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("resolveUDID", {arg("successCallback", c.success)});
         page.resolveUDIDWithSuccessCallback(c.success);
     }},
    {"resolveFeatureID",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("resolveFeatureID", {arg("successCallback", c.success)});
         page.resolveFeatureIDWithSuccessCallback(c.success);
     }},
    {"setWebViewBackgroundColor",
     [](Page& page, const Params& p) {
         auto color = param(p, "color");
         report("setWebViewBackgroundColor", {arg("color", color)});
         page.setWebViewBackgroundColor(color);
     }},
    {"resolveUserDetails",
     [](Page& page, const Params& p) {
         auto linkType = param(p, "linkType"), title = param(p, "title"), message = param(p, "message");
         Callbacks c(p);
         report("resolveUserDetails", {arg("linkType", linkType), arg("title", title), arg("message", message),
                                       arg("successCallback", c.success), arg("failureCallback", c.failure)});
         page.resolveUserDetailsWithLinkType(linkType, title, message, c.success, c.failure);
     }},
    {"logout",
     [](Page&, const Params&) {
         report("logout", {});
         StateManager::instance()->logout();
     }},
    {"viewHasFocus", viewHasFocus},
    {"removeAllAssets",
     [](Page&, const Params&) {
         report("removeAllAssets", {});
         AssetService::instance()->removeAllAssets();
     }},
    {"resolveDeviceInformation",
     [](Page& page, const Params&) {
         report("resolveDeviceInformation", {});
         page.resolveDeviceInformation();
     }},
    {"resolveEndPointURL",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("resolveEndPointURL", {arg("successCallback", c.success)});
         page.resolveEndPointURLWithSuccessCallback(c.success);
     }},
    {"loadRemoteDocument",
     [](Page& page, const Params& p) {
         auto url = param(p, "url");
         bool update = legacyBoolValue(param(p, "update"));
         Callbacks c(p);
         report("loadRemoteDocument", {arg("url", url), arg("successCallback", c.success),
                                       arg("failureCallback", c.failure), arg("forceReload", update)});
         page.loadToRemoteStorage(url, c.success, c.failure, update);
     }},
    {"refreshFeatures",
     [](Page&, const Params&) {
         report("refreshFeatures", {arg("fullLoad", true)});
         StateManager::instance()->refreshFeaturesWithFullLoad(true);
     }},
    {"serverHost",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("serverHost", {arg("successCallback", c.success)});
         page.resolveServerHostWithSuccessCallback(c.success);
     }},
    {"takePhoto",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("takePhoto", {arg("successCallback", c.success), arg("useCamera", true)});
         page.takePictureWithSuccessCallback(c.success, true);
     }},
    {"choosePicture",
     [](Page& page, const Params& p) {
         Callbacks c(p);
         report("choosePicture", {arg("successCallback", c.success), arg("useCamera", false)});
         page.takePictureWithSuccessCallback(c.success, false);
     }},
    {"setTopAndBottomBarsVisibility",
     [](Page& page, const Params& p) {
         bool visible = legacyBoolValue(param(p, "visibility"));
         auto animatedText = param(p, "animated");
         // Animation defaults to on when the parameter is absent. Visibility is always parsed,
         // even when absent.
         bool animated = animatedText ? legacyBoolValue(animatedText) : true;
         report("setTopAndBottomBarsVisibility", {arg("visibility", visible), arg("animated", animated)});
         page.setTopAndBottomBarsVisibility(visible, animated);
     }},
};
// Adding or removing a table row requires changing this count.
static_assert(std::size(kMethods) == 30);

}  // namespace

// --- events back to the page ------------------------------------------------------------------

void HTML5ViewController::addEventListener(const std::optional<std::string>& event,
                                           const std::optional<std::string>& callback, bool isTemporary) {
    // A missing or empty callback is logged and dropped before the event is checked. A missing
    // event with a valid callback is dropped silently.
    if (!callback || callback->empty()) {
        StructuredLog::info("TRYING TO ADD EMPTY CALLBACK FOR EVENT " + (event ? *event : "(null)") +
                            ", SKIPPING");
        return;
    }
    if (!event) return;
    // The maps are created lazily, on the first registration.
    if (!callbacksForEvents_) callbacksForEvents_.emplace();
    (*callbacksForEvents_)[*event].push_back(*callback);
    if (isTemporary) {
        if (!temporaryCallbacksForEvents_) temporaryCallbacksForEvents_.emplace();
        (*temporaryCallbacksForEvents_)[*event] = {*callback};
    }
}

void HTML5ViewController::removeEventListener(const std::optional<std::string>& event) {
    if (!event) return;
    // Clears both the permanent list and any pending temporary entry for that event.
    if (callbacksForEvents_) callbacksForEvents_->erase(*event);
    if (temporaryCallbacksForEvents_) temporaryCallbacksForEvents_->erase(*event);
}

void HTML5ViewController::removeAllEventListeners() {
    if (!callbacksForEvents_) return;
    // Keeps every event that has a pending temporary entry, including its permanent callbacks, so
    // a pending one-shot answer can still arrive. The temporary map itself is left as it is.
    std::erase_if(*callbacksForEvents_, [this](const auto& entry) {
        return !temporaryCallbacksForEvents_ || !temporaryCallbacksForEvents_->contains(entry.first);
    });
}

// Events without any listener are dropped without a log line.
void HTML5ViewController::sendEvent(const std::string& name, const std::optional<std::vector<std::string>>& params) {
    if (!callbacksForEvents_) return;
    auto found = callbacksForEvents_->find(name);
    if (found == callbacksForEvents_->end()) return;
    // Whatever runs during the delivery (observers of its log lines) may let go
    // of this controller or send again: held until the end, and working on copies.
    auto keep = weak_from_this().lock();
    // A present but empty vector yields "cb();". Absent params yield the bare text "cb", which is
    // evaluated as is.
    std::string arguments = params ? platform::foundation::join(*params, ",") : std::string();
    // A copy, because evaluating a callback may add or remove listeners and invalidate the
    // iterator.
    const auto callbacks = found->second;
    std::optional<std::vector<std::string>> temporary;
    if (temporaryCallbacksForEvents_) {
        if (auto entry = temporaryCallbacksForEvents_->find(name); entry != temporaryCallbacksForEvents_->end())
            temporary = entry->second;
    }
    // A local copy of the web view pointer, so it stays valid even if the member changes during
    // delivery.
    auto webView = webView_;
    for (const auto& callback : callbacks) {
        std::string script = params ? callback + "(" + arguments + ");" : callback;
        // The arguments may carry documents and user details: only the callback is logged.
        StructuredLog::info("Calling javascript event: " + callback);
        if (webView) webView->stringByEvaluatingJavaScriptFromString(script);
    }
    // An event with no temporary entry keeps all its listeners, permanent ones included.
    if (!temporary) return;
    // The delivery ends what it answered; a listener registered meanwhile waits for the next one.
    if (callbacksForEvents_) {
        if (auto entry = callbacksForEvents_->find(name); entry != callbacksForEvents_->end()) {
            auto& list = entry->second;
            // One occurrence of each callback that ran is removed, permanent ones too. Example:
            // the list is [a, b] with temporary {b}, and c is added during delivery; afterwards
            // the list is [c].
            for (const auto& delivered : callbacks)
                if (auto it = std::find(list.begin(), list.end(), delivered); it != list.end()) list.erase(it);
            if (list.empty()) callbacksForEvents_->erase(entry);
        }
    }
    if (temporaryCallbacksForEvents_) {
        // The temporary entry is erased only if it is still the one captured before delivery. One
        // replaced during delivery survives for the next event.
        if (auto entry = temporaryCallbacksForEvents_->find(name);
            entry != temporaryCallbacksForEvents_->end() && entry->second == *temporary)
            temporaryCallbacksForEvents_->erase(entry);
    }
}

std::optional<std::string> HTML5ViewController::stringByAddingHyphensToString(const std::optional<std::string>& text) {
    // Returns the text as a JavaScript string literal, or nullopt for nullopt. Callers that pass a
    // value can safely dereference the result.
    if (!text) return std::nullopt;
    return platform::foundation::jsStringLiteral(*text);
}

// --- the call channel -------------------------------------------------------------------------

bool HTML5ViewController::webViewShouldStartLoadWithRequest(UIWebView& webView,
                                                            const platform::net::URLRequest& request,
                                                            platform::web::UIWebViewNavigationType) {
    std::string text = legacyBridgeRewrittenURLText(request.url().absoluteString());
    auto rewritten = URL::URLWithString(text);
    // If the rewritten text does not parse, the request's own URL is used.
    URL url = rewritten ? *rewritten : request.url();

    // Requests to the reserved host never load (false). They are either dispatched or refused.
    if (url.host() == LegacyBridgeSettings::kReservedBridgeHost) {
        std::string path = url.path();
        std::optional<std::string> method;
        // "/alert" gives the method "alert". A path of "/" or "" leaves no method, and the call is
        // then ignored.
        if (path.size() > 1) method = path.substr(1);
        // The query may carry documents: the log shows the method only.
        StructuredLog::normal("the new request is = " + url.scheme() + "://" + url.host() + path);
        URL document = webView.documentURL();
        // Trust is checked against the document the web view is currently showing, not against the
        // request URL.
        if (!documentIsTrusted(document)) {
            StructuredLog::error("Refused a page call from an untrusted document of " + originForLog(document));
            return false;
        }
        // The query parameters become the handler's parameters.
        webViewCalledMethod(webView, method, NSDictionaryFromParamsOfNSURL(url));
        return false;
    }

    StructuredLog::normal("the new request is = " + BaseService::redactedURL(url.absoluteString()));
    // The map host is matched case-insensitively. The web view never loads such a link, whether or
    // not it is opened outside.
    if (platform::foundation::equalsIgnoringCase(url.host(), LegacyBridgeSettings::kMapServiceHost)) {
        std::string scheme = url.scheme();
        // Only web links leave the application; any other scheme could start something else.
        if (scheme == "http" || scheme == "https")
            platform::uikit::UIApplication::sharedApplication()->openURL(url);
        else
            StructuredLog::error("Not opening a map link that is neither http nor https: " +
                                 BaseService::redactedURL(url.absoluteString()));
        return false;
    }
    // Every other request loads normally.
    return true;
}

void HTML5ViewController::webViewCalledMethod(UIWebView&, const std::optional<std::string>& method,
                                              const LegacyBridgeParameters& parameters) {
    if (!method) return;
    // Documents stay out of the log; parameters never enter it.
    if (*method != "saveDocument") StructuredLog::info("Norvalis.js called method '" + *method + "'");
    // A linear scan that takes the first exact, case-sensitive name match. An unknown method does
    // nothing.
    for (const auto& row : kMethods) {
        if (*method == row.name) {
            row.run(*this, parameters);
            return;
        }
    }
}

// Local documents must be absolute paths with no ".." component, name an existing regular file,
// and resolve inside Documents/Application. Web documents must share the server's origin. Any
// other scheme is refused.
bool HTML5ViewController::documentIsTrusted(const URL& documentURL) {
    namespace fs = std::filesystem;
    std::string scheme = documentURL.scheme();
    if (scheme == "file") {
        fs::path path(documentURL.path());
        if (!path.is_absolute()) return false;
        for (const auto& part : path)
            if (part == "..") return false;
        std::error_code ec;
        // With the error_code overload, a missing file or an unreadable path returns false instead
        // of throwing.
        if (!fs::is_regular_file(path, ec)) return false;
        // Links followed on both sides: the folder may itself be a link to the bundle's build.
        auto base = (platform::foundation::Home::documents() / "Application").string();
        return platform::foundation::SafePath::resolvesInside(base, path.string());
    }
    if (scheme == "http" || scheme == "https") {
        auto own = applicationServerOrigin();
        // When no server origin can be derived, no http or https document is trusted.
        return own && *own == originOf(documentURL);
    }
    return false;
}

void HTML5ViewController::webViewDidCreateJavaScriptContext(UIWebView& webView,
                                                             const std::shared_ptr<platform::js::JSContext>&) {
    std::string origin = originOf(webView.documentURL());
    bool otherSite = committedOrigin_ && *committedOrigin_ != origin;
    committedOrigin_ = origin;
    if (!otherSite) return;
    callbacksForEvents_.reset();
    temporaryCallbacksForEvents_.reset();
    // Clears the callbacks of both buttons, so the new site cannot receive their taps.
    backButtonWithCallback(std::nullopt);
    rightButtonWithCallback(std::nullopt, std::nullopt);
}

}  // namespace kestrane
