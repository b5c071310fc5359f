#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/net/HTTPRequest.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/RootViewController.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {

// The older server played by a loopback server: the feature service's
// server and the client API both point at it.
class LegacyTest : public RuntimeTest {
protected:
    using Response = TestHTTPServer::Response;
    using Request = TestHTTPServer::Request;

    void SetUp() override {
        RuntimeTest::SetUp();
        install();
        auto service = FeatureService::instance();
        service->setServerHost("http://127.0.0.1");
        service->setServerPort(std::to_string(server.port()));
    }

    // Info.plist with the client API on the test server, plus `extra`.
    void install(const platform::foundation::Dictionary& extra = {}) {
        platform::foundation::Dictionary info = BundleFixture::defaultInfo();
        info[FeatureService::kClientAPIHostKey] = "127.0.0.1:" + std::to_string(server.port());
        for (const auto& entry : extra) info[entry.key()] = entry.value();
        bundle.info(info);
        bundle.install();
    }

    // Runs the loop until `done` (real time, bounded). Looks again every few
    // milliseconds: what the server records does not wake the loop.
    template <typename Done>
    bool waitFor(Done done) {
        auto check = [&] { return static_cast<bool>(done()); };
        for (int round = 0; round < 2000 && !check(); ++round)
            loop().runUntil(check, std::chrono::milliseconds(10));
        return check();
    }

    // Moves the manual clock on by `total` while a server keeps trickling a
    // body, the way real time passes for a request that keeps receiving:
    // in steps shorter than any quiet-time limit, each once more bytes came
    // (the client's bandwidth covers the last 5 s of the clock, so after a
    // 6 s step it shows only bytes that came since). Stops once `done`.
    template <typename Done>
    void advanceWhileBytesArrive(platform::foundation::Seconds total, Done done) {
        const platform::foundation::Seconds step{6.0};
        for (platform::foundation::Seconds passed{0}; passed <= total && !done(); passed += step) {
            ASSERT_TRUE(waitFor([&] { return done() || platform::net::HTTPRequest::averageBandwidthUsedPerSecond() > 0; }));
            advance(step);
        }
    }

    // Files in `folder` whose names start with `name` (a download's file beside its target).
    static std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& folder,
                                                                const std::string& name) {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().filename().string().starts_with(name)) found.push_back(entry.path());
        return found;
    }

    // Lets the feature root's transitions and its pages' loads end, and the loop settle.
    void settle(const RootViewController& root) {
        advance(platform::foundation::Seconds(2.0));
        ASSERT_TRUE(waitFor([&] {
            for (const auto& [key, controller] : root.controllers()) {
                auto html = std::dynamic_pointer_cast<HTML5ViewController>(controller);
                if (html && html->webView() && html->webView()->isLoading()) return false;
            }
            return true;
        }));
        advance(platform::foundation::Seconds(2.0));
        runUntilIdle();
    }

    // Where the older flow's local pages live.
    static std::filesystem::path appFolder() { return platform::foundation::Home::documents() / "Application"; }

    // Documents/Application/<relative>: a page holding `text` in a paragraph.
    static void writeApplicationPage(const std::string& relative, const std::string& text) {
        auto file = appFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "<html><body><p>" << text << "</p></body></html>";
    }

    // A page controller with its view loaded.
    static std::shared_ptr<HTML5ViewController> makePage() {
        auto page = std::make_shared<HTML5ViewController>();
        page->view();
        return page;
    }

    void waitForLoad(const HTML5ViewController& page) {
        ASSERT_TRUE(loop().runUntil([&] { return !page.webView()->isLoading(); })) << "the load never ended";
        runUntilIdle();
    }

    TestHTTPServer server;
    BundleFixture bundle;
};

}  // namespace kestrane::test
