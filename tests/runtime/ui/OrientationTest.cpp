/*
 * Checks how the root ApplicationViewController picks its supported orientations. Info.plist names
 * become mask bits, the shown screen's mask is compared with the application's, and a conflict
 * falls back to the application's orientations. A conflict is logged once and, unless the package
 * is stand-alone, raises a single alert. The fixture records each presented alert as
 * "title|message" and resets the one-time warning flag and the device idiom around every test.
 * infoPlist must install the bundle before start, and startTabs sets the tab bar's mask only after
 * starting.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIDevice.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"
#include "runtime/ui/StartPreviewController.h"
#include "support/BundleFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// Bit values of the named orientations as the code under test reports them; 26 is portrait plus
// both landscapes, and 30 adds upside down.
constexpr unsigned kPortrait = 2, kUpsideDown = 4, kLandscapeRight = 8, kLandscapeLeft = 16;

class OrientationTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        // The warning flag is process-wide, so it is cleared first; otherwise an earlier test's
        // conflict would keep this test's alert from appearing.
        ApplicationViewController::setOrientationWarningGiven(false);
        alerts = std::make_shared<std::vector<std::string>>();
        // The observer holds only a weak pointer, so an alert that arrives after this test's
        // vector is released is dropped rather than recorded.
        std::weak_ptr<std::vector<std::string>> weak = alerts;
        UIAlertView::addPresentationObserver([weak](UIAlertView& alert) {
            if (auto seen = weak.lock()) seen->push_back(alert.title() + "|" + alert.message());
        });
    }
    void TearDown() override {
        ApplicationViewController::setOrientationWarningGiven(false);
        // Clears any idiom a test forced, so later tests see the unset value.
        UIDevice::currentDevice()->setUserInterfaceIdiom(std::nullopt);
        RootTest::TearDown();
    }
    // The Info.plist's orientations (none: no array) and its stand-alone flag.
    void infoPlist(std::optional<Array> orientations, bool standAlone = false) {
        auto info = BundleFixture::defaultInfo();
        if (orientations) info["UISupportedInterfaceOrientations"] = *orientations;
        if (standAlone) info["NVLocalBoot"] = true;
        bundle->info(info).install();
    }
    void startTabs(unsigned mask) {
        start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}}});
        // Set after start, so it overrides the mask the tab was started with.
        root->setTabBarAllowedOrientationMask(mask);
    }

    std::shared_ptr<std::vector<std::string>> alerts;
};

TEST_F(OrientationTest, InfoPlistNamesBecomeBitsAndMasksBecomeText) {
    // The unknown name "Sideways" and the number 3 add nothing; only Portrait and LandscapeLeft
    // reach the mask.
    infoPlist(Array{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft", "Sideways", 3});
    EXPECT_EQ(ApplicationViewController::getTargetOrientations(), kPortrait | kLandscapeLeft);
    infoPlist(Array{"UIInterfaceOrientationPortraitUpsideDown", "UIInterfaceOrientationLandscapeRight"});
    EXPECT_EQ(ApplicationViewController::getTargetOrientations(), kUpsideDown | kLandscapeRight);
    // Without the array the result is 0, not a default.
    infoPlist(std::nullopt);
    EXPECT_EQ(ApplicationViewController::getTargetOrientations(), 0u);

    struct Case {
        unsigned mask;
        const char* text;
    };
    // 30 lists all four named orientations in bit order; an empty mask reads "None", and bit value
    // 1 has no name and adds no line.
    const Case cases[] = {
        {0, "None\n"},
        {kPortrait, "Portrait\n"},
        {30, "Portrait\nPortrait (upside down)\nLandscape (right)\nLandscape (left)\n"},
        {kLandscapeLeft | kPortrait | 1, "Portrait\nLandscape (left)\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationViewController::getOrientationDescription(c.mask), c.text);
}

TEST_F(OrientationTest, TheAnswerIsWhatIsShownWhenItSharesAnOrientationWithTheApplication) {
    struct Case {
        const char* what;
        Array app;
        unsigned shown;
        unsigned answer;
    };
    const Case cases[] = {
        {"portrait both", Array{"UIInterfaceOrientationPortrait"}, kPortrait, kPortrait},
        {"overlap", Array{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"},
         kLandscapeLeft | kLandscapeRight, kLandscapeLeft | kLandscapeRight},
    };
    for (const auto& c : cases) {
        infoPlist(c.app);
        startTabs(c.shown);
        EXPECT_EQ(root->supportedInterfaceOrientationsImpl(), c.shown) << c.what;
        // In the overlap row the shown mask is landscape right and left while the application
        // allows portrait and landscape left; they share landscape left, and the full shown mask
        // is returned, not the intersection.
        EXPECT_EQ(root->supportedInterfaceOrientations(), c.answer) << c.what;
        // Stopped between rows so the next start builds a new root state.
        root->stopApplication();
    }
    EXPECT_FALSE(ApplicationViewController::orientationWarningGiven());
    EXPECT_FALSE(log->contains("Could not find common orientations"));
}

TEST_F(OrientationTest, AConflictIsReportedOnceAndTheApplicationsOrientationsWin) {
    infoPlist(Array{"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"});
    startTabs(kPortrait);
    // The shown screen allows only portrait and the application only landscape, so there is no
    // overlap and the application's mask wins.
    EXPECT_EQ(root->supportedInterfaceOrientations(), kLandscapeRight | kLandscapeLeft);
    // The log shows the message on one line, its breaks escaped; the alert shows it as it is.
    EXPECT_EQ(log->count("ERROR: Could not find common orientations between application and webview "
                         "configurations. This most commonly happens when app is configured to landscape and the "
                         "webview is configured to portrait.\\n\\nApp orientations: Landscape (right)\\nLandscape "
                         "(left)\\n\\nWebview orientations: Portrait\\n"),
              1u);
    // The alert is presented asynchronously, so the queue has to run before it can be counted.
    runUntilIdle();
    ASSERT_EQ(alerts->size(), 1u);
    EXPECT_EQ(alerts->front().substr(0, alerts->front().find('|')), "No common supported orientations");
    EXPECT_NE(alerts->front().find("App orientations: Landscape (right)"), std::string::npos);
    // Later conflicts fall back silently.
    EXPECT_EQ(root->supportedInterfaceOrientations(), kLandscapeRight | kLandscapeLeft);
    runUntilIdle();
    EXPECT_EQ(alerts->size(), 1u);
    EXPECT_EQ(log->count("Could not find common orientations"), 1u);
}

TEST_F(OrientationTest, AStandAlonePackageLogsTheConflictWithoutAnAlert) {
    // The NVLocalBoot flag marks the package as stand-alone, which keeps the log line but
    // suppresses the alert.
    infoPlist(Array{"UIInterfaceOrientationLandscapeLeft"}, true);
    startTabs(kPortrait);
    EXPECT_EQ(root->supportedInterfaceOrientations(), kLandscapeLeft);
    runUntilIdle();
    EXPECT_EQ(log->count("Could not find common orientations"), 1u);
    EXPECT_TRUE(alerts->empty());
}

TEST_F(OrientationTest, AnApplicationWithoutOrientationsTakesWhatIsShown) {
    infoPlist(std::nullopt);
    startTabs(kLandscapeLeft);
    EXPECT_EQ(root->supportedInterfaceOrientations(), kLandscapeLeft);
    EXPECT_FALSE(ApplicationViewController::orientationWarningGiven());
}

TEST_F(OrientationTest, NothingShownOrTheStartPreviewGivesTheDefault) {
    infoPlist(Array{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft",
                    "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationPortraitUpsideDown"});
    struct Idiom {
        std::optional<UIUserInterfaceIdiom> idiom;
        unsigned mask;
    };
    // With no idiom set and on Phone the default is 26; on Pad it is 30.
    for (const auto& d : {Idiom{std::nullopt, 26}, Idiom{UIUserInterfaceIdiom::Phone, 26},
                          Idiom{UIUserInterfaceIdiom::Pad, 30}}) {
        UIDevice::currentDevice()->setUserInterfaceIdiom(d.idiom);
        EXPECT_EQ(ApplicationViewController::defaultSupportedInterfaceOrientations(), d.mask);
        // With no children nothing is shown, so the default is the answer.
        EXPECT_TRUE(root->childViewControllers().empty());
        EXPECT_EQ(root->supportedInterfaceOrientations(), d.mask);
    }
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
    // The start-preview page as first child: the default whatever it would say.
    auto preview = StartPreviewController::create();
    // The start preview as first child also gives the default, whatever mask it would report
    // itself.
    root->addChildViewController(preview, preview->view());
    EXPECT_EQ(root->supportedInterfaceOrientationsImpl(), 26u);
    // Detaches and kills the preview so TearDown finds the root as it was.
    preview->removeFromParentViewController();
    preview->view()->removeFromSuperview();
    preview->die();
}

TEST_F(OrientationTest, ATabBarWithoutScreensCountsAsNothingShown) {
    infoPlist(Array{"UIInterfaceOrientationLandscapeLeft"});
    // An empty bottom_bars array still creates a tab bar, but one with no screens.
    start(Dictionary{{"bottom_bars", Array{}}});
    ASSERT_TRUE(root->tabBarController());
    EXPECT_TRUE(root->tabBarController()->viewControllers().empty());
    // Both calls give the default even though the application allows only landscape left, and no
    // conflict is reported.
    EXPECT_EQ(root->supportedInterfaceOrientationsImpl(), 26u);
    EXPECT_EQ(root->supportedInterfaceOrientations(), 26u);
    EXPECT_FALSE(ApplicationViewController::orientationWarningGiven());
}

TEST_F(OrientationTest, TheInitialViewsScreenAnswersWhileItIsShown) {
    infoPlist(Array{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"});
    start(Dictionary{{"initialView", entry("welcome", "second.html")}, {"bottom_bars", Array{tab("overwrite.html")}}});
    auto screen = ApplicationManager::instance()->initialView()->screenController();
    ASSERT_TRUE(screen);
    // The initial view's screen, not the tab bar, supplies the shown mask while it is up.
    screen->setAllowedOrientationMask(kLandscapeLeft);
    EXPECT_EQ(root->supportedInterfaceOrientations(), kLandscapeLeft);
}

}  // namespace
}  // namespace kestrane::test
