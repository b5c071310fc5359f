/*
 * Tests how map options and markers are read from a page's dictionaries, and how the
 * "openMapLayer" and "addMarkersToMap" page methods behave. Table tests pass parsed JSON to
 * MapOptions::optionsFromDictionary and MapMarkerOptions::markerOptionsFromList, then check which
 * fields are kept and which are dropped. The fixture builds one tab with a page and sends method
 * calls from that page through a fake web socket, which collects the answers. openMap opens a map
 * layer, waits for its page to load and advances the clock so the options reach the map view. The
 * layer tests check view stacking, option application, refusals that leave the screen free,
 * markers queued before a map view exists, and teardown when a map layer is popped.
 */
#include <gmock/gmock.h>

#include <limits>

#include "platform/foundation/NotificationCenter.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/MapOptions.h"
#include "runtime/ui/MapViewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::map::CLLocationCoordinate2D;
using platform::map::MKCoordinateRegionMakeWithDistance;
using platform::map::MKMapType;
using ::testing::ElementsAre;

// Builds the success answer a page receives: callback "ok" plus parameters, empty by default.
// Tests compare whole answer dictionaries against it, so an extra or missing parameter fails the
// match.
Dictionary mapOk(Dictionary parameters = {}) { return Dictionary{{"callback", "ok"}, {"parameters", std::move(parameters)}}; }

// Refusal descriptions are matched word for word against answers through refused(...), so any
// change to the runtime's wording must be made here as well.
constexpr const char* kInProgress = "Cannot open layer while another transition is in progress";
constexpr const char* kNoPreload = "Could not find a preloaded layer with the identifier provided";
constexpr const char* kInUse = "Cannot open a preloaded layer which is currently in use elsewhere in the application";
constexpr const char* kNoMapView = "Could not find a mapview layer with the identifier provided";

// Every literal passed here must be valid JSON, because the parse result is dereferenced directly.
Value parsed(const std::string& json) { return *parseJSON(json); }

// --- options and markers, as a page's dictionaries give them ---------------------------------------------

