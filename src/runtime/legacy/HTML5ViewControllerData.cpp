/*
 * Implements the controller operations that the bridge's handlers call for assets, documents,
 * remote data, location, device facts, user details and pictures. Most follow one pattern. First
 * the page's success and failure callback texts are registered as temporary listeners on fixed
 * event names. Then the work is done, often asynchronously through AssetService, SessionService, a
 * location manager or the image picker. Finally sendEvent delivers arguments encoded as JavaScript
 * string literals or JSON text. Asynchronous completions hold only a weak pointer and do nothing
 * for the page once the controller is gone. Remote storage differs: its callback texts are used
 * directly as event names.
 */
#include <atomic>
#include <system_error>

#include <boost/json/parse.hpp>

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIDevice.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"

// Data and device operations: assets, documents, remote storage, location,
// device information, user details and pictures.

namespace kestrane {

using platform::foundation::Dictionary;
using platform::foundation::Log;
using platform::foundation::RunLoop;
using platform::foundation::Seconds;
using platform::foundation::str;
using platform::foundation::UserDefaults;
using platform::foundation::writeJSON;
using platform::location::CLLocation;
using platform::location::CLLocationError;
using platform::location::CLLocationManager;
using Arguments = std::vector<std::string>;

namespace {

// The user-defaults key under which resolveDeviceInformation keeps its generated UUID.
constexpr const char* kPersistedUUIDKey = "persistedUUID";
// Deeper than the JSON reader's usual 32 levels: a page gets back what it stored.
constexpr std::size_t kMaxDocumentDepth = 256;

// Page text in a log line ("(null)" when missing); the log escapes what it holds.
std::string logged(const std::optional<std::string>& text) { return text ? *text : "(null)"; }
// A key as the page's argument lists show it: quoted.
std::string loggedKey(const std::optional<std::string>& key) { return key ? "'" + logged(key) + "'" : "(null)"; }
// Redacts the URL before it reaches a log line.
std::string loggedURL(const std::optional<std::string>& url) {
    return url ? logged(BaseService::redactedURL(*url)) : "(null)";
}

// A JSON text as that value (nulls kept: the page gets what it stored), or
// nothing. The writer escapes U+2028 and U+2029, so no text ends the statement.
std::optional<std::string> jsonArgument(const std::string& text) {
    // Any parse error, including nesting deeper than 256 levels, yields nullopt. A valid text is
    // written back out as JSON. For example, {"a":1} reaches the page as an object, while the text
    // hello is not JSON and gives nullopt.
    boost::json::error_code error;
    boost::json::parse_options options;
    options.max_depth = kMaxDocumentDepth;
    platform::foundation::Value value = boost::json::parse(text, error, {}, options);
    if (error) return std::nullopt;
    return writeJSON(value);
}

}  // namespace

// A process-wide counter shared by all controllers: the first call returns 1, the next 2, and so
// on.
int64_t HTML5ViewController::nextFeatureSerial() {
    static std::atomic<int64_t> last{0};
    return ++last;
}

// Missing or empty callbacks are skipped, with a log line, by addEventListener.
void HTML5ViewController::registerTemporaryListener(const char* event, const std::optional<std::string>& callback) {
    addEventListener(std::string(event), callback, true);
}

// --- assets and documents -------------------------------------------------------------------------

void HTML5ViewController::loadAsset(const std::optional<std::string>& assetURL,
                                    const std::optional<std::string>& successCallback,
                                    const std::optional<std::string>& failureCallback) {
    // Registration comes before the fetch, so a completion that runs at once still finds the
    // listeners.
    registerTemporaryListener("assetLoaded", successCallback);
    registerTemporaryListener("assetLoadingFailed", failureCallback);
    // The completions hold the controller weakly, so a pending fetch does not keep a closed page
    // alive.
    std::weak_ptr<HTML5ViewController> weak = self();
    AssetService::instance()->fetchAssetWithURL(
        assetURL,
        [weak, assetURL](const std::string& path) {
            auto page = weak.lock();
            if (!page) return;
            // A missing asset URL is sent as an empty string literal.
            page->sendEvent("assetLoaded",
                            Arguments{*stringByAddingHyphensToString(assetURL.value_or("")),
                                      *stringByAddingHyphensToString(path)});
        },
        [weak](const std::optional<std::string>& url) {
            StructuredLog::info("failed loading asset " + loggedURL(url));
            auto page = weak.lock();
            if (!page) return;
            Arguments arguments;
            // Without a URL the failure event carries an empty argument list, so the callback runs
            // as "cb();".
            if (url) arguments.push_back(*stringByAddingHyphensToString(url));
            page->sendEvent("assetLoadingFailed", arguments);
        });
}

void HTML5ViewController::saveDocument(const std::optional<std::string>& document, bool isLocal,
                                       const std::optional<std::string>& key, bool isTemporary, int64_t expirationTime,
                                       const std::optional<std::string>& successCallback,
                                       const std::optional<std::string>& failureCallback) {
    // Both are registered before validation, so an early failure still reaches the page's failure
    // callback.
    registerTemporaryListener("documentSaved", successCallback);
    registerTemporaryListener("documentSavingFailed", failureCallback);
    Arguments keyArgument;
    if (key) keyArgument.push_back(*stringByAddingHyphensToString(key));
    if (!document || !key) {
        StructuredLog::info("CANNOT SAVE DOCUMENT SINCE THE DOCUMENT OR IT'S KEY IS NULL");
        // When the key is missing the argument list is empty.
        sendEvent("documentSavingFailed", keyArgument);
        return;
    }
    auto path = AssetService::instance()->saveDocument(*document, *key, isLocal, isTemporary, expirationTime);
    if (!path) {
        // The asset service wrote nothing (and logged why).
        sendEvent("documentSavingFailed", keyArgument);
        return;
    }
    // front() is valid here: the key is present, so keyArgument holds exactly one element.
    sendEvent("documentSaved", Arguments{keyArgument.front(), *stringByAddingHyphensToString(path)});
}

void HTML5ViewController::loadDocumentWithKey(const std::optional<std::string>& key,
                                              const std::optional<std::string>& successCallback,
                                              const std::optional<std::string>& failureCallback) {
    registerTemporaryListener("documentLoaded", successCallback);
    registerTemporaryListener("documentLoadingFailed", failureCallback);
    if (!key) {
        StructuredLog::info("CANNOT LOAD DOCUMENT SINCE THE NAME IS NIL");
        // A missing key fails with no arguments. A key that is not found fails with the quoted
        // key.
        sendEvent("documentLoadingFailed", Arguments{});
        return;
    }
    std::string quotedKey = *stringByAddingHyphensToString(key);
    auto document = AssetService::instance()->getLocalDocumentWithName(*key);
    if (!document) {
        StructuredLog::info("DOCUMENT NOT FOUND WITH GIVEN KEY " + loggedKey(key));
        sendEvent("documentLoadingFailed", Arguments{quotedKey});
        return;
    }
    StructuredLog::info("DOCUMENT WAS FOUND WITH KEY " + loggedKey(key));
    // JSON arrives as its value; any other text as a string, never as code.
    auto value = jsonArgument(*document);
    sendEvent("documentLoaded", Arguments{quotedKey, value ? *value : *stringByAddingHyphensToString(document)});
}

// --- remote data ----------------------------------------------------------------------------------

void HTML5ViewController::loadRemoteCollection(const std::optional<std::string>& baseURL,
                                               const std::optional<std::string>& collectionName,
                                               const std::vector<std::string>& parameters,
                                               const std::string& username, const std::string& password,
                                               const std::optional<std::string>& successCallback,
                                               const std::optional<std::string>& failureCallback) {
    // names carries the base URL literal and, once checked, the collection name literal. Every
    // answer repeats them.
    registerTemporaryListener("remoteDocumentLoaded", successCallback);
    registerTemporaryListener("remoteDocumentLoadingFailed", failureCallback);
    Arguments names;
    if (baseURL) names.push_back(*stringByAddingHyphensToString(baseURL));
    if (!baseURL) {
        StructuredLog::info("CANNOT LOAD COLLECTION SINCE THE BASEURL IS NIL");
        sendEvent("remoteDocumentLoadingFailed", names);
        return;
    }
    if (!collectionName) {
        StructuredLog::info("CANNOT LOAD COLLECTION SINCE COLLECTION NAME IS NIL");
        sendEvent("remoteDocumentLoadingFailed", names);
        return;
    }
    names.push_back(*stringByAddingHyphensToString(collectionName));
    std::weak_ptr<HTML5ViewController> weak = self();
    AssetService::instance()->getRemoteCollection(
        baseURL, collectionName, parameters, false, username, password,
        [weak, names](const std::string& answer) {
            auto page = weak.lock();
            if (!page) return;
            // An answer that is not JSON is reported as a failure, never as a string.
            auto value = jsonArgument(answer);
            if (!value) {
                StructuredLog::info("The remote collection's answer is not JSON");
                page->sendEvent("remoteDocumentLoadingFailed", names);
                return;
            }
            Arguments arguments = names;
            arguments.push_back(*value);
            page->sendEvent("remoteDocumentLoaded", arguments);
        },
        [weak, names](const std::optional<std::string>&) {
            if (auto page = weak.lock()) page->sendEvent("remoteDocumentLoadingFailed", names);
        });
}

void HTML5ViewController::loadToRemoteStorage(const std::optional<std::string>& url,
                                              const std::optional<std::string>& successCallback,
                                              const std::optional<std::string>& failureCallback, bool forceReload) {
    // No temporary listener is registered here. The callback texts are event names, so something
    // runs only if the page registered a listener under that name.
    if (!url) {
        Log::info("CANNOT LOAD TO REMOTE STORAGE SINCE THE URL IS NIL");
        if (failureCallback && !failureCallback->empty()) sendEvent(*failureCallback, Arguments{});
        return;
    }
    auto assets = AssetService::instance();
    // A file already in remote storage answers success at once unless forceReload is set.
    if (!forceReload && assets->remoteStorageFileExists(*url)) {
        Log::info("file already exists in URL:" + loggedURL(url));
        loadToRemoteStorageSuccessful(successCallback, *url);
        return;
    }
    std::weak_ptr<HTML5ViewController> weak = self();
    assets->saveFileToLocalStorageWithURL(
        *url,
        [weak, successCallback, url = *url](const std::string&) {
            if (auto page = weak.lock()) page->loadToRemoteStorageSuccessful(successCallback, url);
        },
        [weak, failureCallback, url = *url](const std::string&) {
            if (auto page = weak.lock()) page->loadToRemoteStorageFailed(failureCallback, url);
        },
        forceReload);
}

// The page learns the outcome from the event its callback text names.
void HTML5ViewController::loadToRemoteStorageSuccessful(const std::optional<std::string>& text,
                                                        const std::string& url) {
    Log::info("loadToRemoteStorageSuccessful: " + logged(text) + " with url:" + loggedURL(url));
    // An empty or missing callback text sends nothing.
    if (text && !text->empty()) sendEvent(*text, Arguments{*stringByAddingHyphensToString(url)});
}

void HTML5ViewController::loadToRemoteStorageFailed(const std::optional<std::string>& text, const std::string& url) {
    Log::info("loadToRemoteStorageFailed: " + logged(text) + " with url:" + loggedURL(url));
    if (text && !text->empty()) sendEvent(*text, Arguments{*stringByAddingHyphensToString(url)});
}

// --- location -------------------------------------------------------------------------------------

void HTML5ViewController::cancelLocationTimeOut() {
    // A timer id of 0 means no time-out is pending.
    if (locationTimer_) RunLoop::main().cancel(locationTimer_);
    locationTimer_ = 0;
}

void HTML5ViewController::resolveUserLocation() {
    // A new request ends the old one: its manager and its time-out.
    cancelLocationTimeOut();
    if (locationManager_) {
        // The old manager's delegate is cleared before it stops, so it cannot report into this
        // controller again.
        locationManager_->setDelegate({});
        locationManager_->stopUpdatingLocation();
    }
    locationManager_ = CLLocationManager::create();
    std::weak_ptr<HTML5ViewController> weak = self();
    locationManager_->setDelegate(weak);
    // While this flag is set, the first of the time-out, a fix or an error decides the outcome;
    // later ones are ignored.
    waitingForLocation_ = true;
    // The timer clears its id before reporting, so cancelLocationTimeOut does not cancel a timer
    // that has already fired. It then reports failure.
    locationTimer_ = RunLoop::main().postAfter(Seconds(kLocationTimeout), [weak] {
        auto page = weak.lock();
        if (!page) return;
        page->locationTimer_ = 0;
        page->stopUpdatingLocation(std::nullopt);
    });
    // Updates start only after the time-out is armed.
    locationManager_->startUpdatingLocation();
}

void HTML5ViewController::stopUpdatingLocation(const std::optional<CLLocation>& location) {
    // A second outcome for the same request is ignored.
    if (!waitingForLocation_) return;
    waitingForLocation_ = false;
    cancelLocationTimeOut();
    if (locationManager_) locationManager_->stopUpdatingLocation();
    if (!location) {
        sendEvent("userLocationResolvingFailed");
        return;
    }
    // Latitude and longitude are joined with a comma and sent as one string literal, not as two
    // numbers.
    std::string position = platform::foundation::sixDecimalText(location->latitude) + "," +
                           platform::foundation::sixDecimalText(location->longitude);
    sendEvent("userLocationResolved", Arguments{*stringByAddingHyphensToString(position)});
}

void HTML5ViewController::locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& newLocation,
                                                             const std::optional<CLLocation>& oldLocation) {
    // Reports from a manager that has been replaced are ignored.
    if (&manager != locationManager_.get()) return;
    // The first fix after a start is often a stale cached one.
    if (!oldLocation) return;
    stopUpdatingLocation(newLocation);
}

