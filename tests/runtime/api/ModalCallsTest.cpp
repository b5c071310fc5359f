/*
 * Exercises the openModal, closeModal, closeAllModal and previewFile calls as pages send them.
 * Each request goes through sendFromPage to the dispatcher, and its answers are read back from a
 * fake socket. The fixture builds two tabs with one page each and starts the application manager's
 * modal notifications watcher. Time is driven by advance and runUntilIdle, so a test can look in
 * the middle of a modal transition as well as after it. Requests sent with waitTransitionEnd are
 * held and resumed one per finished transition. A separate drawer fixture covers a page that has
 * no screen of its own.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIViewAnimator.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/EventService.h"
#include "runtime/core/PreviewFileService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/RootTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


constexpr const char* kCannotOpen = "Cannot open modal while another transition is in progress";
constexpr const char* kCannotClose = "Cannot close modal while another transition is in progress";
constexpr const char* kNoModals = "No modals are open";
// Length in seconds of one modal present or dismiss animation as these tests drive it: advancing
// the clock by this much finishes exactly one transition.
constexpr double kModalTransition = 0.4;

// The modal family as pages reach it: messages into the dispatcher from a page
// of a tab or of a modal, answers read back from the socket.
class ModalCallsTest : public APITest {
protected:
    void SetUp() override {
        APITest::SetUp();
        buildTabs(2);
        ApplicationManager::instance()->setupModalNotificationsWatcher();
        first = pushPage(screens[0], "globals.html");
        other = pushPage(screens[1], "second.html");
    }

    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        // Returns the socket, so a test can read answers that arrive later, after a transition
        // ends.
        return sendFromPage(page, method, std::move(parameters));
    }
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        // Returns a copy of the answers present right after the call. An answer given later is not
        // in it, so requests answered on a transition's end use sendFrom instead.
        return sendFrom(page, method, std::move(parameters))->answers();
    }
    // One second outlasts the 0.4 second modal transition, so after settle any present or dismiss
    // that had started has finished.
    void settle() { advance(Seconds(1)); }

    // Null when the screen is null or has no current layer; otherwise the current layer's main
    // page, which may itself be null.
    static std::shared_ptr<WebViewController> pageOf(const std::shared_ptr<ScreenController>& screen) {
        auto layer = screen ? screen->currentLayer() : nullptr;
        return layer ? layer->mainWebViewController() : nullptr;
    }
    // Opens a modal over `page`'s screen for the fixture `name` and lets it settle.
    std::shared_ptr<ScreenController> openModalFrom(const std::shared_ptr<WebViewController>& page,
                                                    const std::string& name, Dictionary parameters = {}) {
        // The url key is written last, so it overrides any url in parameters. A non-ok answer is
        // recorded as a failure, but the method goes on; only a missing presented modal makes it
        // return null.
        parameters["url"] = name;
        EXPECT_THAT(send(page, "openModal", std::move(parameters)), ElementsAre(ok()));
        auto modal = page->screenController()->presentedScreenController();
        if (!modal) {
            ADD_FAILURE() << "no modal was presented";
            return nullptr;
        }
        // Waiting for the page load and then settling hands the caller a loaded modal whose
        // transition has ended, so its presenting screen is free again.
        waitForLoad(pageOf(modal));
        settle();
        return modal;
    }
    // Uuids of the pages whose modals announce their closing, in order.
    void watchClosings() {
        // The list is shared through a shared_ptr, so the observer keeps it alive while the
        // fixture reads it through closingsSeen. Each call replaces both the token and the list,
        // and the loop that calls it repeatedly removes the observer at the end of each case. A
        // notification without a uuid is recorded as ?.
        auto closings = std::make_shared<std::vector<std::string>>();
        closingsObserver = NotificationCenter::defaultCenter().addObserver(
            NVEvent::modalWillClose, [closings](const Notification& n) {
                closings->push_back(stringAtKeyPath(n.userInfo, "target.webview.uuid").value_or("?"));
            });
        closingsSeen = closings;
    }
    void TearDown() override {
        // Removes the closing observer before the base teardown runs.
        NotificationCenter::defaultCenter().removeObserver(closingsObserver);
        APITest::TearDown();
    }

    std::shared_ptr<WebViewController> first;
    std::shared_ptr<WebViewController> other;
    NotificationCenter::Token closingsObserver;
    std::shared_ptr<std::vector<std::string>> closingsSeen;
};

// --- openModal -----------------------------------------------------------------------------------

TEST_F(ModalCallsTest, OpenModalPresentsTheURLWithTheOptions) {
    struct Case {
        const char* what;
        Dictionary parameters;
        bool barHidden;
        unsigned mask;
    };
    // The expected masks combine one bit per rotation name. Portrait is 2, so the 18 for Portrait
    // plus LANDSCAPELEFT means landscape left adds 16. Names match in any letter case.
    const Case cases[] = {
        {"defaults: no bar, no mask", Dictionary{}, true, 0},
        {"a bar asked for", Dictionary{{"hidesNavigationBar", false}}, false, 0},
        {"portrait only", Dictionary{{"allowedRotations", Array{"portrait"}}}, true, 2},
        {"names in any letter case", Dictionary{{"allowedRotations", Array{"Portrait", "LANDSCAPELEFT"}}}, true, 18},
        {"an unknown name sets the unused bit", Dictionary{{"allowedRotations", Array{"sideways"}}}, true, 1},
    };
    for (const auto& c : cases) {
        auto modal = openModalFrom(first, "second.html?from=api", c.parameters);
        ASSERT_TRUE(modal) << c.what;
        EXPECT_EQ(eval(pageOf(modal), "document.title"), "Second") << c.what;
        // The query string of the requested url reaches the modal's page unchanged.
        EXPECT_EQ(eval(pageOf(modal), "location.search"), "?from=api") << c.what;
        EXPECT_EQ(modal->isNavigationBarHidden(), c.barHidden) << c.what;
        EXPECT_EQ(modal->allowedOrientationMask(), c.mask) << c.what;
        // Once the present transition has settled, the presenting tab's navigation flag is clear
        // again.
        EXPECT_FALSE(screens[0]->navigationInProgress()) << c.what;
        // Dismissing without animation and settling frees the tab so the next case can present;
        // the ASSERT stops the loop if it did not.
        modal->dismissViewControllerAnimated(false);
        settle();
        ASSERT_FALSE(screens[0]->presentedScreenController()) << c.what;
    }
}

TEST_F(ModalCallsTest, OpenModalWithAPreloadedPageShowsThatPage) {
    auto preloaded = root->preloadWebView("overwrite.html", "later");
    waitForLoad(preloaded);
    // When both an id and a url are given, the page preloaded under the id is shown, not the url.
    EXPECT_THAT(send(first, "openModal", Dictionary{{"id", "later"}, {"url", "second.html"}}), ElementsAre(ok()));
    settle();
    EXPECT_EQ(pageOf(screens[0]->presentedScreenController()), preloaded);
}

TEST_F(ModalCallsTest, RefusedOpenModalLeavesNoPageAndAFreeScreen) {
    auto shown = root->preloadWebView("overwrite.html", "shown");
    waitForLoad(shown);
    // Putting the preloaded page into the second tab's stack puts it in use, which the in-use
    // refusal case needs.
    screens[1]->pushLayerWithWebViewController(shown, LayerOptions::create());
    settle();
    struct Case {
        const char* what;
        Dictionary parameters;
        std::string refusal;
    };
    const Case cases[] = {
        {"neither id nor url", Dictionary{}, "WebView location is required"},
        {"a url that is no text", Dictionary{{"url", 3}}, "WebView location is required"},
        {"an unknown preload id", Dictionary{{"id", "nothing"}}, "Could not find a preloaded webview with the identifier provided"},
        {"a preloaded page in use", Dictionary{{"id", "shown"}},
         "Cannot open a preloaded webview which is currently in use elsewhere in the application"},
        {"a location out of the application folder", Dictionary{{"url", "../../outside.html"}}, "Invalid location"},
    };
    for (const auto& c : cases) {
        // Counting pages around each refusal shows that a refused request made no page and left
        // the presenting screen's flag clear.
        size_t pages = root->allWebViewControllers().size();
        EXPECT_THAT(send(first, "openModal", c.parameters), ElementsAre(refused(c.refusal))) << c.what;
        EXPECT_EQ(root->allWebViewControllers().size(), pages) << c.what;
        EXPECT_FALSE(screens[0]->navigationInProgress()) << c.what;
        settle();
        EXPECT_FALSE(screens[0]->presentedScreenController()) << c.what;
    }
    // The screen is free for the next request.
    EXPECT_TRUE(openModalFrom(first, "second.html"));
}

TEST_F(ModalCallsTest, OpenModalOverAScreenThatShowsOneIsRefused) {
    auto modal = openModalFrom(first, "second.html");
    size_t pages = root->allWebViewControllers().size();
    // The tab is covered by the modal: the platform would not present a second one from it.
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "overwrite.html"}}),
                ElementsAre(refused("Cannot open modal while another modal is shown over this screen")));
    // The refusal made no page either.
    EXPECT_EQ(root->allWebViewControllers().size(), pages);
    EXPECT_FALSE(screens[0]->navigationInProgress());
    // From the modal's own page the next one stacks.
    auto upper = openModalFrom(pageOf(modal), "overwrite.html");
    ASSERT_TRUE(upper);
    EXPECT_EQ(modal->presentedScreenController(), upper);
}

TEST_F(ModalCallsTest, OpenModalDuringATransitionIsRefusedUnlessItWaits) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    waitForLoad(pageOf(lower));
    // Right after the ok answer the present animation is still running, which is the state the
    // refusals below need.
    ASSERT_TRUE(ApplicationManager::instance()->hasModalAnimationInProgress());
    // The presenting screen's own flag comes first, even for a request that would wait.
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}}),
                ElementsAre(refused(kCannotOpen)));
    EXPECT_THAT(send(pageOf(lower), "openModal", Dictionary{{"url", "overwrite.html"}}),
                ElementsAre(refused(kCannotOpen)));

    size_t pages = root->allWebViewControllers().size();
    // A request from the modal's own page with waitTransitionEnd is held: it gets no answer and no
    // page is made until the transition ends.
    auto waiting = sendFrom(pageOf(lower), "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}});
    EXPECT_THAT(waiting->answers(), IsEmpty());
    EXPECT_EQ(root->allWebViewControllers().size(), pages);

    // Advancing one transition length ends the present animation; runUntilIdle then lets the held
    // request run, present and answer.
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(waiting->answers(), ElementsAre(ok()));
    auto upper = lower->presentedScreenController();
    ASSERT_TRUE(upper);
    waitForLoad(pageOf(upper));
    EXPECT_EQ(eval(pageOf(upper), "document.title"), "Overwrite");
    // A modal opened this way hides its navigation bar by default, as in the defaults case of the
    // first test.
    EXPECT_TRUE(upper->isNavigationBarHidden());
}

TEST_F(ModalCallsTest, TwoWaitersResumeOnePerFinishedTransition) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    auto page = pageOf(lower);
    waitForLoad(page);

    // Both requests are held in the order sent, and each finished transition releases only the one
    // at the front.
    auto a = sendFrom(page, "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}});
    auto b = sendFrom(page, "openModal", Dictionary{{"url", "globals.html"}, {"waitTransitionEnd", true}});
    EXPECT_THAT(a->answers(), IsEmpty());
    EXPECT_THAT(b->answers(), IsEmpty());

    // The first transition ends: only the first waiter runs.
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(a->answers(), ElementsAre(ok()));
    EXPECT_THAT(b->answers(), IsEmpty());
    auto upper = lower->presentedScreenController();
    ASSERT_TRUE(upper);

    // The upper modal's transition ends: the second checks the guards again. Its
    // screen now shows the upper modal, so it is refused, and its flag is clear.
    size_t pages = root->allWebViewControllers().size();
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(b->answers(), ElementsAre(refused("Cannot open modal while another modal is shown over this screen")));
    EXPECT_EQ(root->allWebViewControllers().size(), pages);
    EXPECT_FALSE(lower->navigationInProgress());
    EXPECT_EQ(lower->presentedScreenController(), upper);
}

TEST_F(ModalCallsTest, AWaiterRefusedOnResumingLetsTheNextOneRun) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    auto page = pageOf(lower);
    waitForLoad(page);

    // The first waiter names a missing preload id, so it is refused when it resumes. It starts no
    // transition, so the second waiter runs on the same transition end.
    auto a = sendFrom(page, "openModal", Dictionary{{"id", "nothing"}, {"waitTransitionEnd", true}});
    auto b = sendFrom(page, "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}});
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(a->answers(), ElementsAre(refused("Could not find a preloaded webview with the identifier provided")));
    EXPECT_THAT(b->answers(), ElementsAre(ok()));
    auto upper = lower->presentedScreenController();
    ASSERT_TRUE(upper);
    waitForLoad(pageOf(upper));
    EXPECT_EQ(eval(pageOf(upper), "document.title"), "Overwrite");
}

TEST_F(ModalCallsTest, AWaiterOpeningWithoutAnimationLetsTheNextOneGoOn) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    auto page = pageOf(lower);
    waitForLoad(page);

    auto a = sendFrom(page, "openModal",
                      Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}, {"disableAnimation", true}});
    auto b = sendFrom(page, "openModal", Dictionary{{"url", "globals.html"}, {"waitTransitionEnd", true}});
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(a->answers(), ElementsAre(ok()));
    // No transition follows the first one's presentation, so the second does not
    // wait for one: it is answered, refused while its screen presents.
    EXPECT_THAT(b->answers(), ElementsAre(refused(kCannotOpen)));
    auto upper = lower->presentedScreenController();
    ASSERT_TRUE(upper);
    waitForLoad(pageOf(upper));
    settle();
    EXPECT_EQ(eval(pageOf(upper), "document.title"), "Overwrite");
    EXPECT_FALSE(ApplicationManager::instance()->hasModalAnimationInProgress());
    // Checked again after settling: the refusal stays the only answer, with no late ok after it.
    EXPECT_THAT(b->answers(), ElementsAre(refused(kCannotOpen)));
}

TEST_F(ModalCallsTest, AWaiterWhoseScreenIsBusyWhenItResumesIsRefused) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    waitForLoad(pageOf(lower));
    auto waiting = sendFrom(pageOf(lower), "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}});
    // Marking the lower screen busy after the request is queued makes the resumed request fail the
    // busy check, so nothing is presented.
    lower->setNavigationInProgress(true);
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(waiting->answers(), ElementsAre(refused(kCannotOpen)));
    EXPECT_FALSE(lower->presentedScreenController());
}

TEST_F(ModalCallsTest, AWaiterWhosePageDiedGetsNoModal) {
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto lower = screens[0]->presentedScreenController();
    ASSERT_TRUE(lower);
    auto page = pageOf(lower);
    waitForLoad(page);
    auto gone = sendFrom(page, "openModal", Dictionary{{"url", "overwrite.html"}, {"waitTransitionEnd", true}});
    // A second waiter from the other tab is queued behind the one whose page is about to die.
    auto next = sendFrom(other, "openModal", Dictionary{{"url", "globals.html"}, {"waitTransitionEnd", true}});
    // The page dies before the transition ends; its request then gets no answer at all and
    // presents nothing.
    page->die();
    size_t pages = root->allWebViewControllers().size();
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(gone->answers(), IsEmpty());
    EXPECT_FALSE(lower->presentedScreenController());
    // The next one in line had its turn: the other tab is covered by the modal too, so it is refused.
    EXPECT_THAT(next->answers(), ElementsAre(refused("Cannot open modal while another modal is shown over this screen")));
    EXPECT_EQ(root->allWebViewControllers().size(), pages);
}

// --- closeModal and closeAllModal ----------------------------------------------------------------

TEST_F(ModalCallsTest, CloseModalWithNoModalShown) {
    // With nothing presented over the tab, both calls are refused at once with the same text.
    EXPECT_THAT(send(first, "closeModal"), ElementsAre(refused(kNoModals)));
    EXPECT_THAT(send(first, "closeAllModal"), ElementsAre(refused(kNoModals)));
}

TEST_F(ModalCallsTest, CloseModalClosesTheTopModalWhereverItIsAsked) {
    struct Case {
        const char* what;
        int caller;  // 0: the tab's page, 1: the lower modal's, 2: the upper modal's
    };
    const Case cases[] = {{"from the upper modal", 2}, {"from the lower modal", 1}, {"from the tab", 0}};
    for (const auto& c : cases) {
        auto lower = openModalFrom(first, "second.html");
        auto upper = openModalFrom(pageOf(lower), "overwrite.html");
        ASSERT_TRUE(upper) << c.what;
        // Indexed by the case's caller, so the same close request is sent from each level of the
        // chain. Whichever level sends it, only the upper modal is dismissed.
        std::shared_ptr<WebViewController> callers[] = {first, pageOf(lower), pageOf(upper)};
        auto socket = sendFrom(callers[c.caller], "closeModal");
        // Answered when the dismissal has completed.
        runUntilIdle();
        EXPECT_THAT(socket->answers(), IsEmpty()) << c.what;
        advance(Seconds(kModalTransition));
        runUntilIdle();
        EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.what;
        EXPECT_EQ(screens[0]->presentedScreenController(), lower) << c.what;
        EXPECT_FALSE(lower->presentedScreenController()) << c.what;
        // Removes the remaining lower modal without animation so the next case starts from a bare
        // tab.
        lower->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ModalCallsTest, CloseModalWithoutAnimationAnswersWithoutTheClockMoving) {
    auto modal = openModalFrom(first, "second.html");
    auto socket = sendFrom(pageOf(modal), "closeModal", Dictionary{{"disableAnimation", true}});
    // No clock advance: with disableAnimation the dismissal completes within runUntilIdle, and the
    // answer follows it.
    runUntilIdle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_FALSE(screens[0]->presentedScreenController());
}

TEST_F(ModalCallsTest, CloseRefusedWhileAScreenOfTheChainIsBusy) {
    auto lower = openModalFrom(first, "second.html");
    auto upper = openModalFrom(pageOf(lower), "overwrite.html");
    // A busy flag on either screen of the chain refuses both calls. The flag is reset after each
    // round, so only one screen is busy at a time.
    for (const auto& busy : {upper, lower}) {
        busy->setNavigationInProgress(true);
        EXPECT_THAT(send(pageOf(upper), "closeModal"), ElementsAre(refused(kCannotClose)));
        EXPECT_THAT(send(first, "closeAllModal"), ElementsAre(refused(kCannotClose)));
        busy->setNavigationInProgress(false);
    }
    settle();
    // After the refusals the chain is unchanged.
    EXPECT_EQ(lower->presentedScreenController(), upper);
}

TEST_F(ModalCallsTest, CloseAllModalClosesTheWholeChainTopFirstAnimatingTheLastOnly) {
    struct Case {
        const char* what;
        bool fromTab;
        bool disableAnimation;
    };
    const Case cases[] = {
        {"from the upper modal", false, false},
        {"from the tab", true, false},
        {"from the upper modal without animation", false, true},
    };
    for (const auto& c : cases) {
        auto lower = openModalFrom(first, "second.html");
        auto upper = openModalFrom(pageOf(lower), "overwrite.html");
        ASSERT_TRUE(upper) << c.what;
        std::string lowerId = pageOf(lower)->uniqueIdentifier();
        std::string upperId = pageOf(upper)->uniqueIdentifier();
        // A fresh observer per case; it is removed at the end of the loop before the next call
        // replaces the token.
        watchClosings();
        auto socket = sendFrom(c.fromTab ? first : pageOf(upper), "closeAllModal",
                               Dictionary{{"disableAnimation", c.disableAnimation}});
        runUntilIdle();
        // The upper one goes at once, without animation; the lower one has started.
        EXPECT_FALSE(lower->presentedScreenController()) << c.what;
        // Closing notifications arrive top first, upper then lower, and both arrive before any
        // clock advance.
        EXPECT_THAT(*closingsSeen, ElementsAre(upperId, lowerId)) << c.what;
        // Without animation the lower modal is already gone and the answer already given, so the
        // clock step is skipped.
        if (!c.disableAnimation) {
            EXPECT_EQ(screens[0]->presentedScreenController(), lower) << c.what;
            EXPECT_THAT(socket->answers(), IsEmpty()) << c.what;
            advance(Seconds(kModalTransition));
            runUntilIdle();
        }
        // Answered once, after the last modal closed; the tab stays.
        EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.what;
        EXPECT_FALSE(screens[0]->presentedScreenController()) << c.what;
        EXPECT_EQ(tabs->selectedViewController(), screens[0]) << c.what;
        settle();
        // Settling again shows that no second answer follows.
        EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.what;
        NotificationCenter::defaultCenter().removeObserver(closingsObserver);
    }
}

TEST_F(ModalCallsTest, CloseAllModalFromTheLowerModalClosesTheOneAboveAndItself) {
    auto lower = openModalFrom(first, "second.html");
    auto upper = openModalFrom(pageOf(lower), "overwrite.html");
    auto socket = sendFrom(pageOf(lower), "closeAllModal");
    // One transition length is enough here: the upper modal goes without animation, and only the
    // lower one animates.
    advance(Seconds(kModalTransition));
    runUntilIdle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_FALSE(screens[0]->presentedScreenController());
}

// --- previewFile ---------------------------------------------------------------------------------

TEST_F(ModalCallsTest, PreviewFileShowsADocumentsFileOverTheLayer) {
    auto documents = Home::documents();
    // The file is written in the documents folder and named relative to it in the request.
    std::ofstream(documents / "report.txt") << "quarterly";
    auto socket = sendFrom(first, "previewFile", Dictionary{{"filenameWithPath", "report.txt"}});
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    auto preview = std::dynamic_pointer_cast<DocumentPreviewController>(screens[0]->currentLayer()->presentedViewController());
    ASSERT_TRUE(preview);
    auto item = preview->currentPreviewItemURL();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path(), (documents / "report.txt").string());
    // The preview service holds exactly one item, the single file that was asked for.
    EXPECT_EQ(PreviewFileService::instance()->numberOfPreviewItems(), 1);
}

TEST_F(ModalCallsTest, TwoPreviewsInARowAreEachAnsweredOnce) {
    std::ofstream(Home::documents() / "report.txt") << "quarterly";
    auto firstRequest = sendFrom(first, "previewFile", Dictionary{{"filenameWithPath", "report.txt"}});
    // Both requests are sent before the clock moves, so the second arrives while the first preview
    // is being presented.
    auto secondRequest = sendFrom(first, "previewFile", Dictionary{{"filenameWithPath", "report.txt"}});
    settle();
    // The first preview shows; the layer already presents it, so the second is refused.
    EXPECT_THAT(firstRequest->answers(), ElementsAre(ok()));
    EXPECT_THAT(secondRequest->answers(), ElementsAre(refused("Could not preview the document")));
    EXPECT_TRUE(std::dynamic_pointer_cast<DocumentPreviewController>(screens[0]->currentLayer()->presentedViewController()));
}

TEST_F(ModalCallsTest, PreviewFileRefusesWhatIsNotAReadableDocumentsFile) {
    std::filesystem::create_directories(Home::documents() / "folder");
    // A file one level above documents, reachable only through ../, checks that a relative path
    // cannot leave the folder.
    std::ofstream(std::filesystem::path(Home::documents()).parent_path() / "secret.txt") << "not for pages";
    // The cases are a missing file, a directory, a path escaping the folder and empty text; the
    // call after the loop omits the key altogether.
    for (const char* path : {"missing.txt", "folder", "../secret.txt", ""}) {
        EXPECT_THAT(send(first, "previewFile", Dictionary{{"filenameWithPath", path}}),
                    ElementsAre(refused("Could not preview the document")))
            << path;
    }
    EXPECT_THAT(send(first, "previewFile"), ElementsAre(refused("Could not preview the document")));
    settle();
    // None of the refused requests presented anything over the tab.
    EXPECT_FALSE(screens[0]->presentedViewController());
}

// --- a drawer's page: no screen of its own -------------------------------------------------------

class ModalCallsDrawerTest : public RootTest {
protected:
    std::vector<Dictionary> sendFromDrawer(const std::string& method, Dictionary parameters) {
        // The drawer's page has no screen controller, so any modal it asks for has to be presented
        // by another screen.
        return sendFromPage(root->leftDrawerWebViewController(), method, std::move(parameters))->answers();
    }
};

TEST_F(ModalCallsDrawerTest, TheSelectedTabPresentsWhileTheDrawerIsOpen) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}},
                     {"drawers", Dictionary{{"left", Dictionary{{"id", "menu"}, {"location", "overwrite.html"}}}}}});
    ASSERT_TRUE(root->drawerController());
    ASSERT_FALSE(root->leftDrawerViewController()->screenController());
    auto tabs = root->tabBarController();
    tabs->setSelectedIndex(1);
    auto selected = std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController());

    // Closed drawer: nowhere to present, and no page is made.
    size_t pages = root->allWebViewControllers().size();
    EXPECT_THAT(sendFromDrawer("openModal", Dictionary{{"url", "second.html"}}),
                ElementsAre(refused("Cannot display modal in the absense of a view stack.")));
    EXPECT_EQ(root->allWebViewControllers().size(), pages);

    // Once the drawer is open without animation, the same request succeeds and is presented by the
    // selected tab, tab 1.
    root->drawerController()->openDrawerSide(DrawerController::Left, false);
    runUntilIdle();
    EXPECT_THAT(sendFromDrawer("openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    auto modal = selected->presentedScreenController();
    ASSERT_TRUE(modal);
    auto layer = modal->currentLayer();
    ASSERT_TRUE(layer && layer->mainWebViewController());
    waitForLoad(layer->mainWebViewController());
    EXPECT_EQ(eval(layer->mainWebViewController(), "document.title"), "Second");
}

}  // namespace
}  // namespace kestrane::test
