/*
 * Runs the performTransition page call. It reads curve, transition and duration, then animates the
 * calling page's layer view through the AnimationService singleton. It answers success at once,
 * and sends the recurring callback with "animationEnded" when the animation ends. While
 * transitions run, the screen's view shows the page's background colour. A process-wide map keyed
 * by view address keeps the screen's own colour and a count of running transitions, so each
 * lendColour needs exactly one matching returnColour.
 */
#include <map>
#include <memory>
#include <optional>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIView.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/AnimationOptions.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIColor;
using platform::uikit::UIView;

namespace {

constexpr const char* kTransitionFailed = "Transition failed.";

// A screen's own background colour while transitions of its pages run: kept
// from the first until the last has ended, so overlapping transitions do not
// leave the page's colour behind.
struct BorrowedColour {
    // Detects a new view created at a freed view's address: a mismatch with the key's view means
    // the entry is stale.
    std::weak_ptr<UIView> view;
    std::optional<UIColor> own;
    // Lends not yet returned; two overlapping transitions give 2, and only the second return
    // restores the colour.
    int running = 0;
};
std::map<const UIView*, BorrowedColour>& borrowedColours() {
    static std::map<const UIView*, BorrowedColour> colours;
    return colours;
}

void lendColour(const std::shared_ptr<UIView>& view, const std::optional<UIColor>& colour) {
    auto& entry = borrowedColours()[view.get()];
    // A fresh entry (operator[] default-constructs running 0) or a stale one saves the current
    // colour. A second overlapping lend keeps the first saved colour, which is the screen's own
    // and not the page colour already lent.
    if (entry.running == 0 || entry.view.lock() != view) entry = BorrowedColour{view, view->backgroundColor(), 0};
    ++entry.running;
    view->setBackgroundColor(colour);
}

void returnColour(const std::shared_ptr<UIView>& view) {
    auto& colours = borrowedColours();
    auto it = colours.find(view.get());
    // A view never lent, or a different view now at the same address, is left untouched.
    if (it == colours.end() || it->second.view.lock() != view) return;
    if (--it->second.running > 0) return;
    view->setBackgroundColor(it->second.own);
    colours.erase(it);
}

void performTransition(const std::shared_ptr<APICallContext>& context) {
    auto options = parseAnimationOptions(context, context->message().if_contains("parameters"));
    if (!options) return;
    const auto& layer = context->layerController();
    if (!layer) {
        Log::error("performTransition: the calling page has no layer to animate");
        return fail(context, kTransitionFailed);
    }
    // The screen shows the page's colour through the transition instead of its own.
    std::shared_ptr<UIView> screenView;
    if (const auto& screen = context->screenController()) screenView = screen->view();
    if (screenView) {
        const auto& page = context->webViewController();
        auto webView = page ? page->webView() : nullptr;
        lendColour(screenView, webView ? webView->backgroundColor() : screenView->backgroundColor());
    }
    // Only a refusal reported before transitionWithView returns keeps the success answer below
    // from being sent.
    auto refused = std::make_shared<bool>(false);
    AnimationService::instance()->transitionWithView(
        layer->view(), *options,
        [context, screenView] {
            if (screenView) returnColour(screenView);
            recur(context, Dictionary{{"event", "animationEnded"}});
        },
        [context, screenView, refused](const AnimationService::Error& error) {
            *refused = true;
            Log::error(error.message());
            if (screenView) returnColour(screenView);
            fail(context, kTransitionFailed);
        });
    if (!*refused) succeed(context);
}

}  // namespace

void registerAnimationCalls(APICallTable& table) {
    table.add("performTransition", performTransition);
}

}  // namespace kestrane