void HTML5ViewController::locationManagerDidFailWithError(CLLocationManager& manager, const CLLocationError&) {
    if (&manager != locationManager_.get()) return;
    StructuredLog::info("Locationmanager failed in getting the location");
    stopUpdatingLocation(std::nullopt);
}

// --- device and server facts ----------------------------------------------------------------------

void HTML5ViewController::resolveDeviceInformation() {
    UserDefaults& defaults = UserDefaults::standard();
    std::optional<std::string> uuid = defaults.stringForKey(kPersistedUUIDKey);
    // A missing or empty stored UUID is replaced once, saved and synchronized, so later calls
    // reuse it.
    if (!uuid || uuid->empty()) {
        uuid = platform::foundation::UUID::UUIDString();
        defaults.setString(kPersistedUUIDKey, *uuid);
        defaults.synchronize();
    }
    auto device = platform::uikit::UIDevice::currentDevice();
    // The dictionary is written as JSON text, so the page receives an object, not a string.
    Dictionary information{{"uuid", *uuid}, {"deviceModel", device->model()}, {"osVersion", device->systemVersion()}};
    if (auto feature = StateManager::instance()->currentFeature()) {
        // featureID is present only when there is a current feature and it has an id.
        if (auto id = feature->featureId()) information["featureID"] = *id;
    }
    // No listener is registered here: only listeners the page added itself for "DeviceInformation"
    // run.
    sendEvent("DeviceInformation", Arguments{writeJSON(information)});
}

