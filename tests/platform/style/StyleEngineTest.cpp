/*
 * Tests the style engine by building views, bars and bar items, loading a stylesheet, restyling
 * and reading back the view properties. The cases cover class-list text, the cascade (specificity,
 * order, inline and !important), combinators, single-view versus subtree restyles, per-state and
 * per-metrics values, image path resolution, styling when a view enters a window, method exchange
 * through the object runtime, and recovery from inline errors. Every test shares one engine taken
 * from StyleEngine::shared() in SetUp, and load() replaces the user stylesheet. A test must load
 * its sheet before it restyles, and must attach views to their parents before restyling, because
 * rules match on ancestry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Home.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/Swizzler.h"
#include "support/RuntimeTest.h"

namespace {

using namespace platform::uikit;
using platform::style::NavigationBarStyler;
using platform::style::PropertyStyler;
using platform::style::StyleableChild;
using platform::style::StyleEngine;
using platform::style::StylingContext;
using platform::style::StyleValueParser;
namespace objrt = platform::objrt;

// Expected colours with RGBA components in 0..1. Three-digit hex such as #f00 and rgb(0, 0, 255)
// must compare equal to these.
const UIColor kRed = UIColor::colorWithRGBA(1, 0, 0, 1);
const UIColor kGreen = UIColor::colorWithRGBA(0, 1, 0, 1);
const UIColor kBlue = UIColor::colorWithRGBA(0, 0, 1, 1);
const UIColor kWhite = UIColor::whiteColor();

// A real 1x1 PNG picture.
std::string pngBytes() {
    // Decoded again on each call; the bytes are written under home so the engine has files to
    // load.
    return platform::foundation::Base64::decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
}

// Fixture whose engine field is the shared engine, so stylesheets loaded in one test body are seen
// by every later restyle in that body.
class StyleEngineTest : public kestrane::test::RuntimeTest {
protected:
    // The base setup runs first, then the shared engine is kept for the test body.
    void SetUp() override {
        RuntimeTest::SetUp();
        engine = StyleEngine::shared();
    }
    // Loads a sheet under the name test.css and fails when parsing reports any error. gtest
    // streams the message only when the assertion fails, so errors.front() is never read on an
    // empty list.
    void load(const std::string& css) {
        auto errors = engine->loadUserStylesheet(css, "test.css");
        ASSERT_TRUE(errors.empty()) << errors.front().line << ":" << errors.front().column << " "
                                    << errors.front().message;
    }
    // A bar 320 wide at y 20 with the standard height; each call makes a fresh, unstyled bar.
    std::shared_ptr<UINavigationBar> navigationBar() {
        return UINavigationBar::create(CGRect(0, 20, 320, UINavigationBar::kHeight));
    }
    // Shared engine; every restyle call in a test goes through it.
    std::shared_ptr<StyleEngine> engine;
};

// styleClass() returns the text as given, while styleClasses() splits it on whitespace.
// addStyleClass prefixes a space, so the text goes "" then " blue" then " blue big".
TEST_F(StyleEngineTest, ClassListsReadBackAsTheyWereGiven) {
    auto bar = navigationBar();
    EXPECT_EQ(bar->styleClass(), "");
    bar->addStyleClass("blue");
    EXPECT_EQ(bar->styleClass(), " blue");
    bar->addStyleClass("big");
    EXPECT_EQ(bar->styleClass(), " blue big");
    EXPECT_EQ(bar->styleClasses(), (std::vector<std::string>{"blue", "big"}));
    // Double spaces and a tab are kept in the text but yield three classes.
    bar->setStyleClass("dark  wide\tflat");
    EXPECT_EQ(bar->styleClass(), "dark  wide\tflat");
    EXPECT_EQ(bar->styleClasses(), (std::vector<std::string>{"dark", "wide", "flat"}));

    auto item = UIBarButtonItem::create("Edit");
    item->addStyleClass("primary");
    item->setStyleId("edit");
    item->setStyleCSS("color: red");
    EXPECT_EQ(item->styleClass(), " primary");
    EXPECT_EQ(item->styleId(), "edit");
    EXPECT_EQ(item->styleCSS(), "color: red");
    auto tab = UITabBarItem::create("Home", nullptr);
    tab->setStyleClass("a b");
    EXPECT_TRUE(tab->hasStyleClass("b"));
    // hasStyleClass matches a single whole class, so the two-word string "a b" is not found even
    // though both classes are present.
    EXPECT_FALSE(tab->hasStyleClass("a b"));
}

// Traces each property of one bar through rules of rising specificity, source order, inline CSS
// and !important.
TEST_F(StyleEngineTest, CascadeBySpecificityThenOrderWithInlineOnTop) {
    load(R"css(
        navigation-bar#main { background-color: #00f; }   /* id beats the classes below */
        navigation-bar.dark.wide { background-color: #0f0; tint-color: #0f0; }
        navigation-bar.dark { background-color: #f00; tint-color: #f00; opacity: 0.5; }
        navigation-bar { tint-color: #fff; border-width: 2px; }
        navigation-bar.dark { border-width: 3px; }        /* same specificity as above: later wins */
        navigation-bar { border-width: 4px; }             /* lower specificity: loses though later */
        view navigation-bar { border-color: #f00 !important; }
    )css");
    auto bar = navigationBar();
    bar->setStyleClass("dark wide");
    bar->setStyleId("main");
    bar->setStyleCSS("opacity: 0.25; tint-color: #00f; border-color: #0f0");
    // The holder gives the bar a view ancestor, so "view navigation-bar" can match.
    auto holder = UIView::create();
    holder->addSubview(bar);
    engine->restyle(bar);

    // Background: #main (id) outranks .dark.wide (two classes) and .dark, so it is blue.
    EXPECT_EQ(bar->barTintColor(), kBlue);
    EXPECT_EQ(bar->tintColor(), kBlue);       // inline beats every rule
    EXPECT_DOUBLE_EQ(bar->alpha(), 0.25);     // inline again
    // Border width: the type rule says 2px, .dark later says 3px and the last type rule says 4px.
    // The class rule outranks both type rules, so 3 wins.
    EXPECT_EQ(bar->layer()->borderWidth(), 3);
    // The important red outranks the inline green border colour.
    EXPECT_EQ(bar->layer()->borderColor(), kRed);  // important beats inline

    // With the id and inline text cleared, .dark.wide outranks .dark, giving green background and
    // tint. Opacity comes only from .dark, giving 0.5.
    bar->setStyleId("");
    bar->setStyleCSS("");
    engine->restyle(bar);
    EXPECT_EQ(bar->barTintColor(), kGreen);
    EXPECT_EQ(bar->tintColor(), kGreen);
    EXPECT_DOUBLE_EQ(bar->alpha(), 0.5);
}

// "view.screen > navigation-bar" needs the direct parent, and "view.app navigation-bar" takes any
// ancestor.
TEST_F(StyleEngineTest, DescendantAndChildCombinators) {
    load(R"css(
        view.screen > navigation-bar { tint-color: #f00; }
        view.app navigation-bar { background-color: #0f0; }
        view.app > navigation-bar { opacity: 0.5; }
    )css");
    // The tree is app > screen > bar, so the bar matches the descendant rule for app but not the
    // child rule for app.
    auto app = UIView::create();
    app->setStyleClass("app");
    auto screen = UIView::create();
    screen->setStyleClass("screen");
    app->addSubview(screen);
    auto bar = navigationBar();
    screen->addSubview(bar);
    engine->restyle(bar);
    EXPECT_EQ(bar->tintColor(), kRed);
    EXPECT_EQ(bar->barTintColor(), kGreen);
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);  // the app view is not the bar's parent
}

// restyle styles only the view passed; restyleTree also reaches subviews, the bar's button items
// and the tab bar's items.
TEST_F(StyleEngineTest, RestyleOfOneViewAndOfASubtree) {
    load(R"css(
        view.panel { background-color: #f00; }
        navigation-bar { background-color: #00f; }
        navigation-bar bar-button-item { tint-color: #0f0; }
        tab-bar tab-bar-item:selected { color: #fff; }
    )css");
    auto root = UIView::create();
    root->setStyleClass("panel");
    auto inner = UIView::create();
    inner->setStyleClass("panel");
    root->addSubview(inner);
    auto bar = navigationBar();
    inner->addSubview(bar);
    auto navItem = UINavigationItem::create("Title");
    auto left = UIBarButtonItem::create("Left");
    auto right = UIBarButtonItem::create("Right");
    navItem->setLeftBarButtonItem(left);
    navItem->setRightBarButtonItem(right);
    bar->pushNavigationItem(navItem);
    auto tabBar = UITabBar::create(CGRect(0, 431, 320, UITabBar::kHeight));
    auto tab = UITabBarItem::create("Home", nullptr);
    tabBar->setItems({tab});
    root->addSubview(tabBar);

    engine->restyle(root);
    EXPECT_EQ(root->backgroundColor(), kRed);
    // After restyle(root), only root has changed; inner and the bar keep their unset values.
    EXPECT_EQ(inner->backgroundColor(), std::nullopt);
    EXPECT_EQ(bar->barTintColor(), std::nullopt);

    engine->restyleTree(root);
    EXPECT_EQ(inner->backgroundColor(), kRed);
    EXPECT_EQ(bar->barTintColor(), kBlue);
    EXPECT_EQ(left->tintColor(), kGreen);
    EXPECT_EQ(right->tintColor(), kGreen);
    // :selected writes only the selected-state attributes; the normal state stays unset.
    EXPECT_EQ(tab->titleTextAttributes(UIControlStateSelected).foregroundColor, kWhite);
    EXPECT_EQ(tab->titleTextAttributes(UIControlStateNormal).foregroundColor, std::nullopt);

    // An item styled on its own knows no bar unless it is told.
    auto loose = UIBarButtonItem::create("Loose");
    // Styled alone, the item has no bar ancestor, so "navigation-bar bar-button-item" misses it.
    // The second argument supplies the bar as its ancestor.
    engine->restyle(loose);
    EXPECT_EQ(loose->tintColor(), std::nullopt);
    engine->restyle(loose, bar);
    EXPECT_EQ(loose->tintColor(), kGreen);
}

// Pseudo-classes choose the control state a title attribute is written to.
TEST_F(StyleEngineTest, ItemsTakeTitleAttributesPerState) {
    load(R"css(
        bar-button-item.primary { color: #f00; font: bold 15px Helvetica; text-shadow: 0 -1px 2px #fff; }
        bar-button-item.primary:highlighted { color: #00f; }
        bar-button-item.primary:disabled { text-shadow: none; }
        bar-button-item#done { tint-color: #0f0; }
    )css");
    auto item = UIBarButtonItem::create("Save");
    item->setStyleClass("primary");
    item->setStyleId("done");
    // A preset disabled shadow shows that text-shadow: none clears a value already set.
    item->setTitleTextAttributes({std::nullopt, std::nullopt, NSShadow{kRed, CGSize(1, 1), 0}}, UIControlStateDisabled);
    engine->restyle(item);

    auto normal = item->titleTextAttributes(UIControlStateNormal);
    EXPECT_EQ(normal.foregroundColor, kRed);
    // Bold weight and the Helvetica family combine into the font name Helvetica-Bold at size 15.
    EXPECT_EQ(normal.font, (UIFont{"Helvetica-Bold", 15}));
    ASSERT_TRUE(normal.shadow.has_value());
    EXPECT_EQ(normal.shadow->shadowColor, kWhite);
    // "0 -1px 2px #fff" gives offset (0, -1), blur 2 and white.
    EXPECT_EQ(normal.shadow->shadowOffset, CGSize(0, -1));
    EXPECT_EQ(normal.shadow->shadowBlurRadius, 2);
    auto highlighted = item->titleTextAttributes(UIControlStateHighlighted);
    EXPECT_EQ(highlighted.foregroundColor, kBlue);
    EXPECT_EQ(highlighted.font, std::nullopt);  // rules without a pseudo-class style the normal state only
    EXPECT_EQ(item->titleTextAttributes(UIControlStateDisabled).shadow, std::nullopt);
    EXPECT_EQ(item->tintColor(), kGreen);
}

// Relative url() values resolve against the folder passed as the third argument of
// loadUserStylesheet.
TEST_F(StyleEngineTest, BarsTakeTheirLooksAndImagesPerBarMetrics) {
    home->write("styles/portrait.png", pngBytes());
    home->write("styles/landscape.png", pngBytes());
    home->write("styles/tabs.png", pngBytes());
    home->write("styles/indicator.png", pngBytes());
    auto errors = engine->loadUserStylesheet(R"css(
        navigation-bar { background-image: url(portrait.png); background-color: #f00; tint-color: #fff; }
        navigation-bar:landscape { background-image: url("landscape.png"); }
        navigation-bar title { color: #0f0; font-size: 20px; }
        tab-bar { background-image: url(tabs.png); tint-color: #00f; selected-image-tint-color: #0f0;
                  border-radius: 4px; box-shadow: 0 2px 3px #000; }
        tab-bar selection-indicator { background-image: url(indicator.png); }
        view.gone { background-image: url(../outside.png); }
    )css",
                                             "styles.css", (home->path() / "styles").string());
    ASSERT_TRUE(errors.empty());
    auto bar = navigationBar();
    engine->restyle(bar);
    ASSERT_NE(bar->backgroundImage(UIBarMetrics::Default), nullptr);
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::Default)->path(), (home->path() / "styles/portrait.png").string());
    // :landscape writes the LandscapePhone metrics image, and the plain rule writes Default.
    ASSERT_NE(bar->backgroundImage(UIBarMetrics::LandscapePhone), nullptr);
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::LandscapePhone)->path(),
              (home->path() / "styles/landscape.png").string());
    EXPECT_EQ(bar->barTintColor(), kRed);
    EXPECT_EQ(bar->tintColor(), kWhite);
    EXPECT_EQ(bar->titleTextAttributes().foregroundColor, kGreen);
    // Only font-size is given, so the font has an empty name and size 20.
    EXPECT_EQ(bar->titleTextAttributes().font, (UIFont{"", 20}));

    auto tabBar = UITabBar::create(CGRect(0, 431, 320, UITabBar::kHeight));
    engine->restyle(tabBar);
    ASSERT_NE(tabBar->backgroundImage(), nullptr);
    ASSERT_NE(tabBar->selectionIndicatorImage(), nullptr);
    EXPECT_EQ(tabBar->selectionIndicatorImage()->path(), (home->path() / "styles/indicator.png").string());
    EXPECT_EQ(tabBar->tintColor(), kBlue);
    EXPECT_EQ(tabBar->selectedImageTintColor(), kGreen);
    EXPECT_EQ(tabBar->layer()->cornerRadius(), 4);
    // box-shadow "0 2px 3px #000" sets the layer shadow colour to black and its offset to (0, 2).
    EXPECT_EQ(tabBar->layer()->shadowColor(), UIColor::blackColor());
    EXPECT_EQ(tabBar->layer()->shadowOffset(), CGSize(0, 2));

    // A path that climbs out of the stylesheet's folder loads nothing.
    home->write("outside.png", pngBytes());
    auto view = UIView::create();
    view->setStyleClass("gone");
    // The declaration still appears in the computed style; only the image load fails.
    auto computed = engine->computedStyle(view);
    ASSERT_EQ(computed.count("background-image"), 1u);
    // Builds the context for the normal state with the sheet's folder as base. usesImage is true,
    // but the image stays null because ../outside.png leaves that folder.
    auto context = StylingContext::make("normal", computed, (home->path() / "styles").string());
    EXPECT_TRUE(context.usesImage);
    EXPECT_EQ(context.backgroundImage, nullptr);
}

// After initialize, a bar is styled, together with its button items, when an ancestor joins a
// window; nothing happens before that.
TEST_F(StyleEngineTest, BarsAreStyledWhenTheyComeIntoAWindow) {
    StyleEngine::initialize();
    load("navigation-bar.top { background-color: #00f; } navigation-bar bar-button-item { tint-color: #f00; }");
    auto window = UIWindow::create(CGRect(0, 0, 320, 480));
    auto bar = navigationBar();
    bar->setStyleClass("top");
    auto navItem = UINavigationItem::create("Title");
    auto button = UIBarButtonItem::create("Go");
    navItem->setRightBarButtonItem(button);
    bar->pushNavigationItem(navItem);
    auto container = UIView::create();
    container->addSubview(bar);
    EXPECT_EQ(bar->barTintColor(), std::nullopt);  // not in a window yet

    window->addSubview(container);
    EXPECT_EQ(bar->barTintColor(), kBlue);
    EXPECT_EQ(button->tintColor(), kRed);
}

TEST_F(StyleEngineTest, DocumentsAddressesResolveThroughTheRunTime) {
    home->write("Documents/images/bar.png", pngBytes());
    // Keeps the path of the second copy for the comparison after the exchange.
    auto elsewhere = home->write("app/images/bar.png", pngBytes());
    EXPECT_EQ(StyleValueParser::documentsDirectory(), platform::foundation::Home::documents().string());
    EXPECT_EQ(StyleValueParser::resolveImagePath("documents://images/bar.png", ""),
              (platform::foundation::Home::documents() / "images/bar.png").string());
    EXPECT_EQ(StyleValueParser::resolveImagePath("documents://../escape.png", ""), std::nullopt);
    EXPECT_EQ(StyleValueParser::resolveImagePath("http://example.invalid/a.png", "/base"), std::nullopt);
    EXPECT_EQ(StyleValueParser::resolveImagePath("/etc/a.png", "/base"), std::nullopt);
    EXPECT_EQ(StyleValueParser::resolveImagePath("a/b.png", "/base"), "/base/a/b.png");

    load("navigation-bar { background-image: url(documents://images/bar.png); }");
    auto bar = navigationBar();
    engine->restyle(bar);
    ASSERT_NE(bar->backgroundImage(UIBarMetrics::Default), nullptr);
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::Default)->path(),
              (platform::foundation::Home::documents() / "images/bar.png").string());

    // An extension exchanges the class operation; the engine follows it on the next styling.
    auto cls = objrt::Runtime::instance()->classNamed(StyleValueParser::kClassName);
    std::string appFolder = (home->path() / "app").string();
    cls->metaClass()->addMethod("test_documentsDirectory",
                                objrt::implementation<objrt::Class, std::string>(
                                    [appFolder](objrt::Class&) { return appFolder; }),
                                "@@:");
    kestrane::Swizzler::swizzleClassMethodFromClass(cls, StyleValueParser::kDocumentsDirectory,
                                                    "test_documentsDirectory");
    EXPECT_EQ(StyleValueParser::documentsDirectory(), appFolder);
    engine->restyle(bar);
    ASSERT_NE(bar->backgroundImage(UIBarMetrics::Default), nullptr);
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::Default)->path(), elsewhere.string());
}

TEST_F(StyleEngineTest, DocumentsAddressesNameNothingWithoutAFolder) {
    // An empty folder must not turn into the working directory.
    auto cls = objrt::Runtime::instance()->classNamed(StyleValueParser::kClassName);
    cls->metaClass()->addMethod(
        "test_noDocumentsDirectory",
        objrt::implementation<objrt::Class, std::string>([](objrt::Class&) { return std::string(); }), "@@:");
    kestrane::Swizzler::swizzleClassMethodFromClass(cls, StyleValueParser::kDocumentsDirectory,
                                                    "test_noDocumentsDirectory");
    EXPECT_EQ(StyleValueParser::resolveImagePath("documents://images/bar.png", "/base"), std::nullopt);
}

// What an extension does to add a child to navigation bars: exchange the
// styler's operation, call the original and append.
TEST_F(StyleEngineTest, AChildListExtendedThroughTheRunTimeStillListsTheOriginals) {
    using Children = std::vector<StyleableChild>;
    // Adds an instance method to the navigation bar styler and exchanges it with
    // styleableChildren. Inside the added method, sending its own name runs the original list, and
    // the method then appends a back-button child.
    auto cls = objrt::Runtime::instance()->classNamed(NavigationBarStyler::kClassName);
    ASSERT_NE(cls, nullptr);
    std::vector<std::string> seenPseudoClasses;
    std::vector<std::string> steps;
    cls->addMethod("test_styleableChildren",
                   objrt::implementation<NavigationBarStyler, Children>([&](NavigationBarStyler& self) {
                       // After the exchange this name runs the engine's own list.
                       Children children = objrt::send<Children>(*objrt::Runtime::instance()->classNamed(
                                                                     NavigationBarStyler::kClassName),
                                                                 self, "test_styleableChildren");
                       // The bar is held weakly, so the closures stored in the child do not keep
                       // it alive; lock() yields null once it is gone.
                       std::weak_ptr<UINavigationBar> bar = self.navigationBar();
                       // A child named back-button that takes normal, highlighted and disabled,
                       // with normal as its default state.
                       StyleableChild back{"back-button", {"normal", "highlighted", "disabled"}, "normal", {}, {}};
                       back.viewStyle = [&, bar](const StylingContext& c) {
                           seenPseudoClasses.push_back(c.pseudoClass);
                           if (c.usesImage) steps.push_back("image " + c.pseudoClass);
                       };
                       // Each entry pairs a property styler with its callback. Opacity has no
                       // callback here, and the others record their calls in steps.
                       back.stylers = {{PropertyStyler::opacity(), {}},
                                       {PropertyStyler::textShadow(),
                                        [&](const StylingContext& c) { steps.push_back("shadow " + c.pseudoClass); }},
                                       {PropertyStyler::paint(), [&, bar](const StylingContext& c) {
                                            steps.push_back("paint " + c.pseudoClass);
                                            if (auto b = bar.lock()) b->setTintColor(c.color("color"));
                                        }}};
                       children.push_back(back);
                       return children;
                   }),
                   "@@:");
    kestrane::Swizzler::swizzleMethodFromClass(cls, platform::style::ElementStyler::kStyleableChildren,
                                               "test_styleableChildren");

    auto bar = navigationBar();
    NavigationBarStyler styler(bar);
    auto children = styler.styleableChildren();
    // The original title child comes first, then the appended back-button.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, "title");
    EXPECT_EQ(children[1].name, "back-button");

    // "tab-bar back-button" fails the ancestor test, and :pressed is not one of the child's
    // states, so neither rule applies.
    load(R"css(
        navigation-bar title { color: #f00; }
        navigation-bar back-button { color: #00f; }
        navigation-bar > back-button:highlighted { background-image: url(documents://none.png); text-shadow: 0 1px red; }
        tab-bar back-button { color: #0f0; }
        navigation-bar back-button:pressed { color: #0f0; }
    )css");
    engine->restyle(bar);
    EXPECT_EQ(bar->titleTextAttributes().foregroundColor, kRed);  // the original child still styles
    // The back-button paint callback copies its colour into the bar's tint, which gives blue.
    EXPECT_EQ(bar->tintColor(), kBlue);
    // viewStyle runs only for states that have matching declarations; disabled has none.
    EXPECT_EQ(seenPseudoClasses, (std::vector<std::string>{"normal", "highlighted"}));
    // Normal has only a colour, so only paint runs. Highlighted has an image and a shadow, and
    // viewStyle records the image before the text-shadow styler runs, even though none.png does
    // not exist.
    EXPECT_EQ(steps, (std::vector<std::string>{"paint normal", "image highlighted", "shadow highlighted"}));

    // Other kinds keep their own lists.
    auto tabBar = UITabBar::create(CGRect(0, 0, 320, 49));
    // The exchange touched only the navigation bar styler, so the tab bar styler still lists one
    // child.
    platform::style::TabBarStyler tabStyler(tabBar);
    auto tabChildren = tabStyler.styleableChildren();
    ASSERT_EQ(tabChildren.size(), 1u);
    EXPECT_EQ(tabChildren[0].name, "selection-indicator");
}

// Tab items matched by id, class, pseudo-class and inline CSS while they sit under a tab bar.
TEST_F(StyleEngineTest, TabItemsByIdClassAndInlineUnderTheirBar) {
    load(R"css(
        tab-bar > tab-bar-item#home { color: #f00; }
        tab-bar-item.muted:disabled { color: #00f; }
        tab-bar-item { font-size: 10px; }
    )css");
    auto tabBar = UITabBar::create(CGRect(0, 431, 320, UITabBar::kHeight));
    auto home = UITabBarItem::create("Home", nullptr);
    home->setStyleId("home");
    auto other = UITabBarItem::create("Other", nullptr);
    other->setStyleClass("muted");
    other->setStyleCSS("color: #0f0; font-size: 12px");
    tabBar->setItems({home, other});
    engine->restyleTree(tabBar);

    EXPECT_EQ(home->titleTextAttributes(UIControlStateNormal).foregroundColor, kRed);
    // The type rule gives every item a font size of 10.
    EXPECT_EQ(home->titleTextAttributes(UIControlStateNormal).font, (UIFont{"", 10}));
    // Inline green and 12px outrank the type rule. The .muted rule applies only to :disabled, so
    // its blue goes to the disabled state.
    EXPECT_EQ(other->titleTextAttributes(UIControlStateNormal).foregroundColor, kGreen);
    EXPECT_EQ(other->titleTextAttributes(UIControlStateNormal).font, (UIFont{"", 12}));
    EXPECT_EQ(other->titleTextAttributes(UIControlStateDisabled).foregroundColor, kBlue);

    // Alone, the item is no longer under a tab bar: the child rule does not reach it.
    auto alone = UITabBarItem::create("Alone", nullptr);
    alone->setStyleId("home");
    engine->restyle(alone);
    // The only #home rule requires a tab-bar parent, which the lone item lacks.
    EXPECT_EQ(alone->titleTextAttributes(UIControlStateNormal).foregroundColor, std::nullopt);

    // A new stylesheet replaces the old one for the next restyle.
    load("tab-bar-item#home { color: #00f; }");
    engine->restyleTree(tabBar);
    EXPECT_EQ(home->titleTextAttributes(UIControlStateNormal).foregroundColor, kBlue);
}

// Inline text is parsed declaration by declaration; an unknown property is logged and skipped, and
// the valid ones still apply.
TEST_F(StyleEngineTest, InlineDeclarationsWithErrorsApplyWhatIsValid) {
    auto bar = navigationBar();
    bar->setStyleCSS("tint-color: #f00; nonsense: 1; background-color: rgb(0, 0, 255)");
    engine->restyle(bar);  // no user stylesheet at all
    EXPECT_EQ(bar->tintColor(), kRed);
    EXPECT_EQ(bar->barTintColor(), kBlue);
    EXPECT_TRUE(log->contains("Inline style ignored at 1:19: unknown property nonsense"));
}

}  // namespace
