/*
 * Checks the back-button child that NVStylers adds to navigation bars styled by the stylesheet
 * engine. It covers the child's place among the styler's children, which rules reach the shared
 * appearance store and the button's text attributes, and how the custom back button is found or
 * kept on a bar. The fixture swaps in a blank shared UIAppearance and drops the user stylesheet
 * around each test, so stored back-button images never carry over between tests. A typical test
 * builds a bar, loads CSS, calls restyle, then reads the store through backImages and
 * statesWithImages.
 */
#include "runtime/ui/NVStylers.h"

#include <gmock/gmock.h>

#include "platform/style/StyleEngine.h"
#include "platform/style/StyleStylers.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UINavigationItemNVCustomProperties.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using platform::style::StyleEngine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Marks = UINavigationItemNVCustomProperties;

// Expected colours go through the runtime's own hex parser, so they compare as UIColor values with
// the attributes the styling produces.
UIColor hex(const char* text) { return UIColorHexString::colorWithHexString(text); }

// The back-button child on bars styled by the stylesheet engine, with the
// running application set up as a start sets it up.
class NVStylersTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The shared appearance is saved and then replaced by a blank one, so TearDown can put
        // back whatever other tests had in it.
        saved = UIAppearance::shared();
        UIAppearance::shared() = UIAppearance();
        // The engine is set up only after the reset, as an application start does, so it begins
        // from the blank store.
        ApplicationManager::instance()->setupStylingEngine();
        writeFile(appFolder() / "img/back.png", pictures::greyPNG(2, 2));
    }
    void TearDown() override {
        // Restores the saved appearance and removes the user stylesheet, so the next test starts
        // with no rules and no stored images.
        UIAppearance::shared() = saved;
        StyleEngine::shared()->clearUserStylesheet();
        PageTest::TearDown();
    }

    // A bar showing "Detail" above "Home": "Home" is the back item.
    static std::shared_ptr<UINavigationBar> barWithBackItem() {
        auto bar = UINavigationBar::create(CGRect(0, 0, 320, UINavigationBar::kHeight));
        // Items are given bottom first, so "Detail" is the top item and "Home" becomes backItem().
        bar->setItems({UINavigationItem::create("Home"), UINavigationItem::create("Detail")});
        return bar;
    }
    static void load(const std::string& css) {
        // An empty list from loadUserStylesheet means every rule was accepted; the CSS is printed
        // on failure, and the ASSERT only returns from this helper, not from the calling test.
        ASSERT_THAT(StyleEngine::shared()->loadUserStylesheet(css, "test.css"), IsEmpty()) << css;
    }
    static std::map<std::pair<UIControlState, UIBarMetrics>, std::shared_ptr<UIImage>>& backImages() {
        // A reference into the live store for bar button items inside navigation bars, keyed by
        // control state and bar metrics, so tests can clear and inspect it directly.
        return UIAppearance::shared().barButtonItem(UIAppearanceContainer::NavigationBar).backButtonBackgroundImages;
    }
    static std::vector<UIControlState> statesWithImages() {
        std::vector<UIControlState> states;
        // Only Default metrics entries with a non-null image count, collected in map key order, so
        // the result can be compared with an ordered list of states.
        for (const auto& [key, image] : backImages())
            if (key.second == UIBarMetrics::Default && image) states.push_back(key.first);
        return states;
    }

    UIAppearance saved;
};

TEST_F(NVStylersTest, InstalledOnceTheEnginesChildrenStayAndBackButtonComesLast) {
    EXPECT_TRUE(NVStylers::installed());
    // overrideMethods is called twice after installed() already reports true; the checks below
    // still expect exactly two children, so repeating the install adds no second back-button
    // child.
    NVStylers::overrideMethods();
    NVStylers::overrideMethods();
    platform::style::NavigationBarStyler styler(barWithBackItem());
    auto children = styler.styleableChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, "title");
    const auto& back = children[1];
    EXPECT_EQ(back.name, "back-button");
    EXPECT_THAT(back.pseudoClasses, UnorderedElementsAre("normal", "highlighted", "disabled"));
    EXPECT_EQ(back.defaultPseudoClass, "normal");
    std::vector<std::string> stylers;
    for (const auto& step : back.stylers) stylers.push_back(step.styler->name());
    // The back button's stylers must come in exactly this order, from opacity through to paint.
    EXPECT_THAT(stylers, ElementsAre("opacity", "shape", "fill", "border", "box-shadow", "text-shadow", "font", "paint"));
}