void HTML5ViewController::resolveEndPointURLWithSuccessCallback(const std::optional<std::string>& successCallback) {
    registerTemporaryListener("EndpointURLResolved", successCallback);
    // The event is sent in the same call, so the temporary listener is consumed immediately.
    sendEvent("EndpointURLResolved", Arguments{*stringByAddingHyphensToString(StateManager::instance()->baseURL())});
}

void HTML5ViewController::resolveServerHostWithSuccessCallback(const std::optional<std::string>& successCallback) {
    registerTemporaryListener("ServerHostResolved", successCallback);
    Arguments arguments;
    // Without a stored host the callback runs with no arguments.
    if (auto host = UserDefaults::standard().stringForKey(AppSelectionViewController::kServerHostKey))
        arguments.push_back(*stringByAddingHyphensToString(host));
    sendEvent("ServerHostResolved", arguments);
}

void HTML5ViewController::resolveFeatureIDWithSuccessCallback(const std::optional<std::string>& successCallback) {
    registerTemporaryListener("FeatureIDResolved", successCallback);
    // Sends this controller's serial as an unquoted number, not the current feature's id.
    std::string id = std::to_string(featureSerial_);
    Log::info(id);
    sendEvent("FeatureIDResolved", Arguments{id});
}

// Nothing sends "UDIDResolved": the registration waits.
void HTML5ViewController::resolveUDIDWithSuccessCallback(const std::optional<std::string>& successCallback) {
    registerTemporaryListener("UDIDResolved", successCallback);
}