TEST(MapOptionsTest, OptionsTable) {
    // One row per input. The center and region values are compared only when the row expects the
    // matching Set flag to be true.
    struct Case {
        const char* what;
        const char* map;  // JSON of the "map" parameter; null: absent
        MKMapType type;
        bool centerSet;
        CLLocationCoordinate2D center;
        bool regionSet;
        platform::map::MKCoordinateRegion region;
        bool showsUserLocation;
    };
    // Expected regions are built with the same call the options use, so the comparison can be
    // exact; for example, around(0, 0, 2000, 4000) is the region a span-only input yields.
    auto around = [](double latitude, double longitude, double north, double east) {
        return MKCoordinateRegionMakeWithDistance({latitude, longitude}, north, east);
    };
    // The rows pin down these rules. Hybrid and satellite are matched in any letter case; any
    // other type, or a type that is not text, falls back to Standard. Coordinates given as text
    // are accepted. A centre needs both coordinates and a span needs both distances. A latitude
    // beyond 90, a longitude beyond 180, an infinite value or a negative span is dropped, and a
    // dropped centre drops its region too. The text "yes" counts as true for the user-location
    // flag.
    const Case cases[] = {
        {"no map", nullptr, MKMapType::Standard, false, {}, false, {}, false},
        {"no dictionary", "[1, 2]", MKMapType::Standard, false, {}, false, {}, false},
        {"hybrid in capitals", R"({"mapType": "HYBRID"})", MKMapType::Hybrid, false, {}, false, {}, false},
        {"satellite in mixed case", R"({"mapType": "SaTeLLite"})", MKMapType::Satellite, false, {}, false, {}, false},
        {"another type", R"({"mapType": "terrain"})", MKMapType::Standard, false, {}, false, {}, false},
        {"a type that is no text", R"({"mapType": 1})", MKMapType::Standard, false, {}, false, {}, false},
        {"centre only", R"({"region": {"center": {"latitude": 48.2, "longitude": "16.37"}}})", MKMapType::Standard,
         true, {48.2, 16.37}, false, {}, false},
        {"half a centre", R"({"region": {"center": {"latitude": 48.2}}})", MKMapType::Standard, false, {}, false, {},
         false},
        {"span only: around 0, 0",
         R"({"region": {"span": {"latitudinalMeters": 2000, "longitudinalMeters": 4000}}})", MKMapType::Standard,
         false, {}, true, around(0, 0, 2000, 4000), false},
        {"half a span", R"({"region": {"span": {"latitudinalMeters": 2000}}})", MKMapType::Standard, false, {}, false,
         {}, false},
        {"centre and span",
         R"({"region": {"center": {"latitude": -33.9, "longitude": 151.2},
                        "span": {"latitudinalMeters": 1000, "longitudinalMeters": 1000}},
             "showsUserLocation": true})",
         MKMapType::Standard, true, {-33.9, 151.2}, true, around(-33.9, 151.2, 1000, 1000), true},
        {"latitude 91: centre and its region skipped",
         R"({"region": {"center": {"latitude": 91, "longitude": 10},
                        "span": {"latitudinalMeters": 1000, "longitudinalMeters": 1000}}})",
         MKMapType::Standard, false, {}, false, {}, false},
        {"longitude beyond 180 skipped", R"({"region": {"center": {"latitude": 0, "longitude": -180.5}}})",
         MKMapType::Standard, false, {}, false, {}, false},
        {"an endless latitude skipped", R"({"region": {"center": {"latitude": "1e999", "longitude": 0}}})",
         MKMapType::Standard, false, {}, false, {}, false},
        {"a negative span skipped",
         R"({"region": {"span": {"latitudinalMeters": -5, "longitudinalMeters": 100}}})", MKMapType::Standard, false,
         {}, false, {}, false},
        {"an endless span skipped",
         R"({"region": {"span": {"latitudinalMeters": "1e999", "longitudinalMeters": 100}}})", MKMapType::Standard,
         false, {}, false, {}, false},
        {"user location as text", R"({"showsUserLocation": "yes"})", MKMapType::Standard, false, {}, false, {}, true},
    };
    for (const auto& c : cases) {
        // A row with a null map passes nullptr, meaning the parameter is absent, while "[1, 2]"
        // covers a parameter that is present but is not a dictionary.
        Value map = c.map ? parsed(c.map) : Value();
        auto options = MapOptions::optionsFromDictionary(c.map ? &map : nullptr);
        EXPECT_EQ(options->mapType(), c.type) << c.what;
        EXPECT_EQ(options->centerSet(), c.centerSet) << c.what;
        // The centre is checked only when set, since an unset centre's value is not fixed by these
        // rows.
        if (c.centerSet) {
            EXPECT_EQ(options->center(), c.center) << c.what;
        }
        EXPECT_EQ(options->regionSet(), c.regionSet) << c.what;
        if (c.regionSet) {
            EXPECT_EQ(options->region(), c.region) << c.what;
        }
        EXPECT_EQ(options->showsUserLocation(), c.showsUserLocation) << c.what;
    }
}

TEST(MapOptionsTest, CopyingKeepsATypeThatIsNotStandardAndSetsWhatItCopies) {
    Value satellite = parsed(R"({"mapType": "satellite", "showsUserLocation": true})");
    Value standard = parsed(R"({"region": {"center": {"latitude": 10, "longitude": 20}}})");
    auto options = MapOptions::optionsFromDictionary(&satellite);
    // copyOptions merges the second record into the first. Its Standard type does not replace
    // Satellite, but its centre and its false user-location flag do overwrite.
    options->copyOptions(*MapOptions::optionsFromDictionary(&standard));
    EXPECT_EQ(options->mapType(), MKMapType::Satellite);
    // A centre given to a record that had none is taken, and counts as set.
    EXPECT_TRUE(options->centerSet());
    EXPECT_EQ(options->center(), (CLLocationCoordinate2D{10, 20}));
    EXPECT_FALSE(options->regionSet());
    // The user-location flag is always copied.
    EXPECT_FALSE(options->showsUserLocation());
}

