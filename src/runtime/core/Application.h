#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The description of the running web application, built from an application
// dictionary and overlaid key by key with its settings file. Text, array and
// dictionary properties keep the value as it came (readers tolerate other
// kinds: the typed getters answer nothing for them); booleans and integers are
// converted when copied.
//
// The manager publishes an application as an immutable snapshot once it is
// complete; later changes copy it (`applicationFromApplication`) and swap.
class Application {
public:
    using Value = platform::foundation::Value;
    using Dictionary = platform::foundation::Dictionary;
    using Array = platform::foundation::Array;

    Application() = default;

    static std::shared_ptr<Application> applicationFromDictionary(const Dictionary& dictionary);
    static std::shared_ptr<Application> applicationFromApplication(const Application& application);

    // Overlays the dictionary (null changes nothing).
    void updateWithDictionary(const Dictionary* dictionary);
    void updateWithDictionary(const Dictionary& dictionary) { updateWithDictionary(&dictionary); }

    // --- identity and folder ---
    std::optional<int64_t> applicationId() const { return applicationId_; }
    void setApplicationId(std::optional<int64_t> id) { applicationId_ = id; }
    std::optional<std::string> path() const { return text(path_); }
    const Value& pathValue() const { return path_; }
    void setPath(Value path) { path_ = std::move(path); }
    std::optional<std::string> startupLink() const { return text(startupLink_); }
    void setStartupLink(Value link) { startupLink_ = std::move(link); }

    // --- configuration flags ---
    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool value) { fullscreen_ = value; }
    bool willWaitForDocumentReady() const { return willWaitForDocumentReady_; }
    void setWillWaitForDocumentReady(bool value) { willWaitForDocumentReady_ = value; }
    bool willOpenClickedLinksInNewLayer() const { return willOpenClickedLinksInNewLayer_; }
    void setWillOpenClickedLinksInNewLayer(bool value) { willOpenClickedLinksInNewLayer_ = value; }
    bool shakeGestureEnabled() const { return shakeGestureEnabled_; }
    void setShakeGestureEnabled(bool value) { shakeGestureEnabled_ = value; }

    // --- styles: navigation bar 0 default / 1 black; status bar -1 hidden, 0 default, 1 light, 2 black ---
    int64_t navigationBarStyle() const { return navigationBarStyle_; }
    void setNavigationBarStyle(int64_t style) { navigationBarStyle_ = style; }
    int64_t statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int64_t style) { statusBarStyle_ = style; }

    // --- scripts and links ---
    // Empty text while unset.
    std::string initialEvalJavascriptString() const { return text(initialEvalJavascriptString_).value_or(""); }
    void setInitialEvalJavascriptString(Value script) { initialEvalJavascriptString_ = std::move(script); }
    std::optional<std::string> backgroundEvalJavascriptString() const { return text(backgroundEvalJavascriptString_); }
    void setBackgroundEvalJavascriptString(Value script) { backgroundEvalJavascriptString_ = std::move(script); }
    std::optional<std::string> fullscreenStartUrl() const { return text(fullscreenStartUrl_); }
    void setFullscreenStartUrl(Value url) { fullscreenStartUrl_ = std::move(url); }
    std::optional<std::string> liveReloadHost() const { return text(liveReloadHost_); }
    void setLiveReloadHost(Value host) { liveReloadHost_ = std::move(host); }
    std::optional<std::string> liveReloadUrl() const { return text(liveReloadUrl_); }
    void setLiveReloadUrl(Value url) { liveReloadUrl_ = std::move(url); }

    // --- lists, replaced whole (null when unset; kept as they came) ---
    const Value& bottomBars() const { return bottomBars_; }
    void setBottomBars(Value bars) { bottomBars_ = std::move(bars); }
    const Value& hosts() const { return hosts_; }
    void setHosts(Value hosts) { hosts_ = std::move(hosts); }
    const Value& webViewsToPreload() const { return webViewsToPreload_; }
    void setWebViewsToPreload(Value preloads) { webViewsToPreload_ = std::move(preloads); }
    // The list when it is one, else null.
    const Array* bottomBarsArray() const { return bottomBars_.if_array(); }
    const Array* hostsArray() const { return hosts_.if_array(); }
    const Array* webViewsToPreloadArray() const { return webViewsToPreload_.if_array(); }

    // --- dictionaries, merged one level ---
    const std::optional<Dictionary>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Dictionary> value) { appearance_ = std::move(value); }
    const std::optional<Dictionary>& initialView() const { return initialView_; }
    void setInitialView(std::optional<Dictionary> value) { initialView_ = std::move(value); }
    const std::optional<Dictionary>& drawers() const { return drawers_; }
    void setDrawers(std::optional<Dictionary> value) { drawers_ = std::move(value); }
    const std::optional<Dictionary>& extraResponseHeaders() const { return extraResponseHeaders_; }
    void setExtraResponseHeaders(std::optional<Dictionary> value) { extraResponseHeaders_ = std::move(value); }

    // The style conversions of the application dictionary.
    static int64_t navigationBarStyleFromValue(const Value& value);
    static int64_t statusBarStyleFromValue(const Value& value);

private:
    static std::optional<std::string> text(const Value& value) {
        if (const auto* s = value.if_string()) return std::string(*s);
        return std::nullopt;
    }

    std::optional<int64_t> applicationId_;
    Value path_;
    Value startupLink_;
    bool fullscreen_ = false;
    bool willWaitForDocumentReady_ = false;
    bool willOpenClickedLinksInNewLayer_ = false;
    bool shakeGestureEnabled_ = false;
    int64_t navigationBarStyle_ = 0;
    int64_t statusBarStyle_ = 0;
    Value initialEvalJavascriptString_;
    Value backgroundEvalJavascriptString_;
    Value fullscreenStartUrl_;
    Value liveReloadHost_;
    Value liveReloadUrl_;
    Value bottomBars_;
    Value hosts_;
    Value webViewsToPreload_;
    std::optional<Dictionary> appearance_;
    std::optional<Dictionary> initialView_;
    std::optional<Dictionary> drawers_;
    std::optional<Dictionary> extraResponseHeaders_;
};

}  // namespace kestrane
