/*
 * Tests how ApplicationPaths derives folders and URLs from whichever application
 * ApplicationManager currently runs, and how it keeps them inside the user's documents folder.
 * Each test uses the RuntimeTest fixture's home folder and log. It makes an application current
 * from a dictionary holding only "path", then asks the shared ApplicationPaths instance for paths,
 * URLs or backup marks. Other cases check the path rule on its own, the stand-alone load refusing
 * a path that escapes the documents folder, marks kept by BackupExclusionStore on disk, and the
 * retina check that reads the screen scale.
 */
#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/BackupExclusionStore.h"
#include "runtime/core/NVDevice.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

class ApplicationPathsTest : public RuntimeTest {
protected:
    // Builds a dictionary with only a "path" entry, so nothing else about the application varies.
    // Taking a Value lets tests pass non-string paths as well.
    void runApplication(Value path) {
        Dictionary dictionary;
        dictionary["path"] = std::move(path);
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(dictionary));
    }
    std::string documents() { return Home::documents().string(); }
    // Fetched when the fixture is built. Each test assigns the instance again before using it.
    std::shared_ptr<ApplicationPaths> paths = ApplicationPaths::instance();
};

TEST_F(ApplicationPathsTest, ApplicationPathsFollowTheRunningApplication) {
    paths = ApplicationPaths::instance();
    // No application has been set in this test yet, so the application path is the documents
    // folder itself.
    EXPECT_EQ(paths->applicationPath(), documents());
    runApplication("applications/42");
    EXPECT_EQ(paths->applicationPath(), documents() + "/applications/42");
    EXPECT_EQ(paths->norvalisSettingsJson(), documents() + "/applications/42/__norvalis_settings.json");
    EXPECT_EQ(paths->transitionHelperHTMLFilePath(), documents() + "/applications/42/loading.html");
    // "../elsewhere" climbs out of the documents folder, so the path falls back to the documents
    // folder instead of keeping "applications/42".
    runApplication("../elsewhere");
    EXPECT_EQ(paths->applicationPath(), documents()) << "a path that leaves the documents folder is not followed";
}

TEST_F(ApplicationPathsTest, PageLocationsBecomeURLs) {
    paths = ApplicationPaths::instance();
    runApplication("app");
    std::string app = "file://" + documents() + "/app";
    // A nullopt location must give no URL. Relative and leading-slash names join the application
    // folder, with query and fragment kept as written. A space in the path becomes %20, while an
    // existing %20 in the query is left alone. Text after "?" is not path, so "folder?x/y.html"
    // stays whole. http and https URLs pass unchanged, whatever the case of the scheme. A file URL
    // passes only when its host is empty or localhost and it stays under the documents folder.
    // Other schemes, hosts with spaces and "../" locations give nothing.
    struct Case {
        std::optional<std::string> location;
        std::optional<std::string> url;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"index.html", app + "/index.html"},
        {"/index.html", app + "/index.html"},
        {"index.html?x=1#top", app + "/index.html?x=1#top"},
        {"index.html#/", app + "/index.html#/"},
        {"folder?x/y.html", app + "/folder?x/y.html"},
        {"a b.html?q=a%20b", app + "/a%20b.html?q=a%20b"},
        {"page.html?next=http://example.org/", app + "/page.html?next=http://example.org/"},
        {"http://example.org/a?b=1#c", "http://example.org/a?b=1#c"},
        {"HTTPS://example.org/", "HTTPS://example.org/"},
        // A file URL as it stands when it names a file of the application or of the user.
        {app + "/index.html?y#z", app + "/index.html?y#z"},
        {"file://" + documents() + "/downloads/page.html", "file://" + documents() + "/downloads/page.html"},
        {"file://localhost" + documents() + "/x.html", "file://localhost" + documents() + "/x.html"},
        {"file:///tmp/x.html?y", std::nullopt},
        {"file://" + documents() + "/../x.html", std::nullopt},
        {"file://host" + documents() + "/x.html", std::nullopt},
        {"ftp://example.org/x.html", std::nullopt},
        {"javascript://%0Aalert(1)", std::nullopt},
        {"http://exa mple.org/", std::nullopt},
        {"../other/index.html", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = paths->URLWithApplicationResourceString(c.location);
        // Both sides are compared as optionals, so "no URL" must match "no URL expected". The
        // streamed location names the failing case.
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.url)
            << c.location.value_or("(nothing)");
    }
}