TEST(MapOptionsTest, MarkersTable) {
    // Only the first and fifth entries survive. The second lacks a longitude, the third is not a
    // dictionary, the fourth has latitude 91 and the sixth lacks a latitude. The fifth gives its
    // coordinates as text and its title as the number 7.
    Value list = parsed(R"([
        {"latitude": 1, "longitude": 2, "title": "One", "subtitle": "first"},
        {"latitude": 3},
        "not a marker",
        {"latitude": 91, "longitude": 0, "title": "too far north"},
        {"latitude": "5.5", "longitude": "-6", "title": 7},
        {"longitude": 8}
    ])");
    auto markers = MapMarkerOptions::markerOptionsFromList(&list);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->center(), (CLLocationCoordinate2D{1, 2}));
    EXPECT_EQ(markers[0]->title(), "One");
    EXPECT_EQ(markers[0]->subtitle(), "first");
    EXPECT_EQ(markers[1]->center(), (CLLocationCoordinate2D{5.5, -6}));
    EXPECT_EQ(markers[1]->title(), "7");
    // A marker without a subtitle reads back an empty string.
    EXPECT_EQ(markers[1]->subtitle(), "");

    // A dictionary in place of the list, or no list at all, yields an empty result rather than an
    // error.
    Value notAList = parsed(R"({"latitude": 1, "longitude": 2})");
    EXPECT_TRUE(MapMarkerOptions::markerOptionsFromList(&notAList).empty());
    EXPECT_TRUE(MapMarkerOptions::markerOptionsFromList(nullptr).empty());
}

// --- the map layer and its two methods, as pages call them ----------------------------------------------

class MapLayerCallsTest : public APITest {
protected:
    // Every send below comes from `first`, the globals.html page pushed onto the single tab.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        first = pushPage(screens[0], "globals.html");
    }

    // Returns the socket itself so a test can read answers that arrive later, after the clock has
    // advanced.
    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    // Reads the answers collected by the time the send returns, so only calls that answer at once
    // can be checked this way.
    std::vector<Dictionary> send(const std::string& method, Dictionary parameters = {}) {
        return sendFrom(first, method, std::move(parameters))->answers();
    }
    // Tests call this after each navigation so that pending transitions and deferred option
    // application can finish on the fake clock.
    void settle() { advance(Seconds(1)); }

    // Null when the screen has no current layer, or when the layer's main page is not a map.
    std::shared_ptr<MapViewController> topMap(const std::shared_ptr<ScreenController>& screen) {
        auto layer = screen->currentLayer();
        return layer ? std::dynamic_pointer_cast<MapViewController>(layer->mainWebViewController()) : nullptr;
    }
    // Opens a map layer for "second.html" with `map`; answers the layer's page once shown.
    std::shared_ptr<MapViewController> openMap(Dictionary map = {}) {
        // Expects exactly one answer. The answer is checked for the new map's unique identifier
        // only after a map is found on screen; otherwise null is returned, so callers ASSERT on
        // it.
        auto answers = send("openMapLayer", Dictionary{{"url", "second.html"}, {"map", std::move(map)}});
        EXPECT_EQ(answers.size(), 1u);
        auto shown = topMap(screens[0]);
        if (!shown) return nullptr;
        EXPECT_EQ(answers, std::vector<Dictionary>{mapOk(Dictionary{{"id", shown->uniqueIdentifier()}})});
        waitForLoad(shown);
        settle();
        return shown;
    }
    // Titles come back in annotation order, which follows the order in which markers were added.
    static std::vector<std::string> titles(const std::shared_ptr<MapViewController>& map) {
        std::vector<std::string> out;
        for (const auto& annotation : map->mapView()->annotations()) out.push_back(annotation->title());
        return out;
    }

    std::shared_ptr<WebViewController> first;
};

