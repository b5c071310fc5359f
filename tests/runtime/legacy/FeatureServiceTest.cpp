/*
 * Tests FeatureService, which fetches an application's JSON document and stores it as
 * application.json under Documents/Application. It then downloads, one after another, the common
 * resources archive (as resources.zip) and each feature's base and assets archives (named by the
 * SHA-1 of their URL). Only after all the downloads does it call the success block with the
 * document text. A failed document calls the failure block once with its URL and keeps the
 * previous record and file, while a failed archive is only logged and keeps its earlier copy.
 * Further tests cover the PIN and which server and application receive it, address settings,
 * time-outs, size caps, and path checks below the documents folder.
 */
#include "runtime/legacy/FeatureService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/foundation/Home.h"
#include "platform/foundation/UserDefaults.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/LegacyTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

// The path requested for application 7 when the API path is the default "api/".
constexpr const char* kDocumentPath = "/norvalis/api/applications/7.json";

class FeatureServiceTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // Every archive answers its own path, so a file tells which URL filled it.
        server.routePrefix("/files/", [](const Request& request) { return Response::text(request.path); });
    }

    // Builds application 7 with two features and two bottom bars. The news feature names zip_url,
    // base_zip_url and assets_zip_url, and map names only base_zip_url. The configuration text is
    // parsed and dereferenced, so it must be valid JSON.
    std::string document(const std::string& configuration = "{}") {
        Dictionary doc{
            {"id", 7},
            {"authentication",
             Dictionary{{"link_types", Array{Dictionary{{"name", "facebook"}, {"secret_key", "fb-secret"}}}}}},
            {"common_resources_url", server.url("/files/common.zip")},
            {"features", Array{Dictionary{{"id", 1},
                                          {"name", "news"},
                                          {"zip_url", server.url("/files/news.zip")},
                                          {"base_zip_url", server.url("/files/news-base.zip")},
                                          {"assets_zip_url", server.url("/files/news-assets.zip")}},
                               Dictionary{{"id", 2}, {"name", "map"}, {"base_zip_url", server.url("/files/map-base.zip")}}}},
            {"bottom_bars", Array{Dictionary{{"feature_id", 1}, {"title", "News"}},
                                  Dictionary{{"feature_id", 2}, {"title", "Map"}, {"target_url", "map.html"}}}},
            {"configuration", *parseJSON(configuration)}};
        return writeJSON(doc);
    }

    // answers counts calls of both blocks, so a test can require exactly one.
    struct Outcome {
        bool ended = false;
        std::optional<std::string> success;
        std::optional<std::string> failure;
        int answers = 0;
    };

    // Loads application 7 and runs until it is answered.
    Outcome load(const std::string& appId = "7") {
        // The blocks hold copies of the shared_ptr, so the Outcome outlives this call if a block
        // fires late.
        auto outcome = std::make_shared<Outcome>();
        FeatureService::instance()->loadApplicationAndFeaturesForAppId(
            appId,
            [outcome](const std::string& text) {
                outcome->success = text;
                outcome->answers++;
            },
            [outcome](const std::string& url) {
                outcome->failure = url;
                outcome->answers++;
            });
        EXPECT_TRUE(waitFor([&] { return outcome->answers > 0; }));
        // Running the loop after the first answer lets a stray second answer arrive while answers
        // can still show it.
        runUntilIdle();
        return *outcome;
    }

    fs::path applicationFolder() { return Home::documents() / "Application"; }
    fs::path archive(const std::string& path) {
        // Feature archives are named by the SHA-1 of their full server URL followed by ".zip".
        return applicationFolder() / (NSStringSHA1::sha1(server.url(path)) + ".zip");
    }
    std::vector<std::string> requestedPaths() {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) paths.push_back(request.path);
        return paths;
    }
};