TEST_F(ApplicationPathsTest, AnApplicationPathMustStayInsideTheDocumentsFolder) {
    // null, a number and "" are accepted, since they give no path to leave by. "a/../../x" goes
    // down one level and up two, ending one level above the documents folder, while "a/../b" stays
    // inside.
    struct Case {
        Value path;
        bool valid;
    } cases[] = {
        {nullptr, true},        {5, true},           {"Application", true}, {"applications/42", true},
        {"", true},             {"../x", false},     {"/abs", false},       {"a/../../x", false},
        {"a/../b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationPaths::isValidApplicationPath(c.path), c.valid) << c.path;
}

TEST_F(ApplicationPathsTest, TheStandAloneLoadRefusesAnApplicationWhosePathLeavesTheDocumentsFolder) {
    BundleFixture bundle;
    // The settings give the application a path that climbs two levels out of the documents folder.
    bundle.applicationJSON(R"({"id": 7})").settingsJSON(R"({"path": "../../outside"})");
    bundle.install();
    ApplicationManager::instance()->loadApplicationFromApplicationJSONPath(
        (bundle.path() / "Application/application.json").string(),
        (bundle.path() / "Application/build/__norvalis_settings.json").string());
    // A refused load leaves no current application, and the refusal is logged.
    EXPECT_FALSE(ApplicationManager::instance()->currentApplication());
    EXPECT_TRUE(log->contains("Refusing the application"));
}

TEST_F(ApplicationPathsTest, BackupExclusionMarksTheScannedApplicationsAndEverythingBelow) {
    paths = ApplicationPaths::instance();
    // The applications folder does not exist yet, so the call must neither act nor log.
    paths->excludeScannedApplicationsFolderFromBackup();
    EXPECT_TRUE(log->lines().empty()) << "no folder: nothing done, nothing logged";

    fs::path folder = Home::documents() / "applications";
    home->write("Documents/applications/1/index.html", "x");
    home->write("Documents/applications/1/js/app.js", "x");
    home->write("Documents/other.txt", "x");
    paths->excludeScannedApplicationsFolderFromBackup();

    auto store = BackupExclusionStore::instance();
    // The mark covers the folder itself and every folder and file below it, at each depth.
    for (const auto& item : {folder, folder / "1", folder / "1/index.html", folder / "1/js", folder / "1/js/app.js"})
        EXPECT_TRUE(store->isExcluded(item)) << item;
    // A file beside the applications folder is not marked.
    EXPECT_FALSE(store->isExcluded(Home::documents() / "other.txt"));
    EXPECT_TRUE(log->contains("File/folder excluded from backup app.js"));

    // A second store, built without the singleton, reads the marks back from disk.
    BackupExclusionStore reread;
    EXPECT_TRUE(reread.isExcluded(folder / "1/js/app.js")) << "the marks are kept on disk";
}

TEST_F(ApplicationPathsTest, MarkingAMissingItemOrFailingToRecordItAnswersNo) {
    paths = ApplicationPaths::instance();
    // The item does not exist, so marking answers false and logs the path relative to the
    // documents folder.
    EXPECT_FALSE(paths->addSkipBackupAttributeForItem((Home::documents() / "nothing.txt").string()));
    EXPECT_TRUE(log->contains("File/folder does not exists. path: -> nothing.txt"));

    // A folder where the store's file belongs makes recording fail. An existing item then also
    // answers false, with an error logged.
    fs::create_directories(BackupExclusionStore::storePath());  // a folder where the store's file goes
    auto item = home->write("Documents/kept.txt", "x");
    EXPECT_FALSE(paths->addSkipBackupAttributeForItem(item.string()));
    EXPECT_TRUE(log->contains("Error excluding kept.txt from backup : error -> "));
}

TEST_F(ApplicationPathsTest, OnlyAScaleOfExactlyTwoIsRetina) {
    struct Case {
        std::optional<double> scale;
        bool retina;
    } cases[] = {{2.0, true}, {3.0, false}, {1.0, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        platform::uikit::UIScreen::mainScreen()->setScale(c.scale);
        // A missing scale is printed as -1 in the failure message.
        EXPECT_EQ(NVDevice::instance()->isRetinaDisplay(), c.retina) << c.scale.value_or(-1);
    }
}

}  // namespace
}  // namespace kestrane::test