TEST_F(NVStylersTest, BackButtonStylesheetTable) {
    struct Case {
        const char* what;
        std::string css;
        std::vector<UIControlState> imageStates;  // back-button background images in the store afterwards
        UIControlState textState;
        UITextAttributes text;  // the back button's text attributes for `textState`
    };
    // Blue is set on the Normal state before styling; rows whose rules never set a colour expect
    // it unchanged.
    const UITextAttributes preset{hex("#0000ff"), std::nullopt, std::nullopt};
    // The rows cover each state's image, a missing picture and a path that leaves the application
    // (both expect no image), colour per state, font and shadow merged into the preset, and a rule
    // for a differently classed bar that must not apply.
    const Case cases[] = {
        {"normal image", "navigation-bar back-button { background-image: url(documents://img/back.png) }",
         {UIControlStateNormal}, UIControlStateNormal, preset},
        {"highlighted image only",
         "navigation-bar back-button:highlighted { background-image: url(documents://img/back.png) }",
         {UIControlStateHighlighted}, UIControlStateNormal, preset},
        {"disabled image", "navigation-bar > back-button:disabled { background-image: url(documents://img/back.png) }",
         {UIControlStateDisabled}, UIControlStateNormal, preset},
        {"a missing picture sets no image",
         "navigation-bar back-button { background-image: url(documents://img/none.png) }", {}, UIControlStateNormal,
         preset},
        {"a value that climbs out of the application is refused",
         "navigation-bar back-button { background-image: url(documents://../demo/img/back.png) }", {},
         UIControlStateNormal, preset},
        {"colour only", "navigation-bar back-button { color: #ff0000 }", {}, UIControlStateNormal,
         UITextAttributes{hex("#ff0000"), std::nullopt, std::nullopt}},
        {"colour of a state", "navigation-bar back-button:highlighted { color: #00ff00 }", {}, UIControlStateHighlighted,
         UITextAttributes{hex("#00ff00"), std::nullopt, std::nullopt}},
        {"a rule without colour keeps the colour", "navigation-bar back-button { font-size: 20px }", {},
         UIControlStateNormal, UITextAttributes{hex("#0000ff"), UIFont{"", 20}, std::nullopt}},
        {"text shadow", "navigation-bar back-button { text-shadow: 1px 2px 3px #ff0000 }", {}, UIControlStateNormal,
         UITextAttributes{hex("#0000ff"), std::nullopt, NSShadow{hex("#ff0000"), CGSize(1, 2), 3}}},
        {"other bars' rules leave it alone", "navigation-bar.other back-button { color: #ff0000 }", {},
         UIControlStateNormal, preset},
    };
    for (const auto& c : cases) {
        // The store is shared by every row, so it is emptied first; otherwise earlier rows' images
        // would count towards this row's states.
        backImages().clear();
        auto bar = barWithBackItem();
        // The button is taken before styling so the end of the row can check that restyle left
        // this same button on the back item.
        auto button = NVStylers::customBackButton(bar);
        // Only Normal gets the preset, which is why the highlighted colour row reads its own
        // state.
        button->setTitleTextAttributes(preset, UIControlStateNormal);
        load(c.css);
        StyleEngine::shared()->restyle(bar);
        EXPECT_EQ(statesWithImages(), c.imageStates) << c.what;
        // Whatever its state, each stored image must point at the one picture in the app folder.
        for (const auto& [key, image] : backImages())
            EXPECT_EQ(image->path(), (appFolder() / "img/back.png").string()) << c.what;
        EXPECT_EQ(bar->backItem()->backBarButtonItem(), button) << c.what;
        EXPECT_EQ(button->titleTextAttributes(c.textState), c.text) << c.what;
    }
}

