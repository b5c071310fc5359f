/*
 * Builds a layer's options record from a page's parameter dictionary and answers whether the
 * bottom bar is hidden. Every key is read through scalarAt, so a list, a dictionary or null counts
 * as absent. Flags, durations and names then go through their own conversions, and durations are
 * kept between 0 and the animation service's longest duration. hidesBottomBar also asks the
 * application manager for the current application each time it is called.
 */
#include "runtime/ui/LayerOptions.h"

#include <algorithm>
#include <cmath>

#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationManager.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

// A number or a text; anything else (a list, a dictionary, null) counts as absent.
const Value* scalarAt(const Dictionary& dictionary, std::string_view keyPath) {
    const Value* value = valueAtKeyPath(dictionary, keyPath);
    // A boolean also passes as a scalar, so a true or false value reaches the flag and duration
    // readers as well as the number and text readers.
    if (!value || !(isNumber(*value) || value->is_string() || value->is_bool())) return nullptr;
    return value;
}

bool flagAt(const Dictionary& dictionary, std::string_view keyPath) {
    const Value* value = scalarAt(dictionary, keyPath);
    return value && boolValue(*value);
}

double durationAt(const Dictionary& dictionary, std::string_view keyPath) {
    const Value* value = scalarAt(dictionary, keyPath);
    double seconds = value ? doubleValue(*value) : 0;
    // NaN fails every comparison, so it is tested on its own. For example, -2 or NaN gives 0. An
    // infinite value passes this test and is cut by the min below.
    if (std::isnan(seconds) || seconds < 0) return 0;
    return std::min(seconds, AnimationService::kLongestDuration);
}

std::optional<std::string> textAt(const Dictionary& dictionary, std::string_view keyPath) {
    const Value* value = scalarAt(dictionary, keyPath);
    return value ? stringValue(*value) : std::nullopt;
}

}  // namespace

std::shared_ptr<LayerOptions> LayerOptions::optionsFromDictionary(const Dictionary& dictionary) {
    auto options = create();
    options->disableAnimation_ = flagAt(dictionary, "disableAnimation");
    options->hidesNavigationBar_ = flagAt(dictionary, "hidesNavigationBar");
    options->hidesBottomBar_ = flagAt(dictionary, "hidesTabBar");
    options->keepTransitionHelper_ = flagAt(dictionary, "keepTransitionHelper");
    options->pushTransitionString_ = textAt(dictionary, "pushAnimation");
    options->pushAnimationDuration_ = durationAt(dictionary, "pushAnimationDuration");
    options->pushCurveString_ = textAt(dictionary, "pushAnimationCurve");
    options->popTransitionString_ = textAt(dictionary, "popAnimation");
    options->popAnimationDuration_ = durationAt(dictionary, "popAnimationDuration");
    options->popCurveString_ = textAt(dictionary, "popAnimationCurve");
    return options;
}

bool LayerOptions::hidesBottomBar() const {
    // The stored flag wins. Otherwise the answer follows the running application, so it can change
    // without any setter being called.
    if (hidesBottomBar_) return true;
    auto application = ApplicationManager::instance()->currentApplication();
    return application && application->isFullscreen();
}

}  // namespace kestrane
