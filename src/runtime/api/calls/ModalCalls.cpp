#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewAnimator.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/api/calls/OrientationNames.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/PreviewFileService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kCannotOpen = "Cannot open modal while another transition is in progress";
constexpr const char* kCannotClose = "Cannot close modal while another transition is in progress";
constexpr const char* kNoModals = "No modals are open";
constexpr const char* kModalShown = "Cannot open modal while another modal is shown over this screen";
// A chain of modals cannot loop, but a bound keeps a broken one from hanging the caller.
constexpr int kLongestChain = 64;


bool flag(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    const Value* value = parameter(context, key);
    return value && boolValue(*value);
}

// The screen that presents a modal for a page without a screen of its own (a
// drawer's page): the selected tab, while a drawer is open.
std::shared_ptr<ScreenController> screenBehindOpenDrawer() {
    auto controller = currentRoot();
    auto drawers = controller ? controller->drawerController() : nullptr;
    if (!drawers || drawers->openSide() == platform::uikit::UIDrawerContainerController::None) return nullptr;
    auto tabs = std::dynamic_pointer_cast<platform::uikit::UITabBarController>(drawers->centerViewController());
    if (!tabs) tabs = controller->tabBarController();
    return tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
}

// Presents the modal; false when the request was refused (and answered so).
bool openModalImpl(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen) screen->setNavigationInProgress(true);
    auto refuse = [&](const std::string& text) {
        if (screen) screen->setNavigationInProgress(false);
        fail(context, text);
        return false;
    };
    auto options = LayerOptions::optionsFromDictionary(parameters(context));
    // Modals have no bar unless the page asks for one.
    if (!parameter(context, "hidesNavigationBar")) options->setHidesNavigationBar(true);
    const Value* rotations = parameter(context, "allowedRotations");
    options->setAllowedOrientationMask(rotations && rotations->is_array()
                                           ? orientationMaskFromArrayOfString(rotations->as_array())
                                           : 0);

    // Chosen before any page is made, so a refusal leaves no page behind.
    auto presenter = screen ? screen : screenBehindOpenDrawer();
    if (!presenter) return refuse("Cannot display modal in the absense of a view stack.");
    // The platform refuses a second presentation from where one is shown: say
    // so rather than answer for a modal that never comes.
    if (presenter->presentedViewController()) return refuse(kModalShown);

    auto controller = currentRoot();
    std::shared_ptr<WebViewController> page;
    if (const Value* identifier = parameter(context, "id")) {
        auto key = stringValue(*identifier).value_or("");
        if (controller) {
            const auto& preloads = controller->preloadedWebViewControllers();
            if (auto it = preloads.find(key); it != preloads.end()) page = it->second;
        }
        if (!page) return refuse("Could not find a preloaded webview with the identifier provided");
        if (page->parentViewController())
            return refuse("Cannot open a preloaded webview which is currently in use elsewhere in the application");
    } else {
        const Value* location = parameter(context, "url");
        if (!location || !location->is_string()) return refuse("WebView location is required");
        auto url = ApplicationPaths::instance()->URLWithApplicationResourceString(std::string(location->as_string()));
        if (!url) return refuse("Invalid location");
        page = WebViewController::controllerWithURL(url);
    }
    presenter->presentModalWithWebViewController(page, options);
    succeed(context);
    return true;
}

// "openModal" requests waiting for the running modal transition to end. One
// resumes per finished transition, on the run-loop turn after it (when the
// transition's completions have run and the manager's count is settled), and
// checks the guards again.
class ModalTransitionWaiters : public std::enable_shared_from_this<ModalTransitionWaiters> {
public:
    static std::shared_ptr<ModalTransitionWaiters> instance() { return Instances::get<ModalTransitionWaiters>(); }
    ~ModalTransitionWaiters() { NotificationCenter::defaultCenter().removeObserver(observer_); }

    void add(const std::shared_ptr<APICallContext>& context) {
        waiting_.push_back(context);
        if (observer_) return;
        std::weak_ptr<ModalTransitionWaiters> weak = shared_from_this();
        observer_ = NotificationCenter::defaultCenter().addObserver(
            platform::uikit::UIViewAnimationDidStopNotification, [weak](const Notification& n) {
                if (stringAtKeyPath(n.userInfo, "name") != platform::uikit::UIModalTransitionAnimationName) return;
                RunLoop::main().post([weak] {
                    if (auto self = weak.lock()) self->resumeOne();
                });
            });
    }

private:
    // The first waiting request runs; when it is refused (no transition
    // starts), the next one gets its turn at once rather than wait for nothing.
    void resumeOne() {
        while (!waiting_.empty()) {
            auto context = waiting_.front();
            waiting_.pop_front();
            // A page that died while it waited gets no modal, and no answer.
            if (const auto& page = context->webViewController(); page && page->viewDestroyed()) continue;
            const auto& screen = context->screenController();
            if (screen && screen->navigationInProgress()) {
                fail(context, kCannotOpen);
                continue;
            }
            if (ApplicationManager::instance()->hasModalAnimationInProgress()) {
                // Another transition runs already: first in line for its end.
                waiting_.push_front(context);
                return;
            }
            // A presentation without animation ends with no transition to wait
            // for: the next one in line goes on now rather than wait for nothing.
            if (openModalImpl(context) && !flag(context, "disableAnimation")) break;
        }
        if (waiting_.empty()) NotificationCenter::defaultCenter().removeObserver(observer_);
    }

