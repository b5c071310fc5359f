/*
 * Checks the legacy record types and two file-name helpers on their own. NVFeature, NVTabItem and
 * NVApp each wrap one dictionary: their accessors read and write fixed keys of it, and keys with
 * no accessor survive archiving. NVApp's social-login values also depend on the installed bundle
 * info, and a feature's root path on the documents folder. The free-standing tests check
 * NSStringSHA1 against fixed digests, and check LegacyFileNames: which names count as plain
 * components, and how a URL becomes a local storage name by percent-encoding it or, failing that,
 * by hashing it.
 */
#include <gtest/gtest.h>

#include "runtime/legacy/LegacyFileNames.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/NVTabItem.h"
#include "platform/foundation/Home.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class RecordsTest : public RuntimeTest {};

TEST_F(RecordsTest, PropertiesReadAndWriteTheirKeysOfOneDictionary) {
    // The "extra" key has no accessor but stays in storage, and the absent asset URL reads as
    // nullopt rather than as an empty string.
    NVFeature feature(Dictionary{{"id", 7}, {"name", "news"}, {"base_zip_url", "http://h/b.zip"}, {"extra", true}});
    EXPECT_EQ(feature.featureId(), 7);
    EXPECT_EQ(feature.name(), "news");
    EXPECT_EQ(feature.baseZipUrl(), "http://h/b.zip");
    EXPECT_EQ(feature.assetZipUrl(), std::nullopt);
    EXPECT_EQ(feature.description(), "Name: news Feature Id: 7");
    feature.setAssetZipUrl("http://h/a.zip");
    // The setter writes under "assets_zip_url" in the same storage dictionary, so a key-path read
    // of the raw storage sees it.
    EXPECT_EQ(stringAtKeyPath(feature.storage(), "assets_zip_url"), "http://h/a.zip");

    // An absent key gives nullptr, not a null value, and setValue can add a key that no typed
    // accessor knows.
    EXPECT_EQ(feature.valueForKey("missing"), nullptr);
    feature.setValue("missing", "now here");
    ASSERT_NE(feature.valueForKey("missing"), nullptr);
    EXPECT_EQ(feature.valueForKey("missing")->as_string(), "now here");

    // A tab item's name comes from "title", and its target URL is nullopt when "target_url" is
    // missing.
    NVTabItem item(Dictionary{{"feature_id", 3}, {"title", "Home"}, {"image_path", "img/home.png"}});
    EXPECT_EQ(item.featureId(), 3);
    EXPECT_EQ(item.name(), "Home");
    EXPECT_EQ(item.imagePath(), "img/home.png");
    EXPECT_EQ(item.targetURL(), std::nullopt);
    item.setIdentifier("abc");
    EXPECT_EQ(item.identifier(), "abc");
}

TEST_F(RecordsTest, AppIdIsAlwaysText) {
    // A numeric id becomes its decimal text, a text id passes through unchanged, and a missing id
    // gives nullopt.
    EXPECT_EQ(NVApp(Dictionary{{"id", 42}}).appId(), "42");
    EXPECT_EQ(NVApp(Dictionary{{"id", "abc"}}).appId(), "abc");
    EXPECT_EQ(NVApp(Dictionary{}).appId(), std::nullopt);
}

TEST_F(RecordsTest, ArchiveKeepsEveryKey) {
    // An unknown key holding an array and a nested dictionary both have to come back intact after
    // the round trip.
    NVApp app(Dictionary{{"id", 1}, {"unnamed", Array{1, "two"}}, {"configuration", Dictionary{{"fullscreen", true}}}});
    Dictionary coder;
    // The whole storage dictionary goes into the coder under the single key "storage".
    app.encodeWithCoder(coder);
    ASSERT_TRUE(coder.contains("storage"));
    NVApp restored(NVBaseModel::storageFromCoder(coder));
    EXPECT_EQ(restored.storage(), app.storage());
    // A coder without "storage" gives an empty storage, not a failure.
    EXPECT_TRUE(NVBaseModel::storageFromCoder(Dictionary{}).empty());
}

