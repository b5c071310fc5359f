/*
 * Runs the built bridge script inside a web view loaded from a test bundle and checks how it
 * behaves from the page's side. The checks cover the deviceready event, bridge.exec reaching a
 * native plug-in, callbacks that hear several answers, answers dropped after a reload, and a
 * document that gets no native channel. SetUp registers EchoPlugin under the class name the
 * configuration maps "Echo" to and rewrites the bundle's www folder. It then makes a controller,
 * loads its view and waits for the start page. The static EchoPlugin counters are reset at each
 * SetUp so tests do not see each other's calls.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/web/BridgeCommandChannel.h"
#include "platform/web/BridgePlugin.h"
#include "platform/web/BridgeViewController.h"
#include "platform/web/UIWebView.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::web;
using platform::net::URLRequest;

// A file that cannot be opened yields an empty string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Paths are taken from the source tree the build was configured with.
std::string readSource(const std::string& relative) { return readFile(fs::path(KESTRANE_SOURCE_DIR) / relative); }

// The merged script as the build made it.
std::string mergedScript() { return readFile(fs::path(KESTRANE_GENERATED_RESOURCES) / "www/bridge.merged.js"); }

// Answers "echo" with its first argument, "fail" with an error, "count" three
// times on one callback, and keeps "hold" for the test to answer later.
class EchoPlugin : public BridgePlugin {
public:
    bool execute(const BridgeCommand& command) override {
        // Counted before the action is checked, so unknown actions that return false are counted
        // too.
        ++executed;
        if (command.action == "echo") {
            command.success(command.arguments.empty() ? boost::json::value() : command.arguments[0]);
        } else if (command.action == "fail") {
            command.error("nope");
        } else if (command.action == "count") {
            // The true flag keeps the callback for further answers; the answer without it is the
            // last one the page hears.
            command.success(1, true);
            command.success(2, true);
            command.success(3);
            command.success(4);  // after the last answer: dropped
        } else if (command.action == "hold") {
            // The command is copied so the test can answer it after execute has returned.
            held = command;
        } else {
            return false;
        }
        return true;
    }
    static inline int executed = 0;
    static inline std::optional<BridgeCommand> held;
};

// The feature's package value must match the name EchoPlugin is registered under in SetUp.
constexpr const char* kConfig = R"(<?xml version="1.0"?>
<widget>
  <content src="start.html"/>
  <feature name="Echo"><param name="package" value="EchoPlugin"/></feature>
</widget>)";

// The deviceready listener records bridge.ready at the time it fires. answer(kind) builds a
// callback that logs its kind, the JSON of the message and the status into answers.
constexpr const char* kStartPage = R"(<title>Start</title>
<script src="bridge.merged.js"></script>
<script>
  var events = [];
  var answers = [];
  document.addEventListener('deviceready', function () { events.push('ready ' + bridge.ready); });
  function answer(kind) {
    return function (message, status) { answers.push(kind + ' ' + JSON.stringify(message) + ' ' + status); };
  }
</script>)";

class BridgeScriptTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        EchoPlugin::executed = 0;
        EchoPlugin::held.reset();
        BridgePlugin::registerPluginClass("EchoPlugin", [] { return std::make_shared<EchoPlugin>(); });
        // The www folder is cleared first so files written by an earlier test do not stay behind.
        fs::remove_all(bundle.path() / "www");
        bundle.file("config.xml", kConfig);
        bundle.file("www/start.html", kStartPage);
        bundle.file("www/next.html", "<title>Next</title>");
        // The bundle gets the script the build generated, the same one the first test compares
        // with its sources.
        bundle.file("www/bridge.merged.js", mergedScript());
        bundle.install();
        controller = BridgeViewController::make<BridgeViewController>();
        // Asking for the view makes the controller build its web view and start loading the start
        // page.
        controller->view();
        waitForLoad();
    }
    void TearDown() override {
        // A held command is dropped before the plug-in class goes, so it does not outlive the
        // test.
        EchoPlugin::held.reset();
        BridgePlugin::unregisterPluginClass("EchoPlugin");
        RuntimeTest::TearDown();
    }
    void waitForLoad() {
        ASSERT_TRUE(controller->webView());
        // Loading ends first; runUntilIdle then lets work the page queued afterwards, such as
        // deviceready, run before the test looks.
        ASSERT_TRUE(loop().runUntil([&] { return !controller->webView()->isLoading(); }));
        runUntilIdle();
    }
    std::string eval(const std::string& script) {
        return controller->webView()->stringByEvaluatingJavaScriptFromString(script);
    }

    BundleFixture bundle;
    std::shared_ptr<BridgeViewController> controller;
};

TEST_F(BridgeScriptTest, TheMergedScriptIsThePageScriptFollowedByThePlugInScripts) {
    std::string page = readSource("resources/www/bridge.js");
    std::string merged = mergedScript();
    ASSERT_FALSE(page.empty());
    // An empty page script would make this comparison pass vacuously, hence the assertion above.
    EXPECT_EQ(merged, page + readSource("cmake/bridge.plugins.js"));
}

TEST_F(BridgeScriptTest, DeviceReadyFiresOnceTheFrameworkIsReadyAndForLateListeners) {
    EXPECT_EQ(eval("document.title"), "Start");
    EXPECT_EQ(eval("events.join()"), "ready true");

    eval("document.addEventListener('deviceready', function () { events.push('late'); });");
    // A listener added after the framework is ready is still called, but on a later turn of the
    // loop.
    EXPECT_EQ(eval("events.join()"), "ready true");  // on the next turn, not inside the call
    runUntilIdle();
    EXPECT_EQ(eval("events.join()"), "ready true,late");
    EXPECT_FALSE(log->contains("JavaScript exception"));
}

TEST_F(BridgeScriptTest, ExecReachesThePlugInAndCallsBack) {
    // The second call names the service 'echo' in lower case and still reaches EchoPlugin. The
    // fourth names no configured service, so the plug-in runs three times: for echo, fail and
    // unknown.
    eval("bridge.exec(answer('ok'), answer('failed'), 'Echo', 'echo', [{a: [1, 'two']}]);"
         "bridge.exec(answer('ok'), answer('failed'), 'echo', 'fail', []);"
         "bridge.exec(answer('ok'), answer('failed'), 'Echo', 'unknown', []);"
         "bridge.exec(answer('ok'), answer('failed'), 'Nobody', 'echo', []);");
    // The page's call returns before the plug-in runs.
    EXPECT_EQ(EchoPlugin::executed, 0);
    EXPECT_EQ(eval("answers.length"), "0");
    runUntilIdle();

    EXPECT_EQ(EchoPlugin::executed, 3);
    // execute returning false for an unknown action becomes INVALID_ACTION. An unconfigured
    // service becomes CLASS_NOT_FOUND without any plug-in running.
    EXPECT_EQ(eval("answers.join('|')"),
              "ok {\"a\":[1,\"two\"]} OK|failed \"nope\" ERROR|failed \"Invalid action: unknown\" INVALID_ACTION|"
              "failed \"Class not found: Nobody\" CLASS_NOT_FOUND");
}

TEST_F(BridgeScriptTest, AKeptCallbackHearsEveryAnswerUntilTheLast) {
    eval("bridge.exec(answer('ok'), answer('failed'), 'Echo', 'count', []);");
    runUntilIdle();
    // The fourth answer does not appear because the third was sent without keeping the callback.
    EXPECT_EQ(eval("answers.join('|')"), "ok 1 OK|ok 2 OK|ok 3 OK");
}

TEST_F(BridgeScriptTest, AnAnswerForADocumentThatWentIsDropped) {
    eval("bridge.exec(answer('ok'), answer('failed'), 'Echo', 'hold', []);");
    runUntilIdle();
    ASSERT_TRUE(EchoPlugin::held);

    // The same page again: a new document whose script has the same callback ids.
    controller->webView()->loadRequest(URLRequest(controller->webView()->request()->url()));
    waitForLoad();
    // The answer goes to the reloaded document, whose callbacks would share the old ids, yet none
    // of them may fire.
    EchoPlugin::held->success("stale");
    runUntilIdle();
    EXPECT_EQ(eval("answers.length"), "0");
}

TEST_F(BridgeScriptTest, ADocumentTheControllerDoesNotTrustGetsNoChannel) {
    // With no base URL the document is not one the controller treats as its own, so no native
    // global is installed for it.
    controller->webView()->loadHTMLString(std::string("<script>") + mergedScript() +
                                              "</script><script>var failure;"
                                              "bridge.exec(null, function (m) { failure = m; }, 'Echo', 'echo', []);"
                                              "</script>",
                                          std::nullopt);
    waitForLoad();
    EXPECT_EQ(eval("typeof " + std::string(BridgeCommandChannel::kNativeGlobal)), "undefined");
    // The error callback receives this text instead of the command reaching the plug-in.
    EXPECT_EQ(eval("failure"), "No native side to run Echo.echo");
    EXPECT_EQ(EchoPlugin::executed, 0);
}

}  // namespace
}  // namespace kestrane::test