TEST_F(MapLayerCallsTest, OpenMapLayerPushesAMapUnderATransparentUntouchablePage) {
    auto map = openMap(Dictionary{{"mapType", "Hybrid"},
                                  {"showsUserLocation", true},
                                  {"region", Dictionary{{"center", Dictionary{{"latitude", 48.2}, {"longitude", 16.37}}},
                                                        {"span", Dictionary{{"latitudinalMeters", 5000},
                                                                            {"longitudinalMeters", 5000}}}}}});
    ASSERT_TRUE(map);
    // The navigation stack holds two controllers: globals.html under the new map layer.
    EXPECT_EQ(screens[0]->viewControllers().size(), 2u);
    EXPECT_EQ(eval(map, "document.title"), "Second");
    EXPECT_EQ(map->className(), "MapViewController");
    // The map page is registered in the root's registry under its unique identifier, like any
    // other page.
    EXPECT_TRUE(root->allWebViewControllers().count(map->uniqueIdentifier()));

    // The map lies directly below the web view and fills the page's view.
    const auto& subviews = map->view()->subviews();
    // The web view must be found, and must not be the first subview, for `web - 1` to be valid.
    auto web = std::find(subviews.begin(), subviews.end(), map->webView());
    ASSERT_NE(web, subviews.end());
    ASSERT_NE(web, subviews.begin());
    // The map view sits directly beneath the web view. The web view is transparent and takes no
    // touches, so the map shows through and receives input.
    EXPECT_EQ(*(web - 1), map->mapView());
    EXPECT_EQ(map->mapView()->frame(), map->view()->bounds());
    EXPECT_FALSE(map->webView()->isOpaque());
    EXPECT_FALSE(map->webView()->isUserInteractionEnabled());
    EXPECT_EQ(map->webView()->backgroundColor(), platform::uikit::UIColor::clearColor());

    // The options reached the map, without animation.
    EXPECT_TRUE(map->viewDisplayed());
    // Options given when the layer opens are applied once the view is displayed, and that first
    // change is not animated.
    EXPECT_TRUE(map->latestOptionsApplied());
    EXPECT_EQ(map->mapView()->mapType(), MKMapType::Hybrid);
    EXPECT_TRUE(map->mapView()->showsUserLocation());
    EXPECT_EQ(map->mapView()->region(), MKCoordinateRegionMakeWithDistance({48.2, 16.37}, 5000, 5000));
    EXPECT_FALSE(map->mapView()->lastChangeAnimated());
}

TEST_F(MapLayerCallsTest, CentreOnlyMovesTheCentreAndSpanOnlyIsAroundTheOrigin) {
    auto centred = openMap(Dictionary{{"region", Dictionary{{"center", Dictionary{{"latitude", 10}, {"longitude", 20}}}}}});
    ASSERT_TRUE(centred);
    // A freshly created map view gives the default region, so a centre-only input should leave the
    // default span unchanged.
    auto before = platform::map::MKMapView::create()->region();
    EXPECT_EQ(centred->mapView()->centerCoordinate(), (CLLocationCoordinate2D{10, 20}));
    EXPECT_EQ(centred->mapView()->region().span, before.span);
    EXPECT_EQ(centred->mapView()->mapType(), MKMapType::Standard);

    // "roads" is not a known type, so Standard is used. A span given without a centre is laid
    // around latitude 0, longitude 0.
    auto spanned = openMap(Dictionary{{"mapType", "roads"},
                                      {"region", Dictionary{{"span", Dictionary{{"latitudinalMeters", 111000},
                                                                                {"longitudinalMeters", 111000}}}}}});
    ASSERT_TRUE(spanned);
    EXPECT_EQ(spanned->mapView()->region(), MKCoordinateRegionMakeWithDistance({0, 0}, 111000, 111000));
    EXPECT_EQ(spanned->mapView()->mapType(), MKMapType::Standard);
}

TEST_F(MapLayerCallsTest, ALaterStandardTypeLeavesASatelliteMapAndANewCentreIsApplied) {
    auto map = openMap(Dictionary{{"mapType", "satellite"}});
    ASSERT_TRUE(map);
    EXPECT_EQ(map->mapView()->mapType(), MKMapType::Satellite);
    Value later = parsed(R"({"mapType": "standard", "region": {"center": {"latitude": 30, "longitude": 40}}})");
    // On a map that is already displayed, new options apply at once. Standard leaves Satellite in
    // place, while the new centre is applied.
    map->setMapOptions(MapOptions::optionsFromDictionary(&later));
    EXPECT_TRUE(map->latestOptionsApplied());
    EXPECT_EQ(map->mapView()->mapType(), MKMapType::Satellite);
    EXPECT_EQ(map->mapView()->centerCoordinate(), (CLLocationCoordinate2D{30, 40}));
}