TEST_F(NVStylersTest, ASecondApplicationStartsWithoutTheFirstsBackImagesAndReadsItsOwnFolder) {
    // One rule per state, all naming the same picture, so a single restyle should store three
    // images.
    load("navigation-bar back-button { background-image: url(documents://img/back.png) }\n"
         "navigation-bar back-button:highlighted { background-image: url(documents://img/back.png) }\n"
         "navigation-bar back-button:disabled { background-image: url(documents://img/back.png) }\n");
    StyleEngine::shared()->restyle(barWithBackItem());
    EXPECT_EQ(statesWithImages().size(), 3u);

    auto other = Home::documents() / "apps/other";
    writeFile(other / "img/back.png", pictures::greyPNG(3, 3));
    // Switching the current application and then setting the engine up again must clear the first
    // application's images from the store.
    ApplicationManager::instance()->setCurrentApplication(
        Application::applicationFromDictionary(Dictionary{{"path", "apps/other"}}));
    ApplicationManager::instance()->setupStylingEngine();
    EXPECT_THAT(statesWithImages(), IsEmpty());

    StyleEngine::shared()->restyle(barWithBackItem());
    ASSERT_EQ(statesWithImages().size(), 3u);
    for (const auto& [key, image] : backImages()) EXPECT_EQ(image->path(), (other / "img/back.png").string());
}

TEST_F(NVStylersTest, CustomBackButtonKeepsOnlyAPageGivenImage) {
    auto picture = UIImage::imageWithContentsOfFile((appFolder() / "img/back.png").string());
    auto bar = barWithBackItem();
    auto backItem = bar->backItem();
    auto own = UIBarButtonItem::createWithImage(picture);
    backItem->setBackBarButtonItem(own);
    // With the custom-image mark set, customBackButton returns the page's own button untouched
    // apart from taking the item's title.
    Marks::setHasCustomImage(backItem, true);
    EXPECT_EQ(NVStylers::customBackButton(bar), own);
    EXPECT_EQ(own->image(), picture);
    EXPECT_EQ(own->title(), "Home");

    // Once the mark is cleared, the same button loses its image and follows the item's new title.
    Marks::setHasCustomImage(backItem, false);
    backItem->setTitle("Start");
    EXPECT_EQ(NVStylers::customBackButton(bar), own);
    EXPECT_FALSE(own->image());
    EXPECT_EQ(own->title(), "Start");
    EXPECT_EQ(NVStylers::storedBackButton(bar), own);

    // An item without a button of its own gets the one kept on the bar.
    backItem->setBackBarButtonItem(nullptr);
    EXPECT_EQ(NVStylers::customBackButton(bar), own);
    EXPECT_EQ(backItem->backBarButtonItem(), own);
    EXPECT_FALSE(own->hasAction());
}

TEST_F(NVStylersTest, ABarWithoutBackItemIsStyledWithoutTouchingAnyItem) {
    auto bar = UINavigationBar::create(CGRect(0, 0, 320, UINavigationBar::kHeight));
    bar->setItems({UINavigationItem::create("Only")});
    // With one item there is no back item, so there is no back button to return.
    EXPECT_FALSE(NVStylers::customBackButton(bar));
    load("navigation-bar back-button { color: #ff0000; background-image: url(documents://img/back.png) }\n"
         "navigation-bar title { color: #00ff00 }");
    // Restyle still applies the title rule and stores the back-button image, yet no button is
    // created on the item or stored on the bar.
    StyleEngine::shared()->restyle(bar);
    EXPECT_FALSE(bar->topItem()->backBarButtonItem());
    EXPECT_FALSE(NVStylers::storedBackButton(bar));
    EXPECT_EQ(bar->titleTextAttributes().foregroundColor, hex("#00ff00"));
    // The store's image does not need an item.
    EXPECT_EQ(statesWithImages(), std::vector<UIControlState>{UIControlStateNormal});
    auto empty = UINavigationBar::create(CGRect(0, 0, 320, UINavigationBar::kHeight));
    // A bar with no items at all can be restyled and still yields no back button.
    StyleEngine::shared()->restyle(empty);
    EXPECT_FALSE(NVStylers::customBackButton(empty));
}

}  // namespace
}  // namespace kestrane::test