TEST_F(FeatureServiceTest, LoadStoresTheDocumentThenFetchesItsArchivesInOrderBeforeAnswering) {
    std::string text = document(R"({"status_bar_style": "black", "navigation_bar_style": "black"})");
    server.route(kDocumentPath, Response::text(text, "application/json"));
    bool filesThereAtSuccess = false;
    auto service = FeatureService::instance();
    int answers = 0;
    service->loadApplicationAndFeaturesForAppId(
        "7",
        [&](const std::string& answer) {
            EXPECT_EQ(answer, text);
            // When success is answered, both resources.zip and the last feature archive are
            // already on disk, so the answer comes after every download.
            filesThereAtSuccess = fs::exists(applicationFolder() / "resources.zip") &&
                                  fs::exists(archive("/files/map-base.zip"));
            answers++;
        },
        [&](const std::string&) { answers++; });
    ASSERT_TRUE(waitFor([&] { return answers > 0; }));
    runUntilIdle();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(filesThereAtSuccess);

    // The order is the document, then common resources, then each feature's base archive before
    // its assets archive. The news feature's zip_url is never fetched.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{kDocumentPath, "/files/common.zip", "/files/news-base.zip",
                                                          "/files/news-assets.zip", "/files/map-base.zip"}));
    // With no PIN set, schema=client is the whole query.
    EXPECT_EQ(server.requests().front().query, "schema=client");
    // The stored file is the document text exactly as served.
    EXPECT_EQ(readFile(applicationFolder() / "application.json"), text);
    EXPECT_EQ(readFile(applicationFolder() / "resources.zip"), "/files/common.zip");
    for (const char* path : {"/files/news-base.zip", "/files/news-assets.zip", "/files/map-base.zip"})
        EXPECT_EQ(readFile(archive(path)), path);
    EXPECT_FALSE(fs::exists(archive("/files/news.zip")));
    // Finished downloads leave no file ending in .part in the folder.
    for (const auto& entry : fs::directory_iterator(applicationFolder()))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();

    ASSERT_TRUE(service->currentApp());
    EXPECT_EQ(service->currentApp()->appId(), "7");
    ASSERT_EQ(service->cachedFeatures().size(), 2u);
    EXPECT_EQ(service->featureWithId(2)->name(), "map");
    EXPECT_EQ(service->featureWithId(3), nullptr);
    ASSERT_TRUE(service->tabbarItems());
    ASSERT_EQ(service->tabbarItems()->size(), 2u);
    EXPECT_EQ((*service->tabbarItems())[1]->targetURL(), "map.html");
    // The two tab bar items get distinct identifiers.
    EXPECT_NE((*service->tabbarItems())[0]->identifier(), (*service->tabbarItems())[1]->identifier());
    // "black" maps to 2 for the status bar and to 1 for the navigation bar; ConfigurationQuestions
    // covers other values.
    EXPECT_EQ(service->currentAppStatusBarStyle(), 2);
    EXPECT_EQ(service->currentAppNavigationBarStyle(), 1);
    EXPECT_FALSE(service->currentAppIsFullScreen());
    EXPECT_EQ(service->currentApp()->facebookSecretKey(), "fb-secret");
    // The link type's secret key is kept on the record but never written to the log.
    EXPECT_FALSE(log->contains("fb-secret"));
}

TEST_F(FeatureServiceTest, ALoadStartedOnAnotherThreadRunsOnTheMainThread) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    std::optional<std::string> answer;
    std::thread([&] {
        FeatureService::instance()->loadApplicationAndFeaturesForAppId(
            "7", [&](const std::string& text) { answer = text; }, [&](const std::string& url) { answer = url; });
    }).join();
    // Right after join() no request has reached the server: a load called off the main thread is
    // handed to the main loop.
    EXPECT_EQ(server.requestCount(), 0u);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, document());
    EXPECT_EQ(FeatureService::instance()->currentApp()->appId(), "7");
}

