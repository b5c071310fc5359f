// The older page controller's data and device operations, as a page sees
// them: each test loads a real page whose listeners record what they receive.

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <set>

#include <boost/json/parse.hpp>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/CLLocationManager.h"
#include "platform/uikit/UIDevice.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/ImagePicker.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StateManager.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::parseJSON;
using platform::foundation::Seconds;
using platform::foundation::UserDefaults;
using platform::foundation::Value;
using platform::foundation::writeJSON;
using platform::location::CLLocation;
using platform::location::CLLocationProvider;

// Every listener of the page records its name and the values it was called
// with in `calls`; `hit(name)` is for events sent without an argument list.
constexpr const char* kRecordingPage = R"(<html><body><script>
window.calls = [];
function record(name) { return function() { calls.push([name].concat(Array.prototype.slice.call(arguments))); }; }
var ok = record('ok'), fail = record('fail'), other = record('other'), later = record('later');
function hit(name) { calls.push([name]); }
function call(method, query) { location.href = "http://bridge.kestrane.invalid/" + method + "?" + query; }
</script></body></html>)";

// A feature root that records what the state manager asks of it.
class DataRecordingRoot : public RootViewController {
public:
    std::shared_ptr<NVFeature> currentFeature() const override { return feature; }
    void showLoginOptiosWithInfo(const Dictionary&) override { ++shown; }
    void hideLoginView() override { ++hidden; }

    std::shared_ptr<NVFeature> feature;
    int shown = 0;
    int hidden = 0;
};

class HTML5DataTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        page = makePage();
    }

    std::shared_ptr<HTML5ViewController> makePage() {
        auto made = std::make_shared<HTML5ViewController>();
        made->view();
        made->webView()->loadHTMLString(kRecordingPage, std::nullopt);
        EXPECT_TRUE(loop().runUntil([&] { return !made->webView()->isLoading(); })) << "the page never loaded";
        runUntilIdle();
        return made;
    }

    std::string js(const std::string& script) { return page->webView()->stringByEvaluatingJavaScriptFromString(script); }

    // What the page's listeners received, oldest first.
    Array calls() {
        // Deeper than the usual reader allows: documents may nest deeply.
        boost::json::parse_options options;
        options.max_depth = 256;
        boost::json::error_code error;
        Value parsed = boost::json::parse(js("JSON.stringify(calls)"), error, {}, options);
        return !error && parsed.is_array() ? parsed.get_array() : Array{};
    }
    void clearCalls() { js("calls = []"); }

    // Waits (real time) for the page to have heard `count` calls.
    bool waitForCalls(size_t count) {
        return waitFor([&] { return calls().size() >= count; });
    }

    // A listener that stays until removed.
    void listen(const std::string& event, const std::string& callback) {
        page->addEventListener(event, callback, false);
    }

    static Value call(std::initializer_list<boost::json::value_ref> values) { return Array(values); }

    std::shared_ptr<DataRecordingRoot> installRoot() {
        auto root = std::make_shared<DataRecordingRoot>();
        StateManager::instance()->setRoot(root);
        return root;
    }

    std::shared_ptr<HTML5ViewController> page;
};

// 40 nested arrays, deeper than the JSON reader's usual limit.
Value parseDeep(int depth) {
    Value value = Array{};
    for (int i = 1; i < depth; ++i) value = Array{value};
    return value;
}

// --- documents ------------------------------------------------------------------------------------

