// Page locations given to the API ("openLayer", "openModal", "preloadLayer"): a
// URL is used as it stands when it is http(s) or a file of the application or
// of the user's documents; a file anywhere else, or another scheme, is refused
// before any page is made.

#include <filesystem>

#include <gmock/gmock.h>

#include "platform/foundation/Home.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/ui/ApplicationManager.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case sends one call from the tab's first page and then restores the tab to that page alone,
// so every case starts from the same state.
class PageLocationsTest : public APITest {
protected:
    // Writes one page under Documents and one in a sibling "outside" folder of the fake home. The
    // symlink Documents/link-out points at that outside folder, so a path that looks like it is in
    // the documents actually resolves outside them.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        ApplicationManager::instance()->setupModalNotificationsWatcher();
        first = pushPage(screens[0], "globals.html");
        // A page the user downloaded, and one outside both the application and the documents.
        home->write("Documents/downloads/page.html", page("Downloaded"));
        home->write("outside/page.html", page("Outside"));
        fs::create_directory_symlink(home->path() / "outside", Home::documents() / "link-out");
    }

    // Produces a minimal document whose title is the given text, so a loaded page is identified by
    // evaluating document.title.
    static std::string page(const std::string& title) {
        return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
    }
    static std::string fileURL(const fs::path& path) { return URL::fileURLWithPath(path.string()).absoluteString(); }

    std::shared_ptr<FakeWebSocket> sendFrom(const std::string& method, Dictionary parameters) {
        return sendFromPage(first, method, std::move(parameters));
    }
    void settle() { advance(Seconds(1)); }

    // Gives the main page of the screen's current layer, or null when either is absent; for a
    // modal, the screen passed in is null when nothing was presented.
    static std::shared_ptr<WebViewController> pageOf(const std::shared_ptr<ScreenController>& screen) {
        auto layer = screen ? screen->currentLayer() : nullptr;
        return layer ? layer->mainWebViewController() : nullptr;
    }

    // Sends `method` with `location`; answers the page it made (loaded), or none.
    std::shared_ptr<WebViewController> open(const std::string& method, const std::string& location,
                                            std::vector<Dictionary>& answers) {
        // Every call takes a fresh id (preload1, preload2, …), even for the other methods, so a
        // preload lookup never finds a page left from an earlier case.
        std::string id = "preload" + std::to_string(++preloads);
        Dictionary parameters{{"url", location}};
        if (method == "preloadLayer") parameters["id"] = id;
        auto socket = sendFrom(method, parameters);
        std::shared_ptr<WebViewController> made;
        // A layer counts as made only when the stack grew past the root page; otherwise pageOf
        // would return the first page itself.
        if (method == "openLayer") {
            if (screens[0]->viewControllers().size() > 1) made = pageOf(screens[0]);
        } else if (method == "openModal") {
            made = pageOf(screens[0]->presentedScreenController());
        } else {
            // A preloaded page sits on no screen, so it is found by its id in the root's preloaded
            // map.
            auto it = root->preloadedWebViewControllers().find(id);
            if (it != root->preloadedWebViewControllers().end()) made = it->second;
        }
        // Loading finishes before the title is checked, and the answers are read only after
        // settling, so replies sent late are still collected.
        if (made) waitForLoad(made);
        settle();
        answers = socket->answers();
        return made;
    }
    // Back to the tab's first page alone.
    void takeDown() {
        // Any modal is dismissed first and without animation, then the stack pops to its root,
        // leaving one page and no presented screen for the next case.
        if (screens[0]->presentedScreenController()) {
            screens[0]->dismissViewControllerAnimated(false);
            settle();
        }
        screens[0]->popToRootViewControllerAnimated(false);
        settle();
    }

    std::shared_ptr<WebViewController> first;
    int preloads = 0;
};

TEST_F(PageLocationsTest, FileURLsOfTheApplicationAndTheUserLoadAndOthersAreRefused) {
    const fs::path documents = Home::documents();
    struct Case {
        const char* what;
        std::string location;
        std::optional<std::string> title;  // none: refused with "Invalid location"
    };
    const Case cases[] = {
        {"a downloaded page in the documents", fileURL(documents / "downloads/page.html"), "Downloaded"},
        {"a page of the application as a file URL", fileURL(appFolder() / "second.html"), "Second"},
        {"the same with a query", fileURL(appFolder() / "second.html") + "?from=api", "Second"},
        {"a relative location", "second.html", "Second"},
        {"a file outside both", fileURL(home->path() / "outside/page.html"), std::nullopt},
        {"a link out of the documents", fileURL(documents / "link-out/page.html"), std::nullopt},
        {"a climb out of the documents", fileURL(documents) + "/../outside/page.html", std::nullopt},
        {"a file of another host", "file://elsewhere" + URL::fileURLWithPath((documents / "downloads/page.html").string()).path(),
         std::nullopt},
        {"another scheme", "ftp://127.0.0.1/page.html", std::nullopt},
    };
    // Every location is tried through all three methods, since each must accept or refuse it in
    // the same way.
    for (const char* method : {"openLayer", "openModal", "preloadLayer"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + ": " + c.what);
            // Counts the pages before the call; a refused location must leave this count
            // unchanged, showing the refusal comes before any page is made.
            size_t pages = root->allWebViewControllers().size();
            std::vector<Dictionary> answers;
            auto made = open(method, c.location, answers);
            if (c.title) {
                ASSERT_TRUE(made);
                EXPECT_THAT(answers, ElementsAre(ok()));
                // The page shows the file the location names, at that very URL.
                EXPECT_EQ(eval(made, "document.title"), *c.title);
                if (c.location.rfind("file://", 0) == 0) {
                    EXPECT_EQ(made->webView()->documentURL().absoluteString(), c.location);
                }
            } else {
                EXPECT_FALSE(made);
                EXPECT_THAT(answers, ElementsAre(refused("Invalid location")));
                EXPECT_EQ(root->allWebViewControllers().size(), pages);
                // A refusal must also leave no navigation marked in progress, or the takeDown and
                // the next case would run against a screen still mid-transition.
                EXPECT_FALSE(screens[0]->navigationInProgress());
            }
            takeDown();
        }
    }
}

}  // namespace
}  // namespace kestrane::test
