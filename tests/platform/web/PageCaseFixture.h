#pragma once

#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/web/UIWebView.h"
#include "PageFixture.h"

namespace kestrane::test {

// A page, a script run once it has loaded, and what an expression answers
// after the run loop has turned (events a browser queues have fired).
struct PageCase {
    const char* name;
    const char* body;
    const char* script;
    const char* result;
    const char* expected;
};

class PageCaseFixture : public WebViewFixture {
protected:
    void check(const PageCase& c, const std::optional<platform::foundation::URL>& base = std::nullopt) {
        SCOPED_TRACE(c.name);
        // A web view of its own: history and focus start afresh.
        view = platform::web::UIWebView::create({0, 0, 320, 480});
        view->setDelegate(recorder);
        loadHTML(std::string("<!DOCTYPE html><html><head><title>t</title></head><body>") + c.body + "</body></html>",
                 base.value_or(*platform::foundation::URL::URLWithString("http://localhost/app/index.html")));
        view->javaScriptContext()->setGlobalString("__setup", c.script);
        EXPECT_EQ(eval("(function () { try { (0, eval)(__setup); return 'ok'; } catch (e) { return 'threw ' + e; } })()"),
                  "ok");
        runUntilIdle();
        std::string result = eval(std::string("(function () { try { return String(") + c.result +
                                  "); } catch (e) { return 'threw ' + e; } })()");
        EXPECT_EQ(result, c.expected);
    }
};

}  // namespace kestrane::test
