/*
 * Checks that a page's bridge call sent to the root's common runtime is answered back to that
 * page, and that stopping the application stops the runtime and detaches it from the root. The
 * fixture keeps its own pointer to the runtime so TearDown can stop it even when a test ends
 * early. `received` evaluates JavaScript in the page and parses the bridge messages the page
 * recorded.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/web/UIWebView.h"
#include "runtime/api/APITest.h"
#include "runtime/api/CommonRuntime.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// A real page asks the root's headless runtime through its bridge; the module
// answers from a timer of its own loop, and the page's message handler gets it.
class CommonRuntimePageTest : public APITest {
protected:
    void TearDown() override {
        // Stop the runtime before dropping the pointer, because a test that failed before the root
        // stopped it leaves it running; a test that never created one skips this.
        if (runtime) runtime->stop();
        runtime.reset();
        APITest::TearDown();
    }
    std::vector<Dictionary> received(const std::shared_ptr<WebViewController>& page) {
        std::vector<Dictionary> answers;
        // Output that is not a JSON array yields nothing, and entries that are not objects are
        // skipped, so an empty result means no answer has arrived yet.
        auto parsed = parseJSON(page->webView()->stringByEvaluatingJavaScriptFromString(
            "JSON.stringify(kestrane.nativeBridge.messages)"));
        if (parsed && parsed->is_array())
            for (const auto& item : parsed->as_array())
                if (item.is_object()) answers.push_back(item.as_object());
        return answers;
    }
    std::shared_ptr<CommonRuntime> runtime;
};

TEST_F(CommonRuntimePageTest, ASuccessFromAModuleTimerReachesThePage) {
    // `skip_existing` keeps files already in the bundle, so the fixture only adds the module files
    // that are missing.
    std::filesystem::copy(std::string(KESTRANE_TEST_FIXTURES) + "/commonruntime/module", bundle->path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    runtime = CommonRuntime::initWithBundleFolder(bundle->path().string());
    root->setCommonRuntime(runtime);
    auto page = openPage("globals.html");

    page->webView()->stringByEvaluatingJavaScriptFromString(
        "__JSCoreBridgeImpl.send({method: 'executeOnCommonRuntime',"
        " parameters: {udid: NV_WEBVIEW_UDID, action: 'later', value: 'to the page'},"
        " callbacks: {success: 'done', failure: 'failed'}})");
    // The module answers from a timer on its own loop, so the test loop must keep running;
    // `runUntil` gives false if the answer never comes.
    ASSERT_TRUE(loop().runUntil([&] { return !received(page).empty(); }));
    EXPECT_THAT(received(page), ::testing::ElementsAre(Dictionary{
                                    {"callback", "done"}, {"parameters", Dictionary{{"later", "to the page"}}}}));

    // The root's stop stops and drops its runtime.
    root->stopApplication();
    EXPECT_EQ(root->commonRuntime(), nullptr);
    EXPECT_TRUE(runtime->isStopped());
}

}  // namespace
}  // namespace kestrane::test
