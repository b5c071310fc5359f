/*
 * Checks Bundle against a real folder tree written into a temporary directory. It covers resource
 * lookup by name, type and subfolder that must stay inside the bundle, normalisation of the bundle
 * path, reading Info.plist keys, the process-wide main bundle, and loading plist resources as
 * dictionaries. The fixture writes the same tree before each test. Tests that need other plist
 * contents write or remove files before they construct the Bundle.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"

using namespace platform::foundation;
namespace fs = std::filesystem;

namespace kestrane::test {

namespace {

// Wraps a body in the XML header and plist element, so tests only spell out the dict or array
// inside.
std::string bundlePlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Four keys, matching the size checked on infoDictionary; the boolean and array entries show that
// values other than text are kept.
const std::string kInfo = bundlePlist(
    "<dict>"
    "<key>CFBundleIdentifier</key><string>com.example.app</string>"
    "<key>CFBundleVersion</key><string>2.4.1</string>"
    "<key>NVLocalBoot</key><true/>"
    "<key>UISupportedInterfaceOrientations</key><array><string>UIInterfaceOrientationPortrait</string></array>"
    "</dict>");

}  // namespace

class BundleTest : public RuntimeTest {
protected:
    // Resources live in "App.app"; "outside.txt" lies beside the bundle, not in it.
    TempDir root{"kestrane-bundle"};
    // Built from root, which must be declared first because members are initialised in declaration
    // order.
    fs::path folder = root / "App.app";

    void SetUp() override {
        RuntimeTest::SetUp();
        root.write("App.app/Info.plist", kInfo);
        root.write("App.app/empty.aiff", "sound");
        root.write("App.app/README", "text");
        root.write("App.app/archive.tar.gz", "zip");
        root.write("App.app/Application/application.json", "{}");
        root.write("App.app/Application/build/index.html", "<html>");
        root.write("App.app/StartPreview/startpreview.html", "<html>");
        // Written one level above the bundle, so each escape case below has a real file it could
        // reach.
        root.write("outside.txt", "secret");
    }
};

TEST_F(BundleTest, PathForResourceFindsFilesAndRefusesEscapes) {
    Bundle bundle(folder);
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        std::optional<fs::path> expected;  // relative to the bundle
    };
    // The name is joined to the type as given, so archive.tar with gz finds archive.tar.gz. An
    // empty type matches the bare name, including a folder such as build. A name may carry its own
    // subfolders instead of passing a subdirectory.
    const std::vector<Case> cases = {
        {"empty", "aiff", "", fs::path("empty.aiff")},
        {"missing", "aiff", "", std::nullopt},
        {"empty", "wav", "", std::nullopt},
        {"README", "", "", fs::path("README")},
        {"archive.tar", "gz", "", fs::path("archive.tar.gz")},
        {"application", "json", "Application", fs::path("Application/application.json")},
        {"index", "html", "Application/build", fs::path("Application/build/index.html")},
        {"Application/build/index", "html", "", fs::path("Application/build/index.html")},
        {"startpreview", "html", "StartPreview", fs::path("StartPreview/startpreview.html")},
        {"startpreview", "html", "Application", std::nullopt},
        {"build", "", "Application", fs::path("Application/build")},
        // Stepping back out of a subfolder is fine while it stays in the bundle.
        {"../empty", "aiff", "Application", fs::path("empty.aiff")},
        // Anything that leads out of the bundle is refused, even when the target exists.
        {"../outside", "txt", "", std::nullopt},
        {"Application/../../outside", "txt", "", std::nullopt},
        {"outside", "txt", "..", std::nullopt},
        {"outside", "txt", "Application/../..", std::nullopt},
        {"../../outside", "txt", "Application", std::nullopt},
        {"x", "/../../outside.txt", "", std::nullopt},
        {"..", "", "", std::nullopt},
        {".", "", "", std::nullopt},
        {"", "aiff", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = bundle.pathForResource(c.name, c.type, c.subdirectory);
        std::string label = std::string(c.name) + " / " + c.type + " / " + c.subdirectory;
        if (c.expected) {
            ASSERT_TRUE(found) << label;
            EXPECT_EQ(*found, folder / *c.expected) << label;
        } else {
            // The streamed message is built only when the expectation fails, that is when found
            // holds a path.
            EXPECT_FALSE(found) << label << " gave " << found->string();
        }
    }
    // The outside file is really there: only the refusal keeps it out.
    ASSERT_TRUE(fs::exists(folder / ".." / "outside.txt"));
}

TEST_F(BundleTest, AbsoluteNamesAreRefused) {
    Bundle bundle(folder);
    std::string absolute = (root / "outside").string();
    EXPECT_FALSE(bundle.pathForResource(absolute, "txt"));
    EXPECT_FALSE(bundle.pathForResource("outside", "txt", root.path().string()));
    // A NUL anywhere is refused, even when the text before it names a resource.
    EXPECT_FALSE(bundle.pathForResource(std::string("empty\0x", 7), "aiff"));
    EXPECT_FALSE(bundle.pathForResource("empty", "aiff", std::string("Application\0", 12)));
}

// With no subdirectory only the bundle root is searched, so a file in Application is not found by
// its name alone.
TEST_F(BundleTest, TwoArgumentLookupSearchesTheRoot) {
    Bundle bundle(folder);
    EXPECT_EQ(bundle.pathForResource("empty", "aiff"), folder / "empty.aiff");
    EXPECT_FALSE(bundle.pathForResource("application", "json"));
}

TEST_F(BundleTest, BundlePathIsAbsoluteAndNormalised) {
    // The trailing empty part and the .. after Application must both be normalised away for the
    // path to equal folder.
    Bundle bundle(root / "App.app" / "Application" / ".." / "");
    EXPECT_EQ(bundle.bundlePath(), folder);
    EXPECT_TRUE(bundle.bundlePath().is_absolute());
}

// Values keep their plist kinds: the string compares to text, the true element reads through
// boolValue, and the array keeps its one entry. A key that is not present gives nullptr.
TEST_F(BundleTest, InfoDictionaryValuesAreReadByKey) {
    Bundle bundle(folder);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.app");
    const Value* version = bundle.objectForInfoDictionaryKey("CFBundleVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, "2.4.1");
    const Value* localBoot = bundle.objectForInfoDictionaryKey("NVLocalBoot");
    ASSERT_TRUE(localBoot);
    EXPECT_TRUE(boolValue(*localBoot));
    const Value* orientations = bundle.objectForInfoDictionaryKey("UISupportedInterfaceOrientations");
    ASSERT_TRUE(orientations && orientations->is_array());
    EXPECT_EQ(orientations->get_array().size(), 1u);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("NVSimulatorBoot"), nullptr);
    EXPECT_EQ(bundle.infoDictionary().size(), 4u);
}

// A missing Info.plist is not treated as an error: the dictionary is empty and the identifier is
// empty text.
TEST_F(BundleTest, MissingInfoPlistGivesAnEmptyDictionary) {
    fs::remove(folder / "Info.plist");
    Bundle bundle(folder);
    EXPECT_TRUE(bundle.infoDictionary().empty());
    EXPECT_EQ(bundle.bundleIdentifier(), "");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), nullptr);
}

TEST_F(BundleTest, BrokenInfoPlistIsLoggedAndReadsEmpty) {
    // A truncated document, text that is not a plist, and a valid plist whose root is an array;
    // each must read as empty and log a line naming Info.plist.
    const std::vector<std::string> broken = {"<plist><dict><key>CFBundleIdentifier</key>", "not a plist",
                                             bundlePlist("<array><string>a</string></array>")};
    for (const auto& contents : broken) {
        // Cleared each round so a line left by an earlier case cannot satisfy the log check.
        log->clear();
        root.write("App.app/Info.plist", contents);
        Bundle bundle(folder);
        EXPECT_TRUE(bundle.infoDictionary().empty()) << contents;
        EXPECT_EQ(bundle.bundleIdentifier(), "") << contents;
        EXPECT_TRUE(log->contains("Info.plist")) << contents;
    }
}

// An integer identifier is not converted to text; it reads as empty.
TEST_F(BundleTest, NonTextIdentifierReadsEmpty) {
    root.write("App.app/Info.plist", bundlePlist("<dict><key>CFBundleIdentifier</key><integer>5</integer></dict>"));
    EXPECT_EQ(Bundle(folder).bundleIdentifier(), "");
}

// Before setMain, main returns a bundle on the normalised working directory and the same object on
// each call. After Instances::reset, main no longer returns the bundle that was set.
TEST_F(BundleTest, MainIsTheWorkingFolderUntilOneIsSet) {
    auto fallback = Bundle::main();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->bundlePath(), fs::current_path().lexically_normal());
    EXPECT_EQ(Bundle::main(), fallback);

    auto app = std::make_shared<Bundle>(folder);
    Bundle::setMain(app);
    EXPECT_EQ(Bundle::main(), app);
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.app");

    Instances::reset();
    EXPECT_NE(Bundle::main(), app);
}

// The repeated scheme is kept twice and in order, not merged.
TEST_F(BundleTest, PlistResourceLoadsAsADictionary) {
    root.write("App.app/KestraneConfig.plist",
               bundlePlist("<dict><key>CustomURLSchemes</key><array><string>myapp</string>"
                        "<string>myapp</string></array></dict>"));
    Bundle bundle(folder);
    auto config = bundle.dictionaryFromPlistResource("KestraneConfig");
    ASSERT_TRUE(config);
    const Array* schemes = arrayAtKeyPath(*config, "CustomURLSchemes");
    ASSERT_TRUE(schemes);
    EXPECT_EQ(*schemes, (Array{"myapp", "myapp"}));
}

// A resource that does not exist returns nothing and logs nothing. One that exists but is broken
// or is not a dictionary logs its file name. A name leading out of the bundle is refused as well.
TEST_F(BundleTest, PlistResourceThatIsAbsentBrokenOrNoDictionaryGivesNothing) {
    root.write("App.app/List.plist", bundlePlist("<array/>"));
    root.write("App.app/Broken.plist", "<plist><dict>");
    Bundle bundle(folder);

    EXPECT_FALSE(bundle.dictionaryFromPlistResource("KestraneConfig"));
    EXPECT_TRUE(log->lines().empty());

    EXPECT_FALSE(bundle.dictionaryFromPlistResource("List"));
    EXPECT_TRUE(log->contains("List.plist"));
    EXPECT_FALSE(bundle.dictionaryFromPlistResource("Broken"));
    EXPECT_TRUE(log->contains("Broken.plist"));
    EXPECT_FALSE(bundle.dictionaryFromPlistResource("../outside"));
}

}  // namespace kestrane::test