TEST_F(FeatureServiceTest, DefaultAddressesAndThePin) {
    // Read only: nothing is sent with the built-in addresses.
    bundle.info(Dictionary{{"CFBundleIdentifier", "com.example.test"}});
    bundle.install();
    // A service built with only a bundle identifier installed uses its built-in scheme, host, port
    // and paths.
    auto fresh = std::make_shared<FeatureService>();
    EXPECT_EQ(fresh->baseURL(), "http://preview.norvalis.com:80/norvalis/");
    EXPECT_EQ(fresh->apiPath(), "api/");
    EXPECT_EQ(fresh->clientApiPath(), "client_api/");
    EXPECT_EQ(fresh->htmlScheme(), "http");

    // With scheme, host, port and client API keys installed, a new service builds both base URLs
    // from them. The client API URL has no port because none was given for it.
    install({{FeatureService::kServerSchemeKey, "https"}, {FeatureService::kServerHostNameKey, "legacy.example"},
             {FeatureService::kServerPortKey, "8443"}, {FeatureService::kClientAPISchemeKey, "https"},
             {FeatureService::kClientAPIHostKey, "client.example"}});
    auto configured = std::make_shared<FeatureService>();
    EXPECT_EQ(configured->baseURL(), "https://legacy.example:8443/norvalis/");
    EXPECT_EQ(configured->clientApiBaseURL(), "https://client.example/client_api/");

    // With a PIN set for the server in use, even an empty one, the query ends
    // with it; logs never show it.
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    // An empty PIN still ends the query with "pin=". "12 34&x" is percent-encoded as a query
    // component, so its space and "&" cannot split the query.
    for (const char* pin : {"", "12 34&x"}) {
        server.clearRequests();
        FeatureService::instance()->setApplicationPin(pin, "7");
        load();
        ASSERT_GE(server.requestCount(), 1u);
        auto query = server.requests().front().query;
        EXPECT_EQ(query, "schema=client&pin=" + percentEncode(pin, URLAllowedCharacters::QueryComponent));
    }
    // The encoded PIN never reaches the log; only the redacted form does.
    EXPECT_FALSE(log->contains("12%2034"));
    EXPECT_TRUE(log->contains("pin=<redacted>"));
}

TEST_F(FeatureServiceTest, ThePinGoesOnlyToTheApplicationAndServerItWasSetFor) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    auto service = FeatureService::instance();
    auto queryOfLoad = [&] {
        server.clearRequests();
        load();
        return server.requestCount() ? server.requests().front().query : std::string("(no request)");
    };

    // The user default older versions wrote is no longer read.
    UserDefaults::standard().setString(FeatureService::kApplicationPinKey, "1234");
    EXPECT_EQ(queryOfLoad(), "schema=client");

    // The PIN is bound to application 7 and to the server in use at this moment.
    service->setApplicationPin("1234", "7");
    EXPECT_EQ(service->applicationPin("7"), "1234");
    EXPECT_EQ(queryOfLoad(), "schema=client&pin=1234");

    // Another server in use (the same host on another port here, another
    // scheme or host alike) gets no PIN, and the PIN's own server gets it again.
    TestHTTPServer other;
    other.route(kDocumentPath, Response::text(document(), "application/json"));
    // Only the port differs, yet this counts as another server: applicationPin gives nothing and
    // the request to other carries no pin.
    service->setServerPort(std::to_string(other.port()));
    EXPECT_FALSE(service->applicationPin("7"));
    load();
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_EQ(other.requests().front().query, "schema=client");
    // The same host and port with the https scheme is another server too.
    service->setServerHost("https://127.0.0.1");
    service->setServerPort(std::to_string(server.port()));
    EXPECT_FALSE(service->applicationPin("7"));
    // Back on the scheme, host and port the PIN was set for, it is sent again.
    service->setServerHost("http://127.0.0.1");
    EXPECT_EQ(queryOfLoad(), "schema=client&pin=1234");

    // Another application on the same server gets none either.
    EXPECT_FALSE(service->applicationPin("8"));
    server.route("/norvalis/api/applications/8.json", Response::text(document(), "application/json"));
    server.clearRequests();
    load("8");
    ASSERT_GE(server.requestCount(), 1u);
    // Application 8 on the PIN's own server still gets no pin.
    EXPECT_EQ(server.requests().front().query, "schema=client");

    // Nothing: no PIN at all.
    service->setApplicationPin(std::nullopt, "7");
    EXPECT_EQ(queryOfLoad(), "schema=client");
}

