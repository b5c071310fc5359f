/*
 * Checks that ConfigParser reads a widget XML document into settings, an access list, a start
 * page, a plugin map and the plugins to load at startup. It also checks that the parser refuses a
 * document type, reports malformed text and tells files it cannot open apart from files it cannot
 * parse. The malformed-text test reuses one parser to show that a failed parse keeps none of an
 * earlier parse's results.
 */
#include <gmock/gmock.h>

#include "platform/web/ConfigParser.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using platform::foundation::Dictionary;
using platform::web::ConfigParser;
using ::testing::ElementsAre;
using ::testing::Pair;

class ConfigParserTest : public RuntimeTest {};

// One document holds every edge case at once: preference names that differ only in case, a
// preference with no name and one with no value, an access with no origin, features with and
// without a package, a feature nested in a platform element, and a feature with no name.
constexpr const char* kParsedConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="com.example" version="1.0">
  <content src="start.html?x=1"/>
  <preference name="DisallowOverscroll" value="true"/>
  <preference name="BackupWebStorage" value="none"/>
  <preference name="backupwebstorage" value="local"/>
  <preference value="no name"/>
  <preference name="Empty"/>
  <access origin="*"/>
  <access origin="https://*.example.com"/>
  <access/>
  <feature name="Keyboard">
    <param name="package" value="KeyboardPlugin"/>
    <param name="onload" value="true"/>
  </feature>
  <feature name="Device">
    <param name="onload" value="false"/>
  </feature>
  <platform name="other">
    <feature name="Nested"><param name="ONLOAD" value="TRUE"/></feature>
  </platform>
  <feature><param name="package" value="Nameless"/></feature>
</widget>)";

TEST_F(ConfigParserTest, ReadsPreferencesFeaturesAccessAndContent) {
    ConfigParser parser;
    ASSERT_EQ(parser.parseString(kParsedConfig), ConfigParser::Result::Parsed);
    EXPECT_EQ(parser.errorDescription(), "");
    // Names are lowercased and a later duplicate replaces an earlier one, so BackupWebStorage ends
    // as local; the nameless preference is dropped and a preference with no value maps to an empty
    // string.
    EXPECT_EQ(parser.settings(),
              (Dictionary{{"disallowoverscroll", "true"}, {"backupwebstorage", "local"}, {"empty", ""}}));
    EXPECT_THAT(parser.whitelistHosts(), ElementsAre("*", "https://*.example.com"));
    EXPECT_EQ(parser.startPage(), "start.html?x=1");
    // Keys are lowercased feature names in sorted order; a feature with no package param maps to
    // its own name, the nameless feature is skipped, and the one inside the platform element is
    // still read.
    EXPECT_THAT(parser.pluginsMap(),
                ElementsAre(Pair("device", "Device"), Pair("keyboard", "KeyboardPlugin"), Pair("nested", "Nested")));
    // Only features whose onload param is true, compared without case, listed in document order.
    EXPECT_THAT(parser.startupPluginNames(), ElementsAre("Keyboard", "Nested"));
}

TEST_F(ConfigParserTest, AFileWithoutContentHasNoStartPage) {
    ConfigParser parser;
    ASSERT_EQ(parser.parseString("<widget><preference name='A' value='1'/></widget>"), ConfigParser::Result::Parsed);
    EXPECT_FALSE(parser.startPage());
    EXPECT_TRUE(parser.whitelistHosts().empty());
}

TEST_F(ConfigParserTest, ADocumentTypeIsRefusedAndNothingIsRead) {
    ConfigParser parser;
    std::string withEntity = R"(<?xml version="1.0"?>
<!DOCTYPE widget [ <!ENTITY secret SYSTEM "file:///etc/passwd"> ]>
<widget><preference name="leak" value="&secret;"/></widget>)";
    // The entity would pull a local file into a preference value, so the parse must stop at the
    // DOCTYPE and keep no settings at all.
    EXPECT_EQ(parser.parseString(withEntity), ConfigParser::Result::DoctypeRefused);
    EXPECT_TRUE(parser.settings().empty());
    EXPECT_THAT(parser.errorDescription(), ::testing::HasSubstr("document type"));
}

TEST_F(ConfigParserTest, MalformedXMLYieldsNothing) {
    ConfigParser parser;
    // A good parse comes first, so each malformed parse must also clear what that parse stored; an
    // empty string counts as malformed.
    ASSERT_EQ(parser.parseString(kParsedConfig), ConfigParser::Result::Parsed);
    for (const char* text : {"<widget><preference name='a' value='1'>", "", "not xml at all", "<a></b>"}) {
        EXPECT_EQ(parser.parseString(text), ConfigParser::Result::Malformed) << text;
        EXPECT_TRUE(parser.settings().empty());
        EXPECT_TRUE(parser.pluginsMap().empty());
        EXPECT_FALSE(parser.errorDescription().empty());
    }
}

TEST_F(ConfigParserTest, FilesThatCannotBeOpenedAreToldApart) {
    ConfigParser parser;
    EXPECT_EQ(parser.parseFile((home->path() / "missing.xml").string()), ConfigParser::Result::CannotOpen);
    // A directory path, like a missing file, gives CannotOpen rather than Malformed.
    EXPECT_EQ(parser.parseFile(home->path().string()), ConfigParser::Result::CannotOpen);

    auto good = home->write("config.xml", kParsedConfig);
    EXPECT_EQ(parser.parseFile(good.string()), ConfigParser::Result::Parsed);
    EXPECT_EQ(parser.startPage(), "start.html?x=1");

    auto bad = home->write("bad.xml", "<widget>");
    EXPECT_EQ(parser.parseFile(bad.string()), ConfigParser::Result::Malformed);
    // A file that opens but fails to parse is logged by its name.
    EXPECT_TRUE(log->contains("bad.xml"));
}

}  // namespace
}  // namespace kestrane::test
