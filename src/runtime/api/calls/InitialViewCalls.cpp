#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/AnimationOptions.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kNotDefined = "Initial view is not defined in the application configuration";
constexpr const char* kTransitionFailed = "Transition failed.";

// Whether the initial view's screen sits in the window's controllers now.
bool initialViewShown(const std::shared_ptr<WebViewController>& page) {
    auto screen = page->screenController();
    return screen && screen->parentViewController();
}

// Reads p.animation and checks its names before the root changes anything, so
// an unknown name is answered rather than left to the root's log alone.
std::optional<Dictionary> animationFor(const std::shared_ptr<APICallContext>& context) {
    auto animation = parseAnimationOptions(context, parameter(context, "animation"));
    if (!animation) return std::nullopt;
    if (auto error = ApplicationViewController::animationDescriptionError(*animation)) {
        Log::error(*error);
        fail(context, kTransitionFailed);
        return std::nullopt;
    }
    return animation;
}

// The root's answer: {} once it is done; a refusal it found itself (another
// transition running, the application stopped) in its own words.
ApplicationViewController::InitialViewCompletion answer(const std::shared_ptr<APICallContext>& context) {
    return [context](bool succeeded, const std::string& error) {
        if (succeeded) return succeed(context);
        fail(context, error.empty() ? kTransitionFailed : error);
    };
}

// The root and the initial view's page; nothing, answered, when the application has no initial view.
struct InitialView {
    std::shared_ptr<ApplicationViewController> root;
    std::shared_ptr<WebViewController> page;
};
std::optional<InitialView> definedInitialView(const std::shared_ptr<APICallContext>& context) {
    auto manager = ApplicationManager::instance();
    InitialView found{manager->currentRootViewController(), manager->initialView()};
    if (found.root && found.page) return found;
    Log::error("initial view does not exists");
    fail(context, kNotDefined);
    return std::nullopt;
}

void showInitialView(const std::shared_ptr<APICallContext>& context) {
    auto initial = definedInitialView(context);
    if (!initial) return;
    if (initialViewShown(initial->page)) {
        Log::error("initial view is already being displayed");
        return fail(context, "Initial view is already being displayed");
    }
    auto animation = animationFor(context);
    if (!animation) return;
    initial->root->showInitialView(*animation, answer(context));
}

void dismissInitialView(const std::shared_ptr<APICallContext>& context) {
    auto initial = definedInitialView(context);
    if (!initial) return;
    if (!initialViewShown(initial->page)) return fail(context, "Initial view is not being displayed");
    auto animation = animationFor(context);
    if (!animation) return;
    initial->root->dismissInitialView(*animation, answer(context));
}

}  // namespace

void registerInitialViewCalls(APICallTable& table) {
    table.add("showInitialView", showInitialView);
    table.add("dismissInitialView", dismissInitialView);
}

}  // namespace kestrane