TEST_F(MapLayerCallsTest, AModalMapLayerIsPresentedOnItsOwnScreen) {
    // With isModal the map goes onto a new presented screen, and the tab's own stack stays at one
    // controller.
    auto answers = send("openMapLayer", Dictionary{{"url", "second.html"}, {"isModal", true}});
    auto modal = screens[0]->presentedScreenController();
    ASSERT_TRUE(modal);
    auto map = topMap(modal);
    ASSERT_TRUE(map);
    EXPECT_THAT(answers, ElementsAre(mapOk(Dictionary{{"id", map->uniqueIdentifier()}})));
    waitForLoad(map);
    settle();
    EXPECT_EQ(screens[0]->viewControllers().size(), 1u);
    EXPECT_TRUE(map->viewDisplayed());
    EXPECT_FALSE(screens[0]->navigationInProgress());
}

TEST_F(MapLayerCallsTest, AModalMapOverAScreenThatShowsAModalIsRefusedAndLeavesNoPage) {
    // A preloaded map stored under "atlas" and never shown, used below as the by-id case.
    auto shown = MapViewController::controllerWithURL(pageURL("second.html"), MapOptions::create());
    root->preloadedWebViewControllers()["atlas"] = shown;
    // The first modal map opens; the content of its answer is not checked here.
    EXPECT_THAT(send("openMapLayer", Dictionary{{"url", "second.html"}, {"isModal", true}}), ElementsAre(::testing::_));
    auto modal = screens[0]->presentedScreenController();
    ASSERT_TRUE(modal);
    waitForAllPages();
    settle();
    size_t pages = root->allWebViewControllers().size();
    const char* refusal = "Cannot open modal while another modal is shown over this screen";
    // Both requests come from the tab's page, whose screen already presents a modal: one by URL
    // and one by preloaded id. Each is refused with the same text, clears the navigation flag,
    // nests no modal and registers no new page.
    for (const Dictionary& parameters : {Dictionary{{"url", "overwrite.html"}, {"isModal", true}},
                                         Dictionary{{"id", "atlas"}, {"isModal", true}}}) {
        EXPECT_THAT(send("openMapLayer", parameters), ElementsAre(refused(refusal)));
        EXPECT_FALSE(screens[0]->navigationInProgress());
        settle();
        EXPECT_EQ(screens[0]->presentedScreenController(), modal);
        EXPECT_FALSE(modal->presentedScreenController());
        EXPECT_EQ(root->allWebViewControllers().size(), pages);
    }
    // The refused by-id request left the preloaded map without a parent.
    EXPECT_FALSE(shown->parentViewController());
    // From the modal's own page the next modal map stacks.
    auto upper = sendFrom(topMap(modal), "openMapLayer", Dictionary{{"url", "overwrite.html"}, {"isModal", true}});
    ASSERT_EQ(upper->answers().size(), 1u);
    EXPECT_EQ(upper->answers()[0].at("callback"), "ok");
    settle();
    ASSERT_TRUE(modal->presentedScreenController());
    EXPECT_TRUE(topMap(modal->presentedScreenController()));
}

