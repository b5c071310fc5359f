/*
 * Builds `Application` objects and overlays them from dictionaries. `updateWithDictionary` hands
 * each key name to a `SettingsService` copier, whose callbacks store the value in the matching
 * field. The two style functions turn style text into the numbers the status bar and navigation
 * bar use. A field changes only when its callback runs, so keys the copier does not deliver keep
 * their earlier values.
 */
#include "runtime/core/Application.h"

#include "runtime/core/SettingsService.h"

namespace kestrane {

// Starts from the defaults in the header, so every key missing from the dictionary keeps its
// default.
std::shared_ptr<Application> Application::applicationFromDictionary(const Dictionary& dictionary) {
    auto application = std::make_shared<Application>();
    application->updateWithDictionary(&dictionary);
    return application;
}

std::shared_ptr<Application> Application::applicationFromApplication(const Application& application) {
    // Every property, drawers included: the copy is a value copy.
    return std::make_shared<Application>(application);
}

// Only the text "black" gives 1. Any other text, such as "white", and any value that is not text
// give 0.
int64_t Application::navigationBarStyleFromValue(const Value& value) {
    const auto* s = value.if_string();
    return s && *s == "black" ? 1 : 0;
}

// Non-text values and unknown text, such as "dark", give -1, which `showStatusBarWithStyle` treats
// as hiding the status bar.
int64_t Application::statusBarStyleFromValue(const Value& value) {
    const auto* s = value.if_string();
    if (!s) return -1;
    if (*s == "black") return 2;
    if (*s == "light") return 1;
    if (*s == "default") return 0;
    return -1;
}

void Application::updateWithDictionary(const Dictionary* dictionary) {
    if (!dictionary) return;
    // Every copy below reads from this one copier built over the dictionary.
    SettingsService copier(*dictionary);
    // The order of the steps is the order the keys are applied in.
    copier.copyBoolean("configuration.fullscreen", [&](bool v) { fullscreen_ = v; });
    copier.copyString("configuration.fullscreen_start_url", [&](Value v) { fullscreenStartUrl_ = std::move(v); });
    copier.copyBoolean("configuration.wait_for_document_ready_before_open",
                       [&](bool v) { willWaitForDocumentReady_ = v; });
    copier.copyBoolean("configuration.open_clicked_links_in_new_layer",
                       [&](bool v) { willOpenClickedLinksInNewLayer_ = v; });
    copier.copyBoolean("configuration.shake_gesture_enabled_during_development",
                       [&](bool v) { shakeGestureEnabled_ = v; });
    // The conversion function is passed with the key, so style text can map to the numbers listed
    // in the header.
    copier.copyInt("configuration.navigation_bar_style", [&](int64_t v) { navigationBarStyle_ = v; },
                   navigationBarStyleFromValue);
    copier.copyInt("configuration.status_bar_style", [&](int64_t v) { statusBarStyle_ = v; },
                   statusBarStyleFromValue);
    copier.copyString("configuration.initial_eval_js_string",
                      [&](Value v) { initialEvalJavascriptString_ = std::move(v); });
    copier.copyString("configuration.background_eval_js_string",
                      [&](Value v) { backgroundEvalJavascriptString_ = std::move(v); });
    copier.copyString("livereload_host", [&](Value v) { liveReloadHost_ = std::move(v); });
    copier.copyString("livereload_url", [&](Value v) { liveReloadUrl_ = std::move(v); });
    // `applicationId_` is set only by this callback, so it stays empty when no id is delivered.
    copier.copyInt("id", [&](int64_t v) { applicationId_ = v; });
    copier.copyString("path", [&](Value v) { path_ = std::move(v); });
    copier.copyString("startup_link", [&](Value v) { startupLink_ = std::move(v); });
    copier.copyArray("bottom_bars", [&](Value v) { bottomBars_ = std::move(v); });
    copier.copyArray("preloads", [&](Value v) { webViewsToPreload_ = std::move(v); });
    // These four dictionary fields are handed over by reference rather than through a setter
    // callback.
    copier.copyDictionary("appearance", appearance_);
    copier.copyDictionary("initialView", initialView_);
    copier.copyDictionary("drawers", drawers_);
    copier.copyArray("hosts", [&](Value v) { hosts_ = std::move(v); });
    copier.copyDictionary("configuration.extra_response_headers", extraResponseHeaders_);
}

}  // namespace kestrane
