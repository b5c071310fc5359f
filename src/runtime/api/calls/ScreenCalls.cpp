/*
 * Page calls for alerts, screen freezing, screenshots, the splash screen and orientation, each
 * added to the call table by name in registerScreenCalls. Most of them act at once on an
 * application-wide service and then answer success. setOrientation works differently: it queues
 * the request in OrientationWaiters, answers success, and only then asks the manager to turn the
 * screen, so the queued recurring reply fires at the next device orientation notification.
 * OrientationWaiters is one shared instance, and it keeps its observer and the device's
 * orientation notifications only while at least one request is waiting.
 */
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIDevice.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/api/calls/OrientationNames.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/ScreenshotService.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIDevice;
using platform::uikit::UIInterfaceOrientation;

namespace {

std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }

void dismissAlert(const std::shared_ptr<APICallContext>& context) {
    // With no alert open, the call fails with a titled error instead of dismissing nothing and
    // answering success.
    if (!UIAlertViewDissmissFromAnyWhere::hasAlertOpen()) {
        if (const auto& failure = context->defaultFailureCallbackBlock())
            failure(Dictionary{{"errorTitle", "No Alert View Found"},
                               {"errorDescription", "There are no Alert Views being displayed"}});
        return;
    }
    // The button index is 0 when absent. A 64-bit value is clamped into int range, so 5000000000
    // becomes INT_MAX instead of wrapping.
    int index = 0;
    if (const Value* value = parameter(context, "buttonIndex"))
        index = static_cast<int>(std::clamp<int64_t>(integerValue(*value), INT_MIN, INT_MAX));
    UIAlertViewDissmissFromAnyWhere::dissmissWithButtonIndex(index, true);
    succeed(context);
}

void freeze(const std::shared_ptr<APICallContext>& context) {
    AnimationService::instance()->freezeWholeScreen();
    succeed(context);
}

void unfreeze(const std::shared_ptr<APICallContext>& context) {
    AnimationService::instance()->unfreezeWholeScreen();
    succeed(context);
}

void takeScreenshot(const std::shared_ptr<APICallContext>& context) {
    // The output form is passed on as given, or as "" when absent, and the encoded screenshot
    // comes back under "screenshot".
    succeed(context, Dictionary{{"screenshot", ScreenshotService::takeScreenshotAsBase64EncodedString(
                                                   optionalText(context, "output").value_or(""))}});
}

void setSplashScreenVisibility(const std::shared_ptr<APICallContext>& context) {
    const Value* visible = parameter(context, "visible");
    // Only a "visible" that is present and true shows the splash, so an absent parameter hides it.
    if (visible && boolValue(*visible)) manager()->showSplash();
    else manager()->hideSplash();
    succeed(context);
}

void setAllowedOrientation(const std::shared_ptr<APICallContext>& context) {
    const Value* rotations = parameter(context, "allowedRotations");
    // A missing or non-list "allowedRotations" gives mask 0, and that 0 is still applied.
    unsigned mask = rotations && rotations->is_array() ? orientationMaskFromArrayOfString(rotations->as_array()) : 0;
    // A context without a screen controller changes nothing but is still answered with success.
    if (const auto& screen = context->screenController()) {
        screen->setAllowedOrientationMask(mask);
        auto root = manager()->currentRootViewController();
        // The root's tab bar also gets the mask, but only when this screen sits inside it.
        if (root && root->isInsideTabBar(screen)) root->setTabBarAllowedOrientationMask(mask);
    }
    succeed(context);
}

// "setOrientation" requests waiting for the device's next turn. Each is
// answered once, at the first turn after it; the device generates orientation
// notifications only while one waits.
class OrientationWaiters : public std::enable_shared_from_this<OrientationWaiters> {
public:
    // There is a single shared instance, so every waiting request goes through one observer.
    static std::shared_ptr<OrientationWaiters> instance() { return Instances::get<OrientationWaiters>(); }

    void add(const std::shared_ptr<APICallContext>& context) {
        // Only the answer and a weak hold on the page: a page closed meanwhile
        // is neither kept alive until the turn nor answered at it.
        const auto& page = context->webViewController();
        // fromPage records whether a page existed when the request was added. A request made
        // without a page is still answered, while one whose page has since gone is skipped.
        waiting_.push_back(Waiter{context->defaultRecurringCallbackBlock(), page, page != nullptr});
        // Only the first waiter starts the notifications and registers the observer. Because
        // deviceTurned empties the list, the next add finds size 1 again and sets them up afresh.
        if (waiting_.size() > 1) return;
        device_ = UIDevice::currentDevice();
        device_->beginGeneratingDeviceOrientationNotifications();
        // The observer holds the waiters weakly, so the notification center does not keep them
        // alive. shared_from_this requires the instance to be owned by a shared_ptr, which
        // Instances::get provides.
        std::weak_ptr<OrientationWaiters> weak = shared_from_this();
        observer_ = NotificationCenter::defaultCenter().addObserver(
            platform::uikit::UIDeviceOrientationDidChangeNotification, [weak](const Notification&) {
                if (auto self = weak.lock()) self->deviceTurned();
            });
    }

private:
    void deviceTurned() {
        // Taken first: an answer may lead the page to wait again, for the turn after this one.
        auto answered = std::move(waiting_);
        // Clearing after the move leaves waiting_ in a known empty state for adds made during the
        // answers below.
        waiting_.clear();
        // The observer and the device notifications are torn down before any answer runs, so an
        // add made from inside a reply registers them again cleanly.
        NotificationCenter::defaultCenter().removeObserver(observer_);
        if (auto device = std::exchange(device_, nullptr)) device->endGeneratingDeviceOrientationNotifications();
        for (const auto& waiter : answered) {
            if (waiter.fromPage) {
                auto page = waiter.page.lock();
                // A waiter is skipped when its page has expired or its view was destroyed.
                if (!page || page->viewDestroyed()) continue;
            }
            // Each answer is an empty dictionary sent through the recurring reply, and a null
            // reply is passed over.
            if (waiter.recurring) waiter.recurring(Dictionary{});
        }
    }

    struct Waiter {
        // This is the context's recurring reply, kept so that the context itself need not be held.
        APICallContext::Reply recurring;
        std::weak_ptr<WebViewController> page;
        bool fromPage = false;
    };
    std::vector<Waiter> waiting_;
    std::shared_ptr<UIDevice> device_;
    // The token stays default until the first add registers the observer.
    NotificationCenter::Token observer_{};
};

void setOrientation(const std::shared_ptr<APICallContext>& context) {
    // An absent or unrecognised name maps to Unknown and fails before anything waits or turns.
    auto orientation = interfaceOrientationFromString(optionalText(context, "orientation").value_or(""));
    if (orientation == UIInterfaceOrientation::Unknown) return fail(context, "Unknown orientation");
    OrientationWaiters::instance()->add(context);
    // Answered before the device is told: a turn it takes at once answers the
    // waiting request, and the page hears the success first.
    succeed(context);
    // The orientation is handed to the manager as its int value.
    manager()->setOrientation(static_cast<int>(orientation));
}

}  // namespace

void registerScreenCalls(APICallTable& table) {
    table.add("dismissAlert", dismissAlert);
    table.add("freeze", freeze);
    table.add("unfreeze", unfreeze);
    table.add("takeScreenshot", takeScreenshot);
    table.add("setSplashScreenVisibility", setSplashScreenVisibility);
    table.add("setAllowedOrientation", setAllowedOrientation);
    table.add("setOrientation", setOrientation);
}

}  // namespace kestrane