TEST_F(MapLayerCallsTest, OpenMapLayerDuringAPushIsRefusedAndOpensNothing) {
    // openLayer answers ok at once, while its push is still running.
    EXPECT_THAT(send("openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(mapOk()));
    // While that push runs, openMapLayer is refused immediately.
    EXPECT_THAT(send("openMapLayer", Dictionary{{"url", "overwrite.html"}}), ElementsAre(refused(kInProgress)));
    // The running push keeps its flag; nothing else is made.
    EXPECT_TRUE(screens[0]->navigationInProgress());
    waitForAllPages();
    EXPECT_EQ(screens[0]->viewControllers().size(), 2u);
    EXPECT_FALSE(topMap(screens[0]));
    // No registered page is a map, so the refused call created no controller.
    for (const auto& [id, page] : root->allWebViewControllers())
        EXPECT_FALSE(std::dynamic_pointer_cast<MapViewController>(page)) << id;
}

TEST_F(MapLayerCallsTest, RefusalsByIdentifierAndLocationLeaveTheScreenFree) {
    // A preloaded page that is not a map, stored under "plain".
    auto ordinary = root->preloadWebView("second.html", "plain");
    waitForLoad(ordinary);
    // A preloaded map that is also pushed, so the "shown" key names a map already in use.
    auto shownMap = MapViewController::controllerWithURL(pageURL("second.html"), MapOptions::create());
    root->preloadedWebViewControllers()["shown"] = shownMap;
    screens[0]->pushLayerWithWebViewController(shownMap, LayerOptions::create());
    waitForAllPages();
    ASSERT_EQ(topMap(screens[0]), shownMap);
    struct Case {
        const char* what;
        Dictionary parameters;
        const char* refusal;
    };
    const Case cases[] = {
        {"an unknown id", Dictionary{{"id", "nothing"}}, kNoPreload},
        {"a preloaded page that is no map", Dictionary{{"id", "plain"}}, kNoMapView},
        {"a map shown elsewhere", Dictionary{{"id", "shown"}}, kInUse},
        {"no location", Dictionary{}, "WebView location is required for non-preloaded webviews."},
        {"a location out of the application folder", Dictionary{{"url", "../../outside.html"}}, "Invalid location"},
    };
    for (const auto& c : cases) {
        // Each refusal must clear the navigation flag; a flag left set would block every later
        // transition on the screen.
        EXPECT_THAT(send("openMapLayer", c.parameters), ElementsAre(refused(c.refusal))) << c.what;
        EXPECT_FALSE(screens[0]->navigationInProgress()) << c.what;
    }
    settle();
    // The stack still holds only globals.html and the pushed map, and the plain preload was never
    // attached.
    EXPECT_EQ(screens[0]->viewControllers().size(), 2u);
    EXPECT_FALSE(ordinary->parentViewController());
}

TEST_F(MapLayerCallsTest, APreloadedMapLayerTakesTheOptionsAndAnswersItsId) {
    Value given = parsed(R"({"mapType": "hybrid"})");
    // The hybrid type is set when the controller is created; the call supplies only a centre.
    auto map = MapViewController::controllerWithURL(pageURL("second.html"), MapOptions::optionsFromDictionary(&given));
    root->preloadedWebViewControllers()["atlas"] = map;
    EXPECT_THAT(send("openMapLayer",
                     Dictionary{{"id", "atlas"}, {"map", Dictionary{{"region", Dictionary{{"center", Dictionary{
                                                                                       {"latitude", 5},
                                                                                       {"longitude", 6}}}}}}}}),
                ElementsAre(mapOk(Dictionary{{"id", "atlas"}})));
    waitForLoad(map);
    settle();
    EXPECT_EQ(topMap(screens[0]), map);
    // The options merge: the type from creation stays, and the call's centre is applied.
    EXPECT_EQ(map->mapView()->mapType(), MKMapType::Hybrid);
    EXPECT_EQ(map->mapView()->centerCoordinate(), (CLLocationCoordinate2D{5, 6}));
}

TEST_F(MapLayerCallsTest, MarkersWaitForTheMapViewAndLaterOnesAreAddedAtOnce) {
    // This map is never opened through the page method, so it has no map view until it is pushed
    // below.
    auto map = MapViewController::controllerWithURL(pageURL("second.html"), MapOptions::create());
    Dictionary firstBatch{{"id", map->uniqueIdentifier()},
                          {"markers", Array{Dictionary{{"latitude", 1}, {"longitude", 2}, {"title", "A"}},
                                            Dictionary{{"latitude", 3}, {"title", "no longitude"}},
                                            Dictionary{{"latitude", 5}, {"longitude", 6}, {"title", "B"}}}}};
    // With no map view, valid markers are queued: two of the three, since the middle one lacks a
    // longitude.
    EXPECT_THAT(send("addMarkersToMap", firstBatch), ElementsAre(mapOk()));
    EXPECT_FALSE(map->mapView());
    ASSERT_TRUE(map->markersToBeDisplayed());
    EXPECT_EQ(map->markersToBeDisplayed()->size(), 2u);

    // Displaying the map adds the queued markers in order and resets the queue to null, not to an
    // empty list.
    screens[0]->pushLayerWithWebViewController(map, LayerOptions::create());
    waitForAllPages();
    EXPECT_THAT(titles(map), ElementsAre("A", "B"));
    EXPECT_FALSE(map->markersToBeDisplayed());

    // Once a map view exists, later markers are added at once, after the earlier ones.
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"id", map->uniqueIdentifier()},
                                                   {"markers", Array{Dictionary{{"latitude", 7}, {"longitude", 8},
                                                                                {"title", "C"}, {"subtitle", "c"}}}}}),
                ElementsAre(mapOk()));
    EXPECT_THAT(titles(map), ElementsAre("A", "B", "C"));
    EXPECT_EQ(map->mapView()->annotations()[2]->subtitle(), "c");
    EXPECT_EQ(map->mapView()->annotations()[2]->coordinate(), (CLLocationCoordinate2D{7, 8}));
}