// --- user details ---------------------------------------------------------------------------------

void HTML5ViewController::resolveUserDetailsWithLinkType(const std::optional<std::string>& linkType,
                                                         const std::optional<std::string>& title,
                                                         const std::optional<std::string>& message,
                                                         const std::optional<std::string>& successCallback,
                                                         const std::optional<std::string>& failureCallback) {
    // A missing or unknown link type returns before any registration, so the page gets no answer
    // at all.
    if (linkType != SessionService::kSocialLinkType && linkType != SessionService::kMakerLinkType) {
        StructuredLog::info(str("user information cannot be fetched with given linktype: ", logged(linkType),
                                ". Possible link types are ", SessionService::kSocialLinkType, " and ",
                                SessionService::kMakerLinkType));
        return;
    }
    registerTemporaryListener("UserDetailsResolved", successCallback);
    registerTemporaryListener("UserDetailResolvingFailed", failureCallback);
    const std::string type = *linkType;
    auto session = SessionService::instance();
    // Details already known answer at once, without showing the login.
    if (auto details = session->userDetailsWithType(type)) {
        sendEvent("UserDetailsResolved", Arguments{writeJSON(*details)});
        return;
    }
    StructuredLog::info(str("User details are missing for link type ", type, ", login needed"));
    std::weak_ptr<HTML5ViewController> weak = self();
    session->displayLoginWithType(
        type, title.value_or(""), message.value_or(""),
        [weak, type](const Dictionary& record) {
            StructuredLog::info(str("Got session: ", writeJSON(SessionService::redactedSession(record))));
            if (auto page = weak.lock()) {
                // After a login the details are read again. If they are still missing the page
                // gets "login_failed".
                if (auto details = SessionService::instance()->userDetailsWithType(type))
                    page->sendEvent("UserDetailsResolved", Arguments{writeJSON(*details)});
                else
                    page->sendEvent("UserDetailResolvingFailed",
                                    Arguments{*stringByAddingHyphensToString(std::string("login_failed"))});
            }
            // The login view is hidden even when the page is gone.
            StateManager::instance()->hideLoginView();
        },
        [weak](const LegacyError& error) {
            StructuredLog::info(str("Getting session failed with error: ", BaseService::describe(error)));
            if (auto page = weak.lock()) {
                // Only a cancelled login is reported as "user_cancelled". Every other error is
                // "login_failed".
                std::string reason = error.code == LegacyError::kLoginCancelled ? "user_cancelled" : "login_failed";
                page->sendEvent("UserDetailResolvingFailed", Arguments{*stringByAddingHyphensToString(reason)});
            }
            // The overlay would stay over a page that has had its answer.
            StateManager::instance()->hideLoginView();
        });
}

// --- pictures and focus ---------------------------------------------------------------------------

void HTML5ViewController::takePictureWithSuccessCallback(const std::optional<std::string>& successCallback,
                                                         bool useCamera) {
    registerTemporaryListener("PictureTaken", successCallback);
    auto picker = ImagePicker::instance();
    // The picker reports back to this controller, which delivers the result through
    // pictureTakenWithParameters.
    picker->setDelegate(std::static_pointer_cast<ImagePickerDelegate>(self()));
    picker->showPickerUsingCamera(useCamera);
}

void HTML5ViewController::pictureTakenWithParameters(const std::vector<std::string>& parameters) {
    // The parameters are passed on as script text unchanged; nothing is encoded here.
    sendEvent("PictureTaken", parameters);
}

// The callback text is not registered: the page listens to the event itself.
void HTML5ViewController::resolveViewHasFocusWithCallback(const std::optional<std::string>&) {
    // Only listeners the page registered for this event run.
    sendEvent("ViewHasFocusResolved");
}

}  // namespace kestrane
