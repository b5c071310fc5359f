/*
 * Page calls that control the status bar: registering a tap handler, hiding the bar, and showing
 * it with a style. Each call answers success once its change is made. The tap handler differs from
 * the others because it answers again through the recurring reply at every later tap.
 */
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UINavigationController.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

// These are the style values given to showStatusBarWithStyle. "light" picks 1, and anything else,
// including an absent style, picks 0.
constexpr int64_t kDefaultStyle = 0;
constexpr int64_t kLightContentStyle = 1;

// Every later tap is sent through recur, the context's recurring reply, and the call itself
// answers success at once.
void setupStatusBarOnTap(const std::shared_ptr<APICallContext>& context) {
    // Tied to the page, so that a closed page is not called for later taps.
    ApplicationManager::instance()->addStatusBarTapHandler(
        [context](const Dictionary& result) { recur(context, result); }, context->webViewController());
    succeed(context);
}

void hideStatusBar(const std::shared_ptr<APICallContext>& context) {
    ApplicationManager::instance()->hideStatusBar();
    succeed(context);
}

void showStatusBar(const std::shared_ptr<APICallContext>& context) {
    int64_t style = optionalText(context, "style") == "light" ? kLightContentStyle : kDefaultStyle;
    ApplicationManager::instance()->showStatusBarWithStyle(style);
    // Hiding and showing the layer's bar again lays it out under the bar that came back.
    if (const auto& layer = context->layerController()) {
        const auto& options = layer->layerOptions();
        auto navigation = layer->navigationController();
        // The bar is toggled only when the layer has a navigation controller and its options do
        // not hide the bar; null options count as not hiding it.
        if (navigation && !(options && options->hidesNavigationBar())) {
            navigation->setNavigationBarHidden(true, false);
            navigation->setNavigationBarHidden(false, false);
        }
    }
    succeed(context);
}

}  // namespace

// Each name maps to the method of the same name.
void registerStatusBarCalls(APICallTable& table) {
    table.add("setupStatusBarOnTap", setupStatusBarOnTap);
    table.add("hideStatusBar", hideStatusBar);
    table.add("showStatusBar", showStatusBar);
}

}  // namespace kestrane
