/*
 * Tests the application-state description the manager builds: a dictionary of preloads, tabs with
 * their layers, modals and pages, and the left and right drawers, plus its JSON text and the tree
 * printed for people. Most tests start the demo application through the ManagerTest fixture, move
 * the clock past the splash, and read the state with getApplicationState,
 * getApplicationStateDescription, getApplicationTreeState and the static stateTreeText. They check
 * that object identifiers are numbers per object rather than addresses. They also check that a tab
 * which is no ScreenController is dropped with a log line, and that texts from pages cannot forge
 * tree lines or reach the terminal as control codes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>

#include "platform/uikit/UIViewController.h"
#include "runtime/core/ManagerTest.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

using ManagerStateTest = ManagerTest;

// Returns the array at a dot-separated key path, or a shared empty array when arrayAtKeyPath finds
// none, so the loops and size checks below need no null test; the function-local static outlives
// every caller, so the returned reference stays valid.
const Array& arrayAt(const Dictionary& d, const char* path) {
    static const Array empty;
    const Array* a = arrayAtKeyPath(d, path);
    return a ? *a : empty;
}
// Shorthand for reading one element of an Array as a Dictionary.
const Dictionary& objectOf(const Value& v) { return v.as_object(); }

// Even with no application, all three top-level keys are present, with empty lists and empty
// drawer sides; comparing the whole text also fixes the key order writeJSON produces.
TEST_F(ManagerStateTest, WithoutAnApplicationTheDescriptionIsEmpty) {
    Dictionary state = manager()->getApplicationState();
    EXPECT_EQ(writeJSON(state), R"({"preloads":[],"tabs":[],"drawer":{"left":{},"right":{}}})");
}

TEST_F(ManagerStateTest, TwoTabsWithAModalOnTheSecond) {
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    // Moves the clock past the fixture's splash duration so the tab bar is what the root shows.
    advance(Seconds(kSplashSeconds));
    auto tabs = root->tabBarController()->viewControllers();
    ASSERT_EQ(tabs.size(), 2u);
    auto second = std::dynamic_pointer_cast<ScreenController>(tabs[1]);
    ASSERT_TRUE(second);
    // Presents overwrite.html modally from the second tab; waitForPages and one more simulated
    // second let its load and the presentation finish before the state is read.
    auto modalPage = second->presentModalWithURL(pageURL("overwrite.html"), LayerOptions::create());
    ASSERT_TRUE(modalPage);
    waitForPages();
    advance(Seconds(1));
    ASSERT_TRUE(second->presentedScreenController());

    Dictionary state = manager()->getApplicationState();
    SCOPED_TRACE(writeJSONPretty(state));
    // An object identifier is one of these class names, a '#', and a decimal number.
    std::regex objid(R"((ScreenController|ContainerViewController|WebViewController)#[0-9]+)");

    // The preload registry in key order: the tabs' pages, the drawer's and the application's preload.
    std::vector<std::string> preloadIds;
    for (const auto& preload : arrayAt(state, "preloads")) preloadIds.push_back(stringAtKeyPath(objectOf(preload), "id", "?"));
    EXPECT_EQ(preloadIds, (std::vector<std::string>{"globals.html", "menu", "pre", "second.html"}));
    // In that key order index 2 is "pre"; its start and current URL are both overwrite.html, and
    // its udid must match the controller the root registered under "pre".
    const Dictionary& preload = objectOf(arrayAt(state, "preloads")[2]);
    EXPECT_EQ(stringAtKeyPath(preload, "startURL", "?"), pageURL("overwrite.html").absoluteString());
    EXPECT_EQ(stringAtKeyPath(preload, "URL", "?"), pageURL("overwrite.html").absoluteString());
    EXPECT_EQ(stringAtKeyPath(preload, "udid", ""), root->preloadedWebViewControllers().at("pre")->uniqueIdentifier());
    EXPECT_TRUE(std::regex_match(stringAtKeyPath(preload, "objid", ""), objid));

    const Array& tabStates = arrayAt(state, "tabs");
    ASSERT_EQ(tabStates.size(), 2u);
    const char* pages[] = {"globals.html", "second.html"};
    // Tab i has id i and one layer with id 0 holding one page, whose id is the page file name and
    // whose start URL is that file's URL.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Dictionary& tab = objectOf(tabStates[i]);
        EXPECT_EQ(integerAtKeyPath(tab, "id", -9), static_cast<int64_t>(i));
        EXPECT_TRUE(std::regex_match(stringAtKeyPath(tab, "objid", ""), objid));
        ASSERT_EQ(arrayAt(tab, "layers").size(), 1u);
        const Dictionary& layer = objectOf(arrayAt(tab, "layers")[0]);
        EXPECT_EQ(integerAtKeyPath(layer, "id", -9), 0);
        ASSERT_EQ(arrayAt(layer, "views").size(), 1u);
        const Dictionary& page = objectOf(arrayAt(layer, "views")[0]);
        EXPECT_EQ(stringAtKeyPath(page, "id", "?"), pages[i]);
        EXPECT_EQ(stringAtKeyPath(page, "startURL", "?"), pageURL(pages[i]).absoluteString());
        // The modal covers the whole tab bar: every tab screen answers it as presented over it.
        ASSERT_EQ(arrayAt(tab, "modals").size(), 1u);
    }
    // The modal: screen 0, its layer -1, described without modals of its own.
    const Dictionary& modal = objectOf(arrayAt(objectOf(tabStates[1]), "modals")[0]);
    // Both tabs report an identical modal dictionary, and the modal lists no modals of its own, so
    // the description does not recurse through the presentation.
    EXPECT_EQ(modal, objectOf(arrayAt(objectOf(tabStates[0]), "modals")[0]));
    EXPECT_FALSE(modal.contains("modals"));
    EXPECT_EQ(integerAtKeyPath(modal, "id", -9), 0);
    ASSERT_EQ(arrayAt(modal, "layers").size(), 1u);
    const Dictionary& modalLayer = objectOf(arrayAt(modal, "layers")[0]);
    EXPECT_EQ(integerAtKeyPath(modalLayer, "id", -9), -1);
    ASSERT_EQ(arrayAt(modalLayer, "views").size(), 1u);
    EXPECT_EQ(stringAtKeyPath(objectOf(arrayAt(modalLayer, "views")[0]), "udid", ""),
              modalPage->uniqueIdentifier());

    // The left drawer's layer and page; no right drawer.
    const Dictionary* left = dictionaryAtKeyPath(state, "drawer.left");
    ASSERT_TRUE(left);
    ASSERT_EQ(arrayAt(*left, "views").size(), 1u);
    EXPECT_EQ(stringAtKeyPath(objectOf(arrayAt(*left, "views")[0]), "startURL", "?"),
              "file://" + (appFolder() / "second.html").string() + "?drawer=1");
    // The demo application declares only a left drawer, so the right side is expected to be
    // present and empty.
    EXPECT_TRUE(dictionaryAtKeyPath(state, "drawer.right")->empty());

    // No addresses, and the same text on every call.
    std::string text = manager()->getApplicationStateDescription();
    // No "0x" means no raw pointer is printed; the equal second call and the parse round trip show
    // the text is deterministic and is the same state as the dictionary.
    EXPECT_EQ(text.find("0x"), std::string::npos);
    EXPECT_EQ(manager()->getApplicationStateDescription(), text);
    EXPECT_EQ(parseJSONObject(text), state);
    EXPECT_NE(text.find("\n  "), std::string::npos);  // indented

    // Every object has a number of its own, the same wherever it shows.
    std::map<std::string, std::string> numberOf;  // udid -> objid
    // Every distinct objid seen so far, so that two different udids sharing one objid fail.
    std::set<std::string> numbers;
    // Walks arrays and dictionaries recursively; a dictionary with a udid records udid to objid on
    // first sight, later sightings must give the same objid, and a first sight must bring an objid
    // no other udid used.
    std::function<void(const Value&)> walk = [&](const Value& v) {
        if (v.is_array()) {
            for (const auto& e : v.as_array()) walk(e);
            return;
        }
        if (!v.is_object()) return;
        const Dictionary& d = v.as_object();
        if (d.contains("udid")) {
            auto [it, added] = numberOf.emplace(stringAtKeyPath(d, "udid", ""), stringAtKeyPath(d, "objid", ""));
            EXPECT_EQ(it->second, stringAtKeyPath(d, "objid", ""));
            if (added) {
                EXPECT_TRUE(numbers.insert(it->second).second) << it->second;
            }
        }
        for (const auto& entry : d) walk(entry.value());
    };
    walk(Value(state));
    // Only five distinct udids are expected, so the pages shown in tabs and in the drawer must
    // reuse the udids of their preload entries.
    EXPECT_EQ(numberOf.size(), 5u);  // four preloads and the modal's page

    // The tree a person reads.
    std::string tree = ApplicationManager::stateTreeText(state);
    // Fragments the printed tree must contain: two spaces of indent per level, each node's kind,
    // number and class identifier, page URLs after their identifiers, quoted preload ids, and
    // "(none)" for an empty drawer side.
    for (const std::string& expected : std::vector<std::string>{std::string("  tabs\n    tab 0 ScreenController#"),
                                 "\n      layer 0 ContainerViewController#",
                                 "\n        page WebViewController#",
                                 " " + pageURL("globals.html").absoluteString() + "\n",
                                 "\n    tab 1 ScreenController#",
                                 "\n      modal 0 ScreenController#",
                                 "\n        layer -1 ContainerViewController#",
                                 "\n  preloads\n    page WebViewController#",
                                 "\"pre\" " + pageURL("overwrite.html").absoluteString(),
                                 "\"menu\" file://" + (appFolder() / "second.html").string() + "?drawer=1",
                                 "\n  drawers\n    left\n      layer ", "\n    right (none)\n"}) {
        EXPECT_NE(tree.find(expected), std::string::npos) << "missing: " << expected << "\n" << tree;
    }

    // The tree printed for people shows what each page shows: its title and its text, as it is now.
    ApplicationViewController::WebViewControllerMap registered = root->allWebViewControllers();
    // Changes the Globals page's paragraph in the live web view to text holding an ESC and a C1
    // CSI, so the tree read next has control codes to clean.
    for (const auto& [udid, page] : registered) {
        if (page->webView() && page->webView()->documentTitle() == "Globals")
            page->webView()->stringByEvaluatingJavaScriptFromString(
                "document.querySelector('p').textContent = 'Connected \\u001b[31m\\u009b2J'");
    }
    // getApplicationTreeState carries each page's title and current text; the expected output
    // shows each control code as one blank and each text line after a "| " prefix.
    std::string shown = ApplicationManager::stateTreeText(manager()->getApplicationTreeState());
    EXPECT_NE(shown.find(pageURL("globals.html").absoluteString() + "\n          title \"Globals\"\n"
                         "          | Connected  [31m 2J\n          | second\n"),
              std::string::npos)
        << shown;
    // The earlier getApplicationState snapshot holds no titles, so its tree prints none.
    EXPECT_EQ(tree.find("title \""), std::string::npos);  // the state pages get has none of it
}

// Builds a state by hand rather than from pages so that every text the tree prints holds newlines,
// ESC, DEL and U+009B as the UTF-8 bytes C2 9B.
TEST_F(ManagerStateTest, TextsFromPagesAndTheAPICannotForgeTreeLinesNorSteerTheTerminal) {
    // What "updateNavigationBar" and a page may set: line breaks, an escape (C0), DEL and a
    // C1 control (CSI, U+009B), in every text the tree prints.
    const std::string forged = "News\n    tab 9 FORGED\n\x1b[2J\x7f\xc2\x9b" "1m";
    Dictionary page{{"objid", "WebViewController#1"}, {"id", forged}, {"URL", "http://localhost/" + forged},
                    {"title", forged}, {"text", Array{forged}}};
    Dictionary bar{{"title", forged},      {"styleClass", forged},
                   {"styleId", forged},    {"left", Array{forged}},
                   {"right", Array{forged}}, {"back", forged}};
    Dictionary state{
        {"tabs", Array{Dictionary{{"id", 0},
                                  {"objid", "ScreenController#1"},
                                  {"navigationBar", bar},
                                  {"layers", Array{Dictionary{{"id", 0}, {"objid", "ContainerViewController#1"},
                                                              {"views", Array{page}}}}}}}},
        {"preloads", Array{page}},
        {"drawer", Dictionary{{"left", Dictionary{}}, {"right", Dictionary{}}}}};
    // stateTreeText is static and works from the dictionary alone, so no application needs to run.
    std::string tree = ApplicationManager::stateTreeText(state);
    SCOPED_TRACE(tree);
    EXPECT_EQ(tree.find("\n    tab 9 FORGED"), std::string::npos);
    for (const char* control : {"\x1b", "\x7f", "\xc2\x9b"}) EXPECT_EQ(tree.find(control), std::string::npos);
    // The text stays readable, each control one blank.
    EXPECT_NE(tree.find("bar \"News     tab 9 FORGED  [2J  1m\" class \"News     tab 9 FORGED  [2J  1m\""),
              std::string::npos);
    EXPECT_NE(tree.find("back \"News     tab 9 FORGED  [2J  1m\""), std::string::npos);
    EXPECT_NE(tree.find("  | News     tab 9 FORGED  [2J  1m\n"), std::string::npos);
}

// A plain UIViewController inserted as first tab is left out of the state, which still lists the
// two screen tabs, and the manager logs "Not a ScreenController".
TEST_F(ManagerStateTest, ATabThatIsNoScreenIsLeftOutAndLogged) {
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    auto tabBar = root->tabBarController();
    auto tabs = tabBar->viewControllers();
    tabs.insert(tabs.begin(), std::make_shared<platform::uikit::UIViewController>());
    tabBar->setViewControllers(tabs);
    Dictionary state = manager()->getApplicationState();
    EXPECT_EQ(arrayAt(state, "tabs").size(), 2u);
    EXPECT_TRUE(log->contains("Not a ScreenController"));
}

// objectIdentifier keeps a number per live object for the same kind name, so repeated calls for
// one object agree.
TEST_F(ManagerStateTest, ObjectIdentifiersFollowTheObjectNotItsAddress) {
    auto first = std::make_shared<int>(1);
    std::string a = manager()->objectIdentifier(first, "Thing");
    EXPECT_EQ(manager()->objectIdentifier(first, "Thing"), a);
    const void* address = first.get();
    first.reset();
    // Whatever lands on the freed address is another object with another number.
    std::shared_ptr<int> next;
    // Allocates up to 64 ints, stopping early if one lands on the freed address; the check below
    // holds either way, since a new object must get a new number.
    for (int i = 0; i < 64 && (!next || next.get() != address); ++i) next = std::make_shared<int>(2);
    std::string b = manager()->objectIdentifier(next, "Thing");
    EXPECT_NE(b, a);
    EXPECT_TRUE(std::regex_match(b, std::regex("Thing#[0-9]+")));
}

}  // namespace
}  // namespace kestrane::test
