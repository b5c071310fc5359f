#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/js/JSContext.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "support/RuntimeTest.h"
#include "WebViewRecorder.h"

namespace kestrane::test {

// A web view whose loads tests wait for on the run loop.
class WebViewFixture : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        view = platform::web::UIWebView::create({0, 0, 320, 480});
        recorder = std::make_shared<WebViewRecorder>();
        view->setDelegate(recorder);
    }

    // Loads and turns the run loop until the load has ended.
    void load(const platform::foundation::URL& url) {
        int before = recorder->ended();
        view->loadRequest(platform::net::URLRequest(url));
        waitForEnd(before);
    }
    void loadHTML(const std::string& html, const std::optional<platform::foundation::URL>& base = std::nullopt) {
        int before = recorder->ended();
        view->loadHTMLString(html, base);
        waitForEnd(before);
    }
    void waitForEnd(int before) {
        ASSERT_TRUE(loop().runUntil([&] { return recorder->ended() > before; })) << "the load never ended";
        runUntilIdle();
    }
    std::string eval(const std::string& script) { return view->stringByEvaluatingJavaScriptFromString(script); }
    // Puts the view in a window, as a page on the screen is: only then does
    // it run animation frames and is its document visible.
    void showInWindow() {
        window = platform::uikit::UIWindow::create(platform::uikit::UIScreen::mainScreen()->bounds());
        window->addSubview(view);
    }
    // Turns the run loop until the script's result is "true".
    bool waitFor(const std::string& condition) {
        return loop().runUntil([&] { return eval(condition) == "true"; });
    }

    std::shared_ptr<platform::web::UIWebView> view;
    std::shared_ptr<WebViewRecorder> recorder;
    std::shared_ptr<platform::uikit::UIWindow> window;
};

// A web view whose pages tests drive with scripts. Every document gets
// `onMainThread()`, which tells whether the script runs on the main thread.
class PageFixture : public WebViewFixture {
protected:
    void SetUp() override {
        WebViewFixture::SetUp();
        recorder->onStart = [](platform::web::UIWebView& view) {
            view.javaScriptContext()->exportFunction(
                "onMainThread", [](platform::js::JSContext& context, const platform::js::JSContext::Arguments&) {
                    return platform::js::JSValue::fromBool(context,
                                                           platform::foundation::RunLoop::main().isMainThread());
                });
        };
    }
};

}  // namespace kestrane::test