TEST_F(RecordsTest, SocialLoginComesFromTheFirstSocialLinkType) {
    // Installs the default bundle info, which the app-ID lookup reads.
    BundleFixture bundle;
    bundle.install();
    auto withTypes = [](Array types) {
        return NVApp(Dictionary{{"authentication", Dictionary{{"link_types", std::move(types)}}}});
    };
    // Only the first link type named "facebook" counts: the "norvalis" entry before it and the
    // second "facebook" entry are skipped. With no app ID in the bundle info, the default constant
    // is used.
    NVApp two = withTypes(Array{Dictionary{{"name", "norvalis"}},
                                Dictionary{{"name", "facebook"}, {"secret_key", "first"}},
                                Dictionary{{"name", "facebook"}, {"secret_key", "second"}}});
    EXPECT_EQ(two.facebookSecretKey(), "first");
    EXPECT_EQ(two.facebookAppID(), NVApp::kDefaultSocialLoginAppID);

    // With no link types, with only an anonymous one, or with no dictionary at all, both values
    // are nullopt, so the default app ID applies only when a facebook link type exists.
    for (const NVApp& none : {withTypes(Array{}), withTypes(Array{Dictionary{{"name", "anonymous"}}}), NVApp()}) {
        EXPECT_EQ(none.facebookAppID(), std::nullopt);
        EXPECT_EQ(none.facebookSecretKey(), std::nullopt);
    }

    Dictionary info = BundleFixture::defaultInfo();
    // Installing new bundle info changes the answer of a record built earlier, so the info is read
    // on each call.
    info[NVApp::kSocialLoginAppIDInfoKey] = "1234";
    bundle.info(info);
    bundle.install();
    EXPECT_EQ(two.facebookAppID(), "1234");
}

TEST_F(RecordsTest, FeatureRootPathNeedsAPlainName) {
    // A plain name maps to <Documents>/Application/<name>/index.html.
    std::string application = (Home::documents() / "Application").string();
    EXPECT_EQ(NVFeature(Dictionary{{"name", "news"}}).rootPath(), application + "/news/index.html");
    // The empty name, the dot names, a traversal and a name holding either slash all get no path.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_EQ(NVFeature(Dictionary{{"name", bad}}).rootPath(), std::nullopt) << bad;
    }
    // The length is given explicitly so that the embedded NUL is part of the name and does not end
    // it.
    EXPECT_EQ(NVFeature(Dictionary{{"name", std::string("a\0b", 3)}}).rootPath(), std::nullopt);
    EXPECT_EQ(NVFeature().rootPath(), std::nullopt);
}

TEST(NSStringSHA1Test, KnownVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // The cases are the empty input, a short one, a multi-block one, a million bytes of one
    // letter, and a non-ASCII character.
    for (const Case& c : std::vector<Case>{
             {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
             {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
             {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
             {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
             // "é": the digest of its UTF-8 bytes.
             {"\xc3\xa9", "bf15be717ac1b080b4f1c456692825891ff5073d"},
         }) {
        EXPECT_EQ(NSStringSHA1::sha1(c.text), c.digest);
    }
}

TEST(LegacyFileNamesTest, PlainComponents) {
    // Names that only start with dots, or are made of three dots, are allowed. Only exactly "."
    // and ".." are refused, along with anything that holds a separator.
    for (const char* good : {"a", "a.txt", "...", ".hidden", "x y"}) EXPECT_TRUE(LegacyFileNames::isPlainComponent(good)) << good;
    for (const char* bad : {"", ".", "..", "../a", "a/", "/a", "a\\b"}) EXPECT_FALSE(LegacyFileNames::isPlainComponent(bad)) << bad;
    // A trailing NUL byte also makes the name not plain.
    EXPECT_FALSE(LegacyFileNames::isPlainComponent(std::string("a\0", 2)));
}

TEST(LegacyFileNamesTest, LocalStorageNames) {
    // ":", "/" and the space are percent-encoded, so the whole URL becomes a single file-name
    // component.
    EXPECT_EQ(LegacyFileNames::localStorageFileName("http://h:8/a b/c.png"), "http%3A%2F%2Fh%3A8%2Fa%20b%2Fc.png");
    // "%" is escaped, so an escaped and an unescaped spelling get different names.
    EXPECT_EQ(LegacyFileNames::localStorageFileName("http://h/a%20b"), "http%3A%2F%2Fh%2Fa%2520b");
    std::string longURL = "http://h/" + std::string(300, 'x');
    EXPECT_EQ(LegacyFileNames::localStorageFileName(longURL), "%sha1-" + NSStringSHA1::sha1(longURL));
    // ".." needs no escaping, but it would not be a plain component, so it is hashed instead.
    EXPECT_EQ(LegacyFileNames::localStorageFileName(".."), "%sha1-" + NSStringSHA1::sha1(".."));
    // Exactly 255 characters that need no escaping are kept as they are, so the length limit is
    // inclusive.
    std::string limit = std::string(255, 'y');
    EXPECT_EQ(LegacyFileNames::localStorageFileName(limit), limit);
}

}  // namespace
}  // namespace kestrane::test