    std::deque<std::shared_ptr<APICallContext>> waiting_;
    NotificationCenter::Token observer_{};
};

void openModal(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen && screen->navigationInProgress()) return fail(context, kCannotOpen);
    if (ApplicationManager::instance()->hasModalAnimationInProgress()) {
        if (flag(context, "waitTransitionEnd")) return ModalTransitionWaiters::instance()->add(context);
        return fail(context, kCannotOpen);
    }
    openModalImpl(context);
}

// The chain of screens the caller's screen belongs to: its top (the last one
// presented) and its first screen (the lowest one reached by presenting links).
struct ModalChain {
    std::shared_ptr<ScreenController> top;
    std::shared_ptr<ScreenController> first;
};

ModalChain modalChain(const std::shared_ptr<ScreenController>& screen) {
    ModalChain chain{screen, screen};
    for (int i = 0; i < kLongestChain; ++i) {
        auto next = chain.top->presentedScreenController();
        if (!next) break;
        chain.top = next;
    }
    chain.first = chain.top;
    for (int i = 0; i < kLongestChain; ++i) {
        auto below = chain.first->presentingScreenController();
        if (!below) break;
        chain.first = below;
    }
    return chain;
}

bool isPresented(const std::shared_ptr<ScreenController>& screen) {
    auto presenter = screen->presentingViewController();
    return presenter && presenter->presentedViewController();
}

// The caller's chain when it may be closed; otherwise the refusal is answered.
std::optional<ModalChain> closableChain(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (!screen) {
        fail(context, kNoModals);
        return std::nullopt;
    }
    auto chain = modalChain(screen);
    if (chain.first->navigationInProgress() || chain.top->navigationInProgress()) {
        fail(context, kCannotClose);
        return std::nullopt;
    }
    if (!isPresented(chain.first)) {
        fail(context, kNoModals);
        return std::nullopt;
    }
    return chain;
}

void closeModal(const std::shared_ptr<APICallContext>& context) {
    bool animated = !flag(context, "disableAnimation");
    auto chain = closableChain(context);
    if (!chain) return;
    chain->top->dismissViewControllerAnimated(animated, [context] { succeed(context); });
}

// Dismisses the screens one by one, the first of the list first; only the last
// dismissal animates (when `animated`). The completion runs after the last.
void chainDismissModalCalls(std::shared_ptr<std::deque<std::shared_ptr<ScreenController>>> screens, bool animated,
                            std::function<void()> completion) {
    if (screens->empty()) {
        if (completion) completion();
        return;
    }
    auto screen = screens->front();
    screens->pop_front();
    screen->dismissViewControllerAnimated(animated && screens->empty(), [screens, animated, completion] {
        chainDismissModalCalls(screens, animated, completion);
    });
}

void closeAllModal(const std::shared_ptr<APICallContext>& context) {
    bool animated = !flag(context, "disableAnimation");
    auto chain = closableChain(context);
    if (!chain) return;
    // Every presented screen of the chain, the top first: a dismissal asked of a
    // screen that presents another takes only what it presents, so going down
    // from the top closes each modal in turn. A tab is not presented and stays.
    auto screens = std::make_shared<std::deque<std::shared_ptr<ScreenController>>>();
    auto current = chain->top;
    for (int i = 0; current && i < kLongestChain && isPresented(current); ++i) {
        screens->push_back(current);
        current = current->presentingScreenController();
    }
    chainDismissModalCalls(screens, animated, [context] { succeed(context); });
}

void previewFile(const std::shared_ptr<APICallContext>& context) {
    const Value* path = parameter(context, "filenameWithPath");
    PreviewFileService::instance()->previewFile(path ? stringValue(*path) : std::nullopt,
                                                context->defaultSuccessCallbackBlock(),
                                                context->defaultFailureCallbackBlock(), context->layerController());
}

}  // namespace

void registerModalCalls(APICallTable& table) {
    table.add("openModal", openModal);
    table.add("closeModal", closeModal);
    table.add("closeAllModal", closeAllModal);
    table.add("previewFile", previewFile);
}

}  // namespace kestrane