// The failure's log line quotes the request URL, and even there the PIN appears only redacted.
TEST_F(FeatureServiceTest, APinIsNotLoggedWhenTheRequestFails) {
    TestHTTPServer gone;
    gone.stop();
    auto service = FeatureService::instance();
    service->setServerPort(std::to_string(gone.port()));
    service->setApplicationPin("12 34&x", "7");
    // The stopped server's port refuses the connection, so the load fails.
    EXPECT_TRUE(load().failure);
    EXPECT_TRUE(log->contains("HTTP request failed: "));
    EXPECT_FALSE(log->contains("12%2034"));
    EXPECT_TRUE(log->contains("pin=<redacted>"));
}

TEST_F(FeatureServiceTest, TheApplicationIdStaysOnePathSegment) {
    server.routePrefix("/", [](const Request&) { return Response::withStatus(404); });
    Outcome outcome = load("../../x?y");
    ASSERT_EQ(server.requestCount(), 1u);
    // The id is percent-encoded into a single segment ("/" as %2F, "?" as %3F), so it cannot climb
    // out of applications/ or start a query.
    EXPECT_EQ(server.requests()[0].path, "/norvalis/api/applications/..%2F..%2Fx%3Fy.json");
    EXPECT_TRUE(outcome.failure);
}

TEST_F(FeatureServiceTest, FailedLoadsAnswerOnceAndKeepTheOldRecord) {
    std::string good = document();
    server.route(kDocumentPath, Response::text(good, "application/json"));
    ASSERT_TRUE(load().success);
    auto service = FeatureService::instance();
    auto before = service->currentApp();
    // The stamp of the file stored by the good load must survive every failing case unchanged.
    auto stamp = fileStamp(applicationFolder() / "application.json");

    struct Case {
        const char* name;
        Response response;
    };
    // A 304, HTML text and a JSON array are failures just like 404 and 500.
    std::vector<Case> cases{{"304", Response::withStatus(304)},
                            {"404", Response::withStatus(404, "{}")},
                            {"500", Response::withStatus(500, "{}")},
                            {"not JSON", Response::text("<html>busy</html>", "text/html")},
                            {"JSON array", Response::text("[1, 2]", "application/json")}};
    for (const Case& c : cases) {
        server.route(kDocumentPath, c.response);
        Outcome outcome = load();
        EXPECT_EQ(outcome.answers, 1) << c.name;
        ASSERT_TRUE(outcome.failure) << c.name;
        // The failure block gets the document URL, which may be followed by its query.
        EXPECT_TRUE(outcome.failure->starts_with(server.url(kDocumentPath))) << c.name;
        EXPECT_EQ(service->currentApp(), before) << c.name;
        EXPECT_EQ(service->cachedFeatures().size(), 2u) << c.name;
        EXPECT_EQ(fileStamp(applicationFolder() / "application.json"), stamp) << c.name;
    }
    // Non-success statuses are written to the log with their code.
    EXPECT_TRUE(log->contains("HTTP ERROR CODE 304"));
    EXPECT_TRUE(log->contains("HTTP ERROR CODE 404"));

    // A stopped server of its own: the port refuses at once.
    TestHTTPServer gone;
    gone.stop();
    service->setServerPort(std::to_string(gone.port()));
    Outcome refused = load();
    EXPECT_EQ(refused.answers, 1);
    EXPECT_TRUE(refused.failure);
    EXPECT_EQ(service->currentApp(), before);
}

TEST_F(FeatureServiceTest, ADocumentThatCannotBeStoredFailsOnceAndKeepsTheOldRecord) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    ASSERT_TRUE(load().success);
    auto before = FeatureService::instance()->currentApp();
    // A folder in its place: the new document cannot be renamed over it.
    fs::remove(applicationFolder() / "application.json");
    writeFile(applicationFolder() / "application.json" / "in-the-way", "x");
    server.clearRequests();
    Outcome outcome = load();
    EXPECT_EQ(outcome.answers, 1);
    // Here the failure URL is given with its query, "?schema=client".
    EXPECT_EQ(outcome.failure, server.url(kDocumentPath) + "?schema=client");
    EXPECT_EQ(FeatureService::instance()->currentApp(), before);
    EXPECT_TRUE(log->contains("Failed to write application.json to path "));
    // Nothing is fetched for a document that was not kept.
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{kDocumentPath});
}

