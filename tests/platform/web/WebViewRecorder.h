/*
 * Test helpers around a web-view delegate. The free functions build fixture file URLs and short
 * names for navigation types. WebViewRecorder turns each delegate callback into a short text in
 * `events` and also keeps the raw data: contexts, dialogs, the last error and counts of finished
 * and failed loads. Tests set `allow`, `onStart` and `answerDialog` before a load to steer the
 * view; left unset, every request proceeds and no dialog gets an answer. `ended()` lets a test run
 * the loop until a load is over, as the storage tests' openView does.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/web/UIWebView.h"
#include "platform/web/UIWebViewDelegate.h"

namespace kestrane::test {

// The file URL of a fixture page in tests/fixtures/web.
inline platform::foundation::URL webFixtureURL(const std::string& name) {
    // KESTRANE_TEST_FIXTURES must be defined by the build; `name` is appended after "/web/" as it
    // stands, so "a.html" gives <fixtures>/web/a.html.
    return platform::foundation::URL::fileURLWithPath(std::string(KESTRANE_TEST_FIXTURES) + "/web/" + name);
}

// These short names are the middle word of the "should <type> <url>" events, so a clicked link
// records "should link " followed by the absolute URL.
inline const char* navigationTypeName(platform::web::UIWebViewNavigationType type) {
    using platform::web::UIWebViewNavigationType;
    switch (type) {
        case UIWebViewNavigationType::LinkClicked: return "link";
        case UIWebViewNavigationType::FormSubmitted: return "form";
        case UIWebViewNavigationType::BackForward: return "backforward";
        case UIWebViewNavigationType::Reload: return "reload";
        case UIWebViewNavigationType::FormResubmitted: return "resubmit";
        case UIWebViewNavigationType::Other: return "other";
    }
    // Returned for any value the switch does not name.
    return "?";
}

// A web-view delegate that records what it is asked and told, as short texts:
// "should <type> <url>", "context", "start", "finish", "fail <code> <failing url>".
class WebViewRecorder : public platform::web::UIWebViewDelegate {
public:
    // The event is recorded before `allow` is asked, so a refused request still shows in `events`.
    bool webViewShouldStartLoadWithRequest(platform::web::UIWebView&, const platform::net::URLRequest& request,
                                           platform::web::UIWebViewNavigationType type) override {
        events.push_back(std::string("should ") + navigationTypeName(type) + " " + request.url().absoluteString());
        // With no `allow` set, every request may load.
        return allow ? allow(request) : true;
    }
    void webViewDidCreateJavaScriptContext(platform::web::UIWebView&,
                                           const std::shared_ptr<platform::js::JSContext>& context) override {
        events.push_back("context");
        // Holding the shared pointer keeps each context alive for as long as the recorder is.
        contexts.push_back(context);
    }
    void webViewDidStartLoad(platform::web::UIWebView& view) override {
        events.push_back("start");
        // `onStart` runs after "start" is recorded, so the hook already finds it in `events`.
        if (onStart) onStart(view);
    }
    void webViewDidFinishLoad(platform::web::UIWebView&) override {
        events.push_back("finish");
        ++finishes;
    }
    void webViewDidFailLoadWithError(platform::web::UIWebView&, const platform::net::URLError& e) override {
        // The code is written as a plain integer, and "-" stands in for a missing failing URL.
        events.push_back("fail " + std::to_string(static_cast<int>(e.code())) + " " +
                         (e.failingURL() ? e.failingURL()->absoluteString() : "-"));
        // Only the latest error is kept; `failures` counts them all.
        error = e;
        ++failures;
    }

    // A page's dialog: recorded in `dialogs`, answered by `answerDialog` (none: nothing, as a
    // web view without a user interface).
    std::optional<std::string> webViewRunJavaScriptDialog(platform::web::UIWebView&,
                                                          const platform::web::JavaScriptDialog& dialog) override {
        // Each dialog is recorded before it is answered, so even unanswered dialogs are counted.
        dialogs.push_back(dialog);
        return answerDialog ? answerDialog(dialog) : std::nullopt;
    }

    // Loads ended (finished or failed).
    int ended() const { return finishes + failures; }

    // Decides whether each request may load; when empty, all may.
    std::function<bool(const platform::net::URLRequest&)> allow;
    std::function<void(platform::web::UIWebView&)> onStart;
    // Returning nullopt leaves a dialog unanswered, while an empty string is an answer.
    std::function<std::optional<std::string>(const platform::web::JavaScriptDialog&)> answerDialog;
    std::vector<platform::web::JavaScriptDialog> dialogs;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<platform::js::JSContext>> contexts;
    std::optional<platform::net::URLError> error;
    // `finishes` and `failures` only grow, and `ended()` adds them together.
    int finishes = 0;
    int failures = 0;
};

}  // namespace kestrane::test