TEST_F(HTML5DataTest, SavedDocumentsArriveAsJSONValuesOrAsText) {
    struct Case {
        const char* name;
        std::string document;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"object", R"({"a": [1, 2.5, "x"], "b": null, "c": {"d": true}})",
         boost::json::parse(R"({"a": [1, 2.5, "x"], "b": null, "c": {"d": true}})")},
        {"number", "42", Value(42)},
        {"deep", std::string(40, '[') + std::string(40, ']'), parseDeep(40)},
        {"plain text", "hello world", Value("hello world")},
        {"empty", "", Value("")},
        // Looks like code: arrives as the text, runs nothing.
        {"code", "1); window.hacked = true; (1", Value("1); window.hacked = true; (1")},
        {"quote and backslash", "it's \"x\" \\ y\n", Value("it's \"x\" \\ y\n")},
        // U+2028 and U+2029 inside a JSON string, and as plain text.
        {"line separators in JSON", "{\"s\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\"}",
         Dictionary{{"s", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"}}},
        {"line separators in text", "a\xE2\x80\xA8" "b", Value("a\xE2\x80\xA8" "b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearCalls();
        page->saveDocument(c.document, false, std::string("doc"), false, 0, std::string("ok"), std::string("fail"));
        ASSERT_EQ(calls().size(), 1u);
        Array saved = calls()[0].get_array();
        ASSERT_EQ(saved.size(), 3u);
        EXPECT_EQ(saved[0], "ok");
        EXPECT_EQ(saved[1], "doc");
        ASSERT_TRUE(saved[2].is_string());
        std::string path(saved[2].get_string());
        EXPECT_TRUE(fs::exists(path)) << path;
        std::ifstream file(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.document);

        clearCalls();
        page->loadDocumentWithKey(std::string("doc"), std::string("ok"), std::string("fail"));
        EXPECT_EQ(Value(calls()), call({call({"ok", "doc", c.expected})}));
        EXPECT_EQ(js("String(window.hacked)"), "undefined");
    }
    // Never the document in the log.
    EXPECT_FALSE(log->contains("hacked"));
    EXPECT_TRUE(log->contains("DOCUMENT WAS FOUND WITH KEY 'doc'"));
}

TEST_F(HTML5DataTest, KeysReachThePageExactly) {
    const std::string key = "k'\"\\\nx\xE2\x80\xA8y";
    // Not a plain file name for the store, so the save fails: the key still comes back exactly.
    for (const std::string& name : {key, std::string("a/b")}) {
        clearCalls();
        page->saveDocument(std::string("{}"), false, name, false, 0, std::string("ok"), std::string("fail"));
        EXPECT_EQ(Value(calls()), call({call({"fail", Value(name)})}));
        clearCalls();
        page->loadDocumentWithKey(name, std::string("ok"), std::string("fail"));
        EXPECT_EQ(Value(calls()), call({call({"fail", Value(name)})}));
    }
    // The log shows the key quoted, its line break escaped, on one line.
    EXPECT_TRUE(log->contains(R"(DOCUMENT NOT FOUND WITH GIVEN KEY 'k'"\\nx)" "\xE2\x80\xA8" "y'"));
    for (const auto& line : log->messages()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(HTML5DataTest, AMissingDocumentFailsAndItsSuccessCallbackWaitsForTheNextLoad) {
    page->loadDocumentWithKey(std::string("missing"), std::string("later"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail", "missing"})}));
    EXPECT_TRUE(log->contains("DOCUMENT NOT FOUND WITH GIVEN KEY 'missing'"));

    page->saveDocument(std::string("[1]"), false, std::string("there"), false, 0, std::nullopt, std::nullopt);
    clearCalls();
    page->loadDocumentWithKey(std::string("there"), std::string("ok"), std::string("fail"));
    // The earlier success callback hears this load too, first; then both are forgotten.
    EXPECT_EQ(Value(calls()), call({call({"later", "there", call({1})}), call({"ok", "there", call({1})})}));
    clearCalls();
    page->loadDocumentWithKey(std::string("there"), std::nullopt, std::nullopt);
    EXPECT_TRUE(calls().empty());
}

TEST_F(HTML5DataTest, SavingWithoutDocumentOrKeyFails) {
    page->saveDocument(std::nullopt, false, std::string("k"), false, 0, std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail", "k"})}));
    EXPECT_TRUE(log->contains("CANNOT SAVE DOCUMENT SINCE THE DOCUMENT OR IT'S KEY IS NULL"));
    EXPECT_FALSE(fs::exists(AssetService::instance()->dataFolderPath() + "/k"));

    // Without a key the failure callback is called with no argument.
    clearCalls();
    page->saveDocument(std::string("x"), false, std::nullopt, false, 0, std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail"})}));

    clearCalls();
    log->clear();
    page->loadDocumentWithKey(std::nullopt, std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail"})}));
    EXPECT_TRUE(log->contains("CANNOT LOAD DOCUMENT SINCE THE NAME IS NIL"));
}

TEST_F(HTML5DataTest, AFailedWriteAnswersSavingFailed) {
    // The document cannot be written: a folder stands where its file goes.
    fs::create_directories(fs::path(AssetService::instance()->dataFolderPath()) / "k" / "inside");
    page->saveDocument(std::string("x"), false, std::string("k"), false, 0, std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail", "k"})}));
}

TEST_F(HTML5DataTest, APageStoresLoadsAndLocatesThroughItsOwnCalls) {
    // A trusted page: a file under the documents folder's "Application".
    auto file = platform::foundation::Home::documents() / "Application" / "data" / "index.html";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << kRecordingPage;
    page = std::make_shared<HTML5ViewController>();
    page->view();
    page->preloadURL(std::string("data/index.html"));
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    runUntilIdle();

    auto ask = [&](const std::string& script) {
        js(script);
        runUntilIdle();
    };
    ask(R"(call("saveDocument", "key=k1&document=" + encodeURIComponent('{"n": [1, " "]}') +
                               "&successCallback=ok&failureCallback=fail"))");
    ask(R"(call("loadDocument", "key=k1&successCallback=other&failureCallback=fail"))");
    ask(R"(call("addEventListener", "event=userLocationResolved&callback=later"))");
    CLLocationProvider::shared().setScript({{1, CLLocation{1, 2}}, {1, CLLocation{-33.5, 151.25}}});
    ask(R"(call("resolveUserLocation", "x=1"))");
    advance(Seconds(2));

    Array got = calls();
    ASSERT_EQ(got.size(), 3u) << writeJSON(got);
    EXPECT_EQ(got[0].get_array()[0], "ok");
    EXPECT_EQ(got[0].get_array()[1], "k1");
    EXPECT_EQ(got[1], call({"other", "k1", Dictionary{{"n", call({1, "\xE2\x80\xA8"})}}}));
    EXPECT_EQ(got[2], call({"later", "-33.500000,151.250000"}));
}

// --- assets and remote data -----------------------------------------------------------------------

TEST_F(HTML5DataTest, AssetsArriveAsLocalFiles) {
    server.route("/logo.png", Response::text("PNGDATA", "image/png"));
    const std::string url = server.url("/logo.png");
    page->loadAsset(url, std::string("ok"), std::string("fail"));
    ASSERT_TRUE(waitForCalls(1));
    Array got = calls()[0].get_array();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "ok");
    EXPECT_EQ(got[1], Value(url));
    std::ifstream file(std::string(got[2].get_string()));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "PNGDATA");

    // The first request's failure callback still waits, and hears this failure first.
    clearCalls();
    const std::string missing = server.url("/none.png");
    page->loadAsset(missing, std::string("later"), std::string("other"));
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(Value(calls()), call({call({"fail", Value(missing)}), call({"other", Value(missing)})}));
    EXPECT_TRUE(log->contains("failed loading asset " + missing));

    // No URL: the failure callback with no argument.
    clearCalls();
    page->loadAsset(std::nullopt, std::string("ok"), std::string("fail"));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(Value(calls()), call({call({"fail"})}));
    // The success callback "later" still waits for "assetLoaded".
    EXPECT_EQ(page->callbacksForEvents()->at("assetLoaded"), (std::vector<std::string>{"later", "ok"}));
}

TEST_F(HTML5DataTest, RemoteCollectionsArriveAsJSONAndOtherAnswersFail) {
    server.route("/docs/items", Response::text(R"([{"id": 1, "t": "a)" "\xE2\x80\xA8" R"("}])", "application/json"));
    server.route("/docs/page", Response::text("<html>not json</html>", "text/html"));
    const std::string base = server.url("/docs");

    page->loadRemoteCollection(base, std::string("items"), {"q=1"}, "u", "p", std::string("ok"), std::string("fail"));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(Value(calls()),
              call({call({"ok", Value(base), "items", parseJSON("[{\"id\": 1, \"t\": \"a\xE2\x80\xA8\"}]").value()})}));
    EXPECT_EQ(server.lastRequest()->query, "q=1");

    // Not JSON, and not there. Each failure callback is forgotten once called.
    for (const char* name : {"page", "absent"}) {
        SCOPED_TRACE(name);
        page->removeEventListener(std::string("remoteDocumentLoadingFailed"));
        clearCalls();
        page->loadRemoteCollection(base, std::string(name), {}, "", "", std::string("ok"), std::string("fail"));
        ASSERT_TRUE(waitForCalls(1));
        EXPECT_EQ(Value(calls()), call({call({"fail", Value(base), Value(name)})}));
    }

    // Missing parts: the list ends at the first one missing.
    page->removeEventListener(std::string("remoteDocumentLoaded"));
    clearCalls();
    page->loadRemoteCollection(std::nullopt, std::string("items"), {}, "", "", std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail"})}));
    EXPECT_TRUE(log->contains("CANNOT LOAD COLLECTION SINCE THE BASEURL IS NIL"));
    clearCalls();
    page->loadRemoteCollection(base, std::nullopt, {}, "", "", std::string("ok"), std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"fail", Value(base)})}));
    EXPECT_TRUE(log->contains("CANNOT LOAD COLLECTION SINCE COLLECTION NAME IS NIL"));
}

TEST_F(HTML5DataTest, RemoteStorageSendsTheEventsTheCallbackTextsName) {
    server.route("/file.txt", Response::text("v1"));
    server.route("/gone.txt", Response::withStatus(404));
    const std::string url = server.url("/file.txt");
    // The page learns the outcome from events named like its callback texts.
    listen("stored", "ok");
    listen("notStored", "fail");

    page->loadToRemoteStorage(url, std::string("stored"), std::string("notStored"), false);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(Value(calls()), call({call({"ok", Value(url)})}));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(AssetService::instance()->remoteStorageFileExists(url));
    EXPECT_TRUE(log->contains("loadToRemoteStorageSuccessful: stored with url:" + url));

    // Stored already: answered at once, nothing fetched.
    clearCalls();
    page->loadToRemoteStorage(url, std::string("stored"), std::string("notStored"), false);
    EXPECT_EQ(Value(calls()), call({call({"ok", Value(url)})}));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(log->contains("file already exists in URL:" + url));

    // A forced reload fetches again.
    clearCalls();
    page->loadToRemoteStorage(url, std::string("stored"), std::string("notStored"), true);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(server.requestCount(), 2u);

    clearCalls();
    const std::string gone = server.url("/gone.txt");
    page->loadToRemoteStorage(gone, std::string("stored"), std::string("notStored"), false);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(Value(calls()), call({call({"fail", Value(gone)})}));
    EXPECT_TRUE(log->contains("loadToRemoteStorageFailed: notStored with url:" + gone));
}

TEST_F(HTML5DataTest, AnswersArrivingAfterTheControllerIsGoneSendNothing) {
    server.route("/late.png", Response::text("PNG", "image/png"));
    server.route("/store.txt", Response::text("v1"));
    auto root = installRoot();
    page->loadAsset(server.url("/late.png"), std::string("ok"), std::string("fail"));
    page->loadRemoteCollection(server.url("/docs"), std::string("none"), {}, "", "", std::string("ok"),
                               std::string("fail"));
    page->loadToRemoteStorage(server.url("/store.txt"), std::string("ok"), std::string("fail"), false);
    page->resolveUserDetailsWithLinkType(std::string("norvalis"), std::nullopt, std::nullopt, std::string("ok"),
                                         std::string("fail"));
    std::weak_ptr<HTML5ViewController> gone = page;
    auto webView = page->webView();
    page.reset();
    EXPECT_TRUE(gone.expired()) << "a pending request holds the controller";
    log->clear();

    // Every service answers now: the asset and the stored file arrive, the collection fails, the login is cancelled.
    ASSERT_TRUE(waitFor([&] {
        return AssetService::instance()->remoteStorageFileExists(server.url("/store.txt")) &&
               log->contains("Failed to load document with url") &&
               !AssetService::instance()->assetURLs().empty();
    }));
    SessionService::instance()->loginCancelled();
    runUntilIdle();
    EXPECT_TRUE(log->contains("Getting session failed with error: "));
    EXPECT_GT(root->hidden, 0);
    EXPECT_FALSE(log->contains("Calling javascript event"));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("calls.length"), "0");
}

// --- location -------------------------------------------------------------------------------------

class HTML5LocationTest : public HTML5DataTest {
protected:
    void SetUp() override {
        HTML5DataTest::SetUp();
        listen("userLocationResolved", "ok");
        listen("userLocationResolvingFailed", "hit('failed')");
    }
    static CLLocationProvider::Step fix(double after, double latitude, double longitude) {
        return {after, CLLocation{latitude, longitude}};
    }
};

TEST_F(HTML5LocationTest, OneFixThenSilenceFailsAfterTenSeconds) {
    CLLocationProvider::shared().setScript({fix(1, 1, 2)});
    page->resolveUserLocation();
    EXPECT_TRUE(page->waitingForLocation());
    advance(Seconds(9.9));
    EXPECT_TRUE(calls().empty());
    advance(Seconds(0.2));
    EXPECT_EQ(Value(calls()), call({call({"failed"})}));
    EXPECT_FALSE(page->waitingForLocation());
    EXPECT_FALSE(page->locationManager()->isUpdatingLocation());
    advance(Seconds(30));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(HTML5LocationTest, TheSecondFixResolves) {
    CLLocationProvider::shared().setScript({fix(1, 1.5, -2.25), fix(1, 48.1234567, -123.5), fix(1, 9, 9)});
    page->resolveUserLocation();
    advance(Seconds(1.5));
    EXPECT_TRUE(calls().empty());
    advance(Seconds(1));
    EXPECT_EQ(Value(calls()), call({call({"ok", "48.123457,-123.500000"})}));
    EXPECT_FALSE(page->locationManager()->isUpdatingLocation());
    // Neither the rest of the script nor the time-out adds anything.
    advance(Seconds(20));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(HTML5LocationTest, ASecondRequestReplacesTheFirstAndItsTimeOut) {
    CLLocationProvider::shared().setScript({fix(1, 1, 1)});
    page->resolveUserLocation();
    auto first = page->locationManager();
    advance(Seconds(9));
    CLLocationProvider::shared().setScript({fix(3, 2, 2), fix(1, 3, 4)});
    page->resolveUserLocation();
    EXPECT_NE(page->locationManager(), first);
    EXPECT_FALSE(first->isUpdatingLocation());
    // 10 s: the first request's time-out is gone.
    advance(Seconds(1.5));
    EXPECT_TRUE(calls().empty());
    advance(Seconds(3));
    EXPECT_EQ(Value(calls()), call({call({"ok", "3.000000,4.000000"})}));
    // The second request's own time-out (at 19 s) does nothing now.
    advance(Seconds(20));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(HTML5LocationTest, ASecondRequestWithoutFixesTimesOutTenSecondsAfterIt) {
    page->resolveUserLocation();
    advance(Seconds(9));
    page->resolveUserLocation();
    advance(Seconds(9.5));
    EXPECT_TRUE(calls().empty());
    advance(Seconds(1));
    EXPECT_EQ(Value(calls()), call({call({"failed"})}));
}

TEST_F(HTML5LocationTest, AProviderFailureFails) {
    CLLocationProvider::shared().setScript({fix(1, 1, 1), {2, std::nullopt}, fix(1, 5, 5)});
    page->resolveUserLocation();
    advance(Seconds(3));
    EXPECT_EQ(Value(calls()), call({call({"failed"})}));
    EXPECT_TRUE(log->contains("Locationmanager failed in getting the location"));
    advance(Seconds(20));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(HTML5LocationTest, NumbersIgnoreTheLocale) {
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    std::locale oldGlobal;
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the suite generates de_DE.UTF-8";
    std::locale::global(std::locale("de_DE.UTF-8"));
    CLLocationProvider::shared().setScript({fix(0, 0, 0), fix(0, 52.520008, 13.404954)});
    page->resolveUserLocation();
    advance(Seconds(0.1));
    Array got = calls();
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, oldC.c_str());
    EXPECT_EQ(Value(got), call({call({"ok", "52.520008,13.404954"})}));
}

TEST_F(HTML5LocationTest, TeardownWithAPendingRequestSendsNothing) {
    size_t before = loop().pendingTimerCount();
    CLLocationProvider::shared().setScript({fix(1, 1, 1), fix(1, 2, 2)});
    page->resolveUserLocation();
    std::weak_ptr<platform::location::CLLocationManager> manager = page->locationManager();
    std::weak_ptr<HTML5ViewController> gone = page;
    auto webView = page->webView();
    page.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(manager.expired());
    // Its time-out and the manager's steps are cancelled with it.
    EXPECT_EQ(loop().pendingTimerCount(), before);
    log->clear();
    advance(Seconds(15));
    EXPECT_FALSE(log->contains("Calling javascript event"));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("calls.length"), "0");
}

// --- device and server facts ----------------------------------------------------------------------

TEST_F(HTML5DataTest, DeviceInformationKeepsItsUUIDAcrossLaunches) {
    listen("DeviceInformation", "ok");
    platform::uikit::UIDevice::currentDevice()->setSystemVersion("12.1");
    page->resolveDeviceInformation();
    page->resolveDeviceInformation();
    Array got = calls();
    ASSERT_EQ(got.size(), 2u);
    const Value& info = got[0].get_array()[1];
    ASSERT_TRUE(info.is_object());
    std::string uuid(info.at("uuid").get_string());
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(info.at("deviceModel"), "Headless Device");
    EXPECT_EQ(info.at("osVersion"), "12.1");
    EXPECT_FALSE(info.get_object().contains("featureID"));
    EXPECT_EQ(got[1].get_array()[1], info);

    // On disk at once, and read back by the next launch.
    EXPECT_EQ(UserDefaults(UserDefaults::standardFile()).stringForKey("persistedUUID"), uuid);
    page.reset();
    platform::foundation::Instances::reset();
    platform::foundation::Log::setSink(log);
    platform::foundation::Home::setPath(home->path());
    loop().adoptCurrentThread();
    loop().useManualClock();
    install();
    page = makePage();
    listen("DeviceInformation", "ok");
    page->resolveDeviceInformation();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].get_array()[1].at("uuid"), Value(uuid));
}

TEST_F(HTML5DataTest, DeviceInformationNamesTheCurrentFeature) {
    listen("DeviceInformation", "ok");
    auto root = installRoot();
    root->feature = std::make_shared<NVFeature>();
    // A feature without an id: no "featureID".
    page->resolveDeviceInformation();
    root->feature->setFeatureId(77);
    page->resolveDeviceInformation();
    Array got = calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].get_array()[1].get_object().contains("featureID"));
    EXPECT_EQ(got[1].get_array()[1].at("featureID"), Value(77));
}

TEST_F(HTML5DataTest, EndpointServerHostAndFeatureID) {
    page->resolveEndPointURLWithSuccessCallback(std::string("ok"));
    EXPECT_EQ(Value(calls()), call({call({"ok", Value(StateManager::instance()->baseURL())})}));
    EXPECT_EQ(StateManager::instance()->baseURL(), "http://127.0.0.1:" + std::to_string(server.port()) + "/norvalis/");
    // Called once, then forgotten.
    clearCalls();
    page->resolveEndPointURLWithSuccessCallback(std::nullopt);
    EXPECT_TRUE(calls().empty());

    // Server host: the app-selection screen's choice; nothing stored, no argument.
    page->resolveServerHostWithSuccessCallback(std::string("ok"));
    EXPECT_EQ(Value(calls()), call({call({"ok"})}));
    clearCalls();
    UserDefaults::standard().setString(AppSelectionViewController::kServerHostKey, "http://h'x");
    page->resolveServerHostWithSuccessCallback(std::string("ok"));
    EXPECT_EQ(Value(calls()), call({call({"ok", "http://h'x"})}));

    // Feature ids: positive, one per controller, the same for each call.
    auto second = makePage();
    EXPECT_GT(page->featureSerial(), 0);
    EXPECT_NE(second->featureSerial(), page->featureSerial());
    clearCalls();
    page->resolveFeatureIDWithSuccessCallback(std::string("ok"));
    page->resolveFeatureIDWithSuccessCallback(std::string("other"));
    EXPECT_EQ(Value(calls()), call({call({"ok", page->featureSerial()}), call({"other", page->featureSerial()})}));
}

TEST_F(HTML5DataTest, UDIDAndPictureCallbacksWaitRegistered) {
    page->resolveUDIDWithSuccessCallback(std::string("ok"));
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(page->temporaryCallbacksForEvents());
    EXPECT_EQ(page->temporaryCallbacksForEvents()->at("UDIDResolved"), std::vector<std::string>{"ok"});

    page->takePictureWithSuccessCallback(std::string("other"), true);
    EXPECT_EQ(ImagePicker::instance()->delegate().get(), static_cast<ImagePickerDelegate*>(page.get()));
    EXPECT_EQ(page->temporaryCallbacksForEvents()->at("PictureTaken"), std::vector<std::string>{"other"});
    EXPECT_TRUE(calls().empty());
    // The picker holds the page weakly.
    std::weak_ptr<HTML5ViewController> weak = page;
    // A picture reported by the picker reaches the callback.
    ImagePicker::instance()->delegate()->pictureTakenWithParameters({"'/p.jpg'", "640"});
    EXPECT_EQ(Value(calls()), call({call({"other", "/p.jpg", 640})}));
    page.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(ImagePicker::instance()->delegate());
}

TEST_F(HTML5DataTest, ViewFocusIsSentWithoutRegisteringTheCallback) {
    listen("ViewHasFocusResolved", "hit('focus')");
    page->resolveViewHasFocusWithCallback(std::string("ok"));
    EXPECT_EQ(Value(calls()), call({call({"focus"})}));
    EXPECT_FALSE(page->temporaryCallbacksForEvents() &&
                 page->temporaryCallbacksForEvents()->count("ViewHasFocusResolved"));
}

// --- user details ---------------------------------------------------------------------------------

class HTML5UserDetailsTest : public HTML5DataTest {
protected:
    void SetUp() override {
        HTML5DataTest::SetUp();
        root = installRoot();
    }
    static Dictionary sessionWithDetails(const Value& details) {
        return Dictionary{{"id", 5},
                          {"api_login", "login5"},
                          {"api_password", "secret-pw"},
                          {"links", Array{Dictionary{{"type", "norvalis"}, {"details", details}}}}};
    }
    std::shared_ptr<DataRecordingRoot> root;
};

TEST_F(HTML5UserDetailsTest, KnownDetailsArriveAtOnce) {
    Dictionary details{{"name", "Ann \xE2\x80\xA8 O'Neil"}, {"age", 30}};
    SessionService::instance()->setSavedSession(sessionWithDetails(details));
    page->resolveUserDetailsWithLinkType(std::string("norvalis"), std::nullopt, std::nullopt, std::string("ok"),
                                         std::string("fail"));
    EXPECT_EQ(Value(calls()), call({call({"ok", details})}));
    EXPECT_EQ(root->shown, 0);
}

TEST_F(HTML5UserDetailsTest, ALoginThatBringsDetailsAnswersThem) {
    Dictionary details{{"email", "ann@example.test"}};
    server.route("POST", "/client_api/sessions.json",
                 Response::text(writeJSON(sessionWithDetails(details)), "application/json"));
    page->resolveUserDetailsWithLinkType(std::string("norvalis"), std::string("Title"), std::string("Msg"),
                                         std::string("ok"), std::string("fail"));
    EXPECT_TRUE(log->contains("User details are missing for link type norvalis, login needed"));
    EXPECT_EQ(root->shown, 1);
    EXPECT_TRUE(calls().empty());
    SessionService::instance()->fetchRemoteSessionFromFeatureWithLogin("ann", "pw", "norvalis");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(Value(calls()), call({call({"ok", details})}));
    EXPECT_EQ(root->hidden, 1);
    EXPECT_TRUE(log->contains("Got session: "));
    EXPECT_FALSE(log->contains("secret-pw"));
    EXPECT_FALSE(log->contains("login5"));
}

TEST_F(HTML5UserDetailsTest, LoginFailuresAnswerWhy) {
    struct Case {
        const char* name;
        std::function<void()> outcome;
        const char* reason;
    };
    server.route("POST", "/client_api/sessions.json", Response::text(R"({"id": 9})", "application/json"));
    const std::vector<Case> cases = {
        // Logged in, but the session has no details for the type.
        {"no details",
         [] { SessionService::instance()->fetchRemoteSessionFromFeatureWithLogin("ann", "pw", "norvalis"); },
         "login_failed"},
        {"cancelled", [] { SessionService::instance()->loginCancelled(); }, "user_cancelled"},
        {"refused",
         [this] {
             server.route("POST", "/client_api/sessions.json", Response::withStatus(500));
             SessionService::instance()->fetchRemoteSessionFromFeatureWithLogin("ann", "pw", "norvalis");
         },
         "login_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearCalls();
        int hiddenBefore = root->hidden;
        page->resolveUserDetailsWithLinkType(std::string("norvalis"), std::nullopt, std::nullopt, std::string("ok"),
                                             std::string("fail"));
        c.outcome();
        ASSERT_TRUE(waitForCalls(1));
        EXPECT_EQ(Value(calls()), call({call({"fail", c.reason})}));
        // The overlay goes once the page has its answer.
        EXPECT_GT(root->hidden, hiddenBefore);
    }
    EXPECT_TRUE(log->contains("Getting session failed with error: "));
}

TEST_F(HTML5UserDetailsTest, OtherLinkTypesAreOnlyLogged) {
    for (const std::optional<std::string>& type : {std::optional<std::string>("anonymous"), std::optional<std::string>()}) {
        page->resolveUserDetailsWithLinkType(type, std::nullopt, std::nullopt, std::string("ok"), std::string("fail"));
    }
    EXPECT_TRUE(log->contains("user information cannot be fetched with given linktype: anonymous. Possible link "
                              "types are facebook and norvalis"));
    EXPECT_TRUE(log->contains("user information cannot be fetched with given linktype: (null). Possible link "
                              "types are facebook and norvalis"));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(root->shown, 0);
    EXPECT_FALSE(page->temporaryCallbacksForEvents() &&
                 page->temporaryCallbacksForEvents()->count("UserDetailsResolved"));
}

}  // namespace
}  // namespace kestrane::test