// Leading and trailing slashes are trimmed, so every form yields exactly one slash on each side of
// the API path.
TEST_F(FeatureServiceTest, TheAPIPathJoinsWithOneSlash) {
    server.routePrefix("/", [](const Request&) { return Response::withStatus(404); });
    auto service = FeatureService::instance();
    for (const char* apiPath : {"api/", "/api", "api", "/api/"}) {
        server.clearRequests();
        service->setApiPath(apiPath);
        load();
        ASSERT_EQ(server.requestCount(), 1u) << apiPath;
        EXPECT_EQ(server.requests()[0].path, kDocumentPath) << apiPath;
    }
}

TEST_F(FeatureServiceTest, AStalledServerTimesOut) {
    server.route(kDocumentPath, Response::stall());
    Outcome outcome;
    FeatureService::instance()->loadApplicationAndFeaturesForAppId(
        "7", [&](const std::string& text) { outcome.success = text; },
        [&](const std::string& url) { outcome.failure = url; });
    // Waits until the request has reached the server and checks that nothing has failed yet. Only
    // then does it move the clock.
    ASSERT_TRUE(server.waitForRequests(1));
    runUntilIdle();
    EXPECT_FALSE(outcome.failure);
    // One second past the default request time-out.
    advance(Seconds(platform::net::HTTPRequest::kDefaultTimeOutSeconds + 1));
    ASSERT_TRUE(waitFor([&] { return outcome.failure.has_value(); }));
    EXPECT_FALSE(outcome.success);
}

TEST_F(FeatureServiceTest, AnEndlessOrOversizedDocumentFailsOnceAndKeepsTheOldRecord) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    ASSERT_TRUE(load().success);
    auto before = FeatureService::instance()->currentApp();
    std::string stored = readFile(applicationFolder() / "application.json");
    struct Case {
        const char* name;
        Response response;
        // Keeps trickling (only the total time-out ends it), or floods (the cap does).
        bool trickles;
        // The text the failure must write to the log.
        std::string logged;
    } cases[] = {
        {"trickle", Response::endless(std::string(4096, ' '), std::chrono::milliseconds(5)), true,
         "The request took longer than 60 s"},
        {"flood", Response::endless(std::string(64 * 1024, ' ')), false,
         "The response is larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        server.route(kDocumentPath, c.response);
        Outcome outcome;
        FeatureService::instance()->loadApplicationAndFeaturesForAppId(
            "7",
            [&](const std::string& text) {
                outcome.success = text;
                outcome.answers++;
            },
            [&](const std::string& url) {
                outcome.failure = url;
                outcome.answers++;
            });
        auto ended = [&] { return outcome.answers > 0; };
        // Only the trickle needs the clock moved. It advances up to the in-memory total limit
        // while bytes keep arriving, stopping once a block has answered.
        if (c.trickles) advanceWhileBytesArrive(Seconds(BaseService::kInMemoryLimits.totalSeconds), ended);
        ASSERT_TRUE(waitFor(ended));
        runUntilIdle();
        EXPECT_EQ(outcome.answers, 1);
        EXPECT_TRUE(outcome.failure);
        EXPECT_TRUE(log->contains(c.logged));
        EXPECT_EQ(FeatureService::instance()->currentApp(), before);
        // The stored document is unchanged byte for byte.
        EXPECT_EQ(readFile(applicationFolder() / "application.json"), stored);
    }
}

TEST_F(FeatureServiceTest, AnEndlessArchiveEndsAtTheTotalTimeOutAndTheNextOneStillComes) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    server.route("/files/news-base.zip", Response::endless(std::string(4096, 'z'), std::chrono::milliseconds(5)));
    Outcome outcome;
    FeatureService::instance()->loadApplicationAndFeaturesForAppId(
        "7", [&](const std::string& text) { outcome.success = text; },
        [&](const std::string& url) { outcome.failure = url; });
    auto ended = [&] { return outcome.success || outcome.failure; };
    // By the third request (document, common resources, news base) the endless archive is being
    // read.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 3 || ended(); }));
    // Downloads to file have their own total limit, 600 s per the logged message, far longer than
    // the in-memory 60 s.
    advanceWhileBytesArrive(Seconds(BaseService::kToFileLimits.totalSeconds), ended);
    ASSERT_TRUE(waitFor(ended));
    // The application still succeeds. The endless archive leaves no file, while the archive after
    // it is fetched and stored.
    EXPECT_TRUE(outcome.success);
    EXPECT_TRUE(log->contains("Failed to load feature with url " + server.url("/files/news-base.zip") +
                              ", error: The request took longer than 600 s"));
    EXPECT_FALSE(fs::exists(archive("/files/news-base.zip")));
    EXPECT_TRUE(fs::exists(archive("/files/map-base.zip")));
}