TEST_F(MapLayerCallsTest, AddMarkersToMapWithoutAMap) {
    auto map = openMap();
    ASSERT_TRUE(map);
    Array one{Dictionary{{"latitude", 1}, {"longitude", 2}}};
    // Without an id the call still answers ok. An id that names a page which is not a map, or
    // names nothing, is refused with kNoMapView.
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"markers", one}}), ElementsAre(mapOk()));
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"id", first->uniqueIdentifier()}, {"markers", one}}),
                ElementsAre(refused(kNoMapView)));
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"id", "unknown"}, {"markers", one}}),
                ElementsAre(refused(kNoMapView)));
    // Markers of the wrong kind are no markers.
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"id", map->uniqueIdentifier()}, {"markers", "many"}}),
                ElementsAre(mapOk()));
    EXPECT_TRUE(map->mapView()->annotations().empty());
    EXPECT_FALSE(screens[0]->navigationInProgress());
}

TEST_F(MapLayerCallsTest, AMapLayerThatGoesLeavesNoObserverListenerOrRegistryEntry) {
    auto map = openMap();
    ASSERT_TRUE(map);
    std::string udid = map->uniqueIdentifier();
    // Adding a listener registers notification observers, which the teardown below must remove.
    map->addEventListenerForType("layerdidchange", std::string("h1"), [](const Dictionary&) {});
    ASSERT_FALSE(map->notificationObservers().empty());
    int unloaded = 0;
    // Counts webViewUnloaded notifications posted while the map goes away.
    auto token = NotificationCenter::defaultCenter().addObserver(NVEvent::webViewUnloaded, nullptr,
                                                                 [&](const Notification&) { ++unloaded; });
    auto mapView = map->mapView();

    // The pop is requested from the map's own page.
    EXPECT_THAT(sendFrom(map, "popLayer")->answers(), ElementsAre(mapOk()));
    settle();
    EXPECT_EQ(screens[0]->viewControllers().size(), 1u);
    // After the pop the view is destroyed and the registry entry removed. The map view is
    // detached, and all subviews, observers and listeners are cleared.
    EXPECT_TRUE(map->viewDestroyed());
    EXPECT_FALSE(root->allWebViewControllers().count(udid));
    EXPECT_FALSE(mapView->superview());
    EXPECT_TRUE(map->view()->subviews().empty());
    EXPECT_TRUE(map->notificationObservers().empty());
    EXPECT_TRUE(map->eventsByName().empty());
    EXPECT_TRUE(map->eventsByHandlerId().empty());
    // Popping the map posts no webViewUnloaded notification.
    EXPECT_EQ(unloaded, 0);
    // Once only.
    map->die();
    EXPECT_EQ(unloaded, 0);
    // Removed here because the observer's lambda captures the local counter.
    NotificationCenter::defaultCenter().removeObserver(token);
    // The old identifier no longer resolves to a map.
    EXPECT_THAT(send("addMarkersToMap", Dictionary{{"id", udid}}), ElementsAre(refused(kNoMapView)));
}

}  // namespace
}  // namespace kestrane::test
