/*
 * Checks that text supplied by pages or servers is escaped before it reaches the log, so a
 * newline, a terminal escape sequence or a C1 control inside it cannot start a forged line. The
 * fixture starts an application with an initial view and one tab, dismisses the initial view
 * through the API, and collects the event strings posted for the older flow's event collector. The
 * single test runs each entry point against the same forged text. It then checks that the escaped
 * form appears in the log and that no log line or event holds a control character.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/ApplicationManager.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
namespace fs = std::filesystem;

// A line a page or a server would like the log to show, and what is left of
// it once the log has escaped it.
constexpr const char* kForged = "x\nERROR [Other.cpp:1 run] forged\x1b[2J\xc2\x9b";
// kForged carries a newline, an escape sequence and a two-byte UTF-8 control; kShown spells each
// of them as a visible backslash escape, so it is plain printable text.
constexpr const char* kShown = "x\\nERROR [Other.cpp:1 run] forged\\u001b[2J\\u009b";

// Reports any byte below 0x20, DEL (0x7f), or a 0xc2 lead byte followed by a byte below 0xa0,
// which in UTF-8 encodes U+0080 to U+009F. For example, the tail of kForged, 0xc2 0x9b, returns
// true, while its escaped form in kShown is ASCII and does not.
bool holdsControlCharacters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        // A 0xc2 that is the last byte is not flagged, since there is no following byte to check.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return true;
    }
    return false;
}

// Every place where text from a page or a server reaches the log, in a
// running application that has an initial view and a tab.
class LogLinesTest : public RunningApplicationTest {
protected:
    void SetUp() override {
        RunningApplicationTest::SetUp();
        start(Dictionary{{"initialView", entry("welcome", "second.html")},
                         {"bottom_bars", Array{tab("globals.html")}}});
        // Dismissing the initial view leaves the tab's page on screen. The one second advance
        // outlasts the 0.2 second fade, so the call has been answered before the check.
        auto socket = sendFrom(ApplicationManager::instance()->initialView(), "dismissInitialView",
                               Dictionary{{"animation", animation("linear", "fade")}});
        advance(Seconds(1));
        ASSERT_EQ(socket->answers().size(), 1u);
        waitForAllPages();
        // What the older flow posts for its event collector, which sends it on as lines.
        NotificationCenter::defaultCenter().addObserver(StructuredLog::kEventNotification, [this](const Notification& n) {
            // Only string events are kept. The observer is added after startup, so only events
            // posted by the cases are collected.
            if (const auto* event = n.userInfo.if_contains(StructuredLog::kEventKey); event && event->is_string())
                events.emplace_back(event->get_string());
        });
    }
    // Builds the animation parameter that transition calls read. Curve and transition are passed
    // through as given, so a test can put the forged text in either.
    static Dictionary animation(const std::string& curve, const std::string& transition) {
        return Dictionary{{"curve", curve}, {"transition", transition}, {"duration", 0.2}};
    }

    // Event strings posted since the last clear; each case clears it before running.
    std::vector<std::string> events;
};

TEST_F(LogLinesTest, OutsideTextNeverMakesALineOfItsOwn) {
    const std::string forged = kForged;
    fs::path document = Home::documents() / "served.json";
    struct Case {
        const char* path;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a page's curve name refused by performTransition",
         [&] { sendFrom(pageOfTab(0), "performTransition", animation(forged, "fade")); }},
        {"a page's transition name refused by showInitialView",
         [&] { sendFrom(pageOfTab(0), "showInitialView", Dictionary{{"animation", animation("linear", forged)}}); }},
        {"a page's background image refused",
         [&] { sendFrom(pageOfTab(0), "setWebViewBackgroundImage", Dictionary{{"image", "../" + forged}}); }},
        {"the older flow's stored document path",
         [&] { AssetService::instance()->saveDocument("{}", forged, false, false, 0); }},
        {"a server's link type in the state manager",
         [&] { StateManager::instance()->showLoginViewWithLinkType(forged, std::nullopt, std::nullopt); }},
        {"a server's feature name in the older root",
         [&] {
             auto root = std::make_shared<RootViewController>();
             root->loadViewControllerForFeature(NVFeature(Dictionary{{NVFeature::kNameKey, forged}}));
         }},
        {"a server's feature name in the feature service",
         [&] {
             // The forged name reaches the feature service through a JSON file in the documents
             // folder, so it passes through the writer and the reader before it is logged.
             writeFile(document, writeJSON(Dictionary{{"features", Array{Dictionary{{NVFeature::kNameKey, forged}}}}}));
             FeatureService::instance()->readApplicationConfFromPath(document.string());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Clearing both before each case, and running until idle afterwards, ties each check to
        // the lines and events that one case produced, including those logged from queued work.
        log->clear();
        events.clear();
        c.run();
        runUntilIdle();
        // The escaped text must be present, which proves the value was logged rather than dropped;
        // all messages are printed on failure.
        EXPECT_TRUE(log->contains(kShown)) << ::testing::PrintToString(log->messages());
        for (const auto& line : log->messages()) EXPECT_FALSE(holdsControlCharacters(line)) << line;
        for (const auto& event : events) EXPECT_FALSE(holdsControlCharacters(event)) << event;
    }
}

}  // namespace
}  // namespace kestrane::test