TEST_F(FeatureServiceTest, ADocumentWithoutCharsetIsUTF8) {
    // The document is served as application/json with no charset. The stored file and the parsed
    // name must keep the accented and symbol characters unchanged.
    std::string text = writeJSON(Dictionary{{"id", 7}, {"name", "Café ☕"}});
    server.route(kDocumentPath, Response::text(text, "application/json"));
    ASSERT_TRUE(load().success);
    EXPECT_EQ(readFile(applicationFolder() / "application.json"), text);
    EXPECT_EQ(stringAtKeyPath(FeatureService::instance()->currentApp()->storage(), "name"), "Café ☕");
}

TEST_F(FeatureServiceTest, BadArchivesAreLoggedAndKeepTheGoodFile) {
    // A good copy of each archive from an earlier load.
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    ASSERT_TRUE(load().success);

    // The three new answers are a 404, a redirect to a file URL, and a connection that closes
    // partway through the body.
    server.route("/files/news-base.zip", Response::withStatus(404, "missing"));
    server.route("/files/news-assets.zip", Response::redirect("file:///etc/passwd"));
    server.route("/files/map-base.zip", Response::closeMidBody(std::string(1000, 'z'), 10));
    Outcome outcome = load();
    // An archive that failed is only logged: the application still loads.
    EXPECT_TRUE(outcome.success);
    // Each archive keeps its copy from the first load.
    EXPECT_EQ(readFile(archive("/files/news-base.zip")), "/files/news-base.zip");
    EXPECT_EQ(readFile(archive("/files/news-assets.zip")), "/files/news-assets.zip");
    EXPECT_EQ(readFile(archive("/files/map-base.zip")), "/files/map-base.zip");
    EXPECT_TRUE(log->contains("Failed to load feature with url " + server.url("/files/news-base.zip")));
    EXPECT_TRUE(log->contains("Failed to load feature with url " + server.url("/files/news-assets.zip")));
    for (const auto& entry : fs::directory_iterator(applicationFolder()))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();

    // The reload reports what failed.
    std::optional<std::string> failed;
    bool succeeded = false;
    // The reload reports news-base's URL through the failure block.
    FeatureService::instance()->reloadCurrentApplicationWithSuccessBlock(
        [&](const std::string&) { succeeded = true; }, [&](const std::string& url) { failed = url; });
    ASSERT_TRUE(waitFor([&] { return failed || succeeded; }));
    EXPECT_EQ(failed, server.url("/files/news-base.zip"));

    // With good bodies served again, the reload answers success with an empty string and
    // overwrites news-base with the fresh body.
    server.route("/files/news-base.zip", Response::text("fresh"));
    server.route("/files/map-base.zip", Response::text("fresh map"));
    failed.reset();
    FeatureService::instance()->reloadCurrentApplicationWithSuccessBlock(
        [&](const std::string& text) { succeeded = text.empty(); }, [&](const std::string& url) { failed = url; });
    ASSERT_TRUE(waitFor([&] { return failed || succeeded; }));
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(readFile(archive("/files/news-base.zip")), "fresh");
}

TEST_F(FeatureServiceTest, AStalledArchiveTimesOutAndTheNextOneStillComes) {
    server.route(kDocumentPath, Response::text(document(), "application/json"));
    server.route("/files/news-base.zip", Response::stall());
    Outcome outcome;
    FeatureService::instance()->loadApplicationAndFeaturesForAppId(
        "7", [&](const std::string& text) { outcome.success = text; },
        [&](const std::string& url) { outcome.failure = url; });
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 3; }));
    runUntilIdle();
    EXPECT_FALSE(outcome.success);
    // Archives use kArchiveTimeOutSeconds, not the default request time-out, so the clock is moved
    // one second past it.
    advance(Seconds(FeatureService::kArchiveTimeOutSeconds + 1));
    ASSERT_TRUE(waitFor([&] { return outcome.success.has_value(); }));

    // The last request is map-base, so the stalled archive did not stop the archives after it.
    EXPECT_EQ(requestedPaths().back(), "/files/map-base.zip");
    EXPECT_FALSE(fs::exists(archive("/files/news-base.zip")));
    EXPECT_TRUE(fs::exists(archive("/files/map-base.zip")));
}

TEST_F(FeatureServiceTest, WithoutCommonResourcesTheFeaturesStillLoad) {
    Dictionary doc = *parseJSONObject(document());
    // With common_resources_url removed, that download is skipped and no resources.zip is written.
    doc.erase("common_resources_url");
    server.route(kDocumentPath, Response::text(writeJSON(doc), "application/json"));
    ASSERT_TRUE(load().success);
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{kDocumentPath, "/files/news-base.zip",
                                                          "/files/news-assets.zip", "/files/map-base.zip"}));
    EXPECT_FALSE(fs::exists(applicationFolder() / "resources.zip"));
}

TEST_F(FeatureServiceTest, ConfigurationQuestions) {
    struct Case {
        const char* configuration;
        bool fullScreen;
        bool tabItems;
        int statusBar;
        int navigationBar;
    };
    // Full screen gives no tab items. The status bar maps "default" to 0, "black" to 2 and "light"
    // to -1. The navigation bar maps "white" to 0 and "black" to 1, and gives 0 when the key is
    // missing.
    for (const Case& c : std::vector<Case>{
             {R"({"fullscreen": true, "fullscreen_start_url": "start.html"})", true, false, -1, 0},
             {R"({"fullscreen": false, "status_bar_style": "default"})", false, true, 0, 0},
             {R"({"status_bar_style": "light", "navigation_bar_style": "white"})", false, true, -1, 0},
             {R"({"status_bar_style": "black", "navigation_bar_style": "black"})", false, true, 2, 1},
         }) {
        server.route(kDocumentPath, Response::text(document(c.configuration), "application/json"));
        ASSERT_TRUE(load().success) << c.configuration;
        auto service = FeatureService::instance();
        EXPECT_EQ(service->currentAppIsFullScreen(), c.fullScreen) << c.configuration;
        EXPECT_EQ(service->tabbarItems().has_value(), c.tabItems) << c.configuration;
        EXPECT_EQ(service->currentAppStatusBarStyle(), c.statusBar) << c.configuration;
        EXPECT_EQ(service->currentAppNavigationBarStyle(), c.navigationBar) << c.configuration;
    }
    // The last case has no fullscreen_start_url, so there is none.
    EXPECT_EQ(FeatureService::instance()->fullScreenStartURL(), std::nullopt);

    // A service with no application loaded answers not full screen and status bar -1.
    auto empty = std::make_shared<FeatureService>();
    EXPECT_FALSE(empty->currentAppIsFullScreen());
    EXPECT_EQ(empty->currentAppStatusBarStyle(), -1);
}

TEST_F(FeatureServiceTest, PathsStayBelowTheirFolders) {
    auto service = FeatureService::instance();
    EXPECT_EQ(service->fullPathOf("a/b.txt"), (Home::documents() / "a/b.txt").string());
    EXPECT_EQ(service->fullPathOfApplicationAsset("img/x.png"), (applicationFolder() / "img/x.png").string());
    // Both lookups join a relative path below Documents or Documents/Application. They give
    // nullopt when ".." would leave that folder.
    EXPECT_EQ(service->fullPathOf("../outside"), std::nullopt);
    EXPECT_EQ(service->fullPathOfApplicationAsset("../../x"), std::nullopt);

    writeFile(Home::documents() / "one.txt", "1");
    writeFile(Home::documents() / "folder" / "two.txt", "2");
    EXPECT_TRUE(service->deleteDocumentsDirectory());
    // Files and subfolders are removed, but Documents itself stays; is_empty would throw on a
    // missing folder.
    EXPECT_TRUE(fs::is_empty(Home::documents()));
}

}  // namespace
}  // namespace kestrane::test
