/*
 * Tests PropertyList, which converts property lists to and from JSON-style Values. XML and binary
 * input read into the same Value kinds: dates and data as text, integers as int64 or uint64.
 * Writing produces XML and replaces a file only when the value can be written. Damaged,
 * self-referencing or very deep input is refused with an error naming the cause and, for files,
 * the path. Binary input comes from libplist or is built byte by byte with the bplist helpers,
 * which can lay out files libplist would not produce. The local helpers wrap XML bodies, parse
 * expected values from JSON and list keys or folder entries.
 */
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringUtils.h"
#include "support/BinaryPlistBytes.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"

using namespace platform::foundation;

namespace kestrane::test {

namespace {

// Wraps one XML element in the usual header, doctype and plist element. The body is inserted as
// is, without escaping.
std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// A parse failure is reported as a test failure and yields a default Value, so the test goes on
// and fails at the comparison.
Value json(std::string_view text) {
    auto value = parseJSON(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : Value();
}

// Lists keys in the dictionary's own iteration order, which shows the order the reader stored
// them.
std::vector<std::string> keysOf(const Dictionary& dict) {
    std::vector<std::string> keys;
    for (const auto& entry : dict) keys.emplace_back(entry.key());
    return keys;
}

// directory_iterator gives no set order; the tests only compare against one-entry lists.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

// `levels` arrays in XML, each holding the next, around `inner`.
std::string deepXmlArrays(int levels, const std::string& inner) {
    // For example, levels 2 and inner <true/> give <array><array><true/></array></array>.
    std::string xml;
    for (int level = 0; level < levels; ++level) xml += "<array>";
    xml += inner;
    for (int level = 0; level < levels; ++level) xml += "</array>";
    return xml;
}

// The value of `levels` arrays around `inner`.
Value nestedArrays(int levels, Value inner = int64_t(1)) {
    // Each pass wraps the previous value in a one-element array, so levels 0 returns inner
    // unchanged.
    for (int level = 0; level < levels; ++level) inner = Array{inner};
    return inner;
}

// `levels` arrays, each holding the next, around the integer 1.
std::string deepArrays(int levels) {
    // Object i is an array referring only to object i+1, and the last object is the integer. For
    // example, levels 2 gives two arrays and then the 1.
    std::vector<std::string> objects;
    for (int level = 0; level < levels; ++level) objects.push_back(bplist::array({unsigned(level + 1)}, 4));
    objects.push_back(bplist::integer(1));
    return bplist::file(objects, 0, 4);
}

class PropertyListTest : public RuntimeTest {
protected:
    // Each test writes into its own temporary folder.
    TempDir dir{"kestrane-plist"};
};

struct KindCase {
    const char* name;
    std::string xml;  // one value inside <plist>
    Value expected;
};

TEST_F(PropertyListTest, EachKindReadsAsItsJsonCounterpart) {
    // Dates read as ISO text and data keeps its base64 text, so both compare as strings. A value
    // beyond int64 reads as uint64.
    const std::vector<KindCase> cases = {
        {"string", "<string>caf\xC3\xA9 &lt;&amp;&gt;</string>", "caf\xC3\xA9 <&>"},
        {"empty string", "<string></string>", ""},
        {"true", "<true/>", true},
        {"false", "<false/>", false},
        {"integer", "<integer>42</integer>", int64_t(42)},
        {"negative integer", "<integer>-7</integer>", int64_t(-7)},
        {"int64 maximum", "<integer>9223372036854775807</integer>", std::numeric_limits<int64_t>::max()},
        {"int64 minimum", "<integer>-9223372036854775808</integer>", std::numeric_limits<int64_t>::min()},
        {"beyond int64", "<integer>18446744073709551615</integer>", std::numeric_limits<uint64_t>::max()},
        {"real", "<real>1.5</real>", 1.5},
        {"real with many digits", "<real>0.1</real>", 0.1},
        {"date", "<date>2024-01-02T03:04:05Z</date>", "2024-01-02T03:04:05Z"},
        {"date before 2001", "<date>1999-12-31T23:59:59Z</date>", "1999-12-31T23:59:59Z"},
        {"date after 2069", "<date>2100-03-04T05:06:07Z</date>", "2100-03-04T05:06:07Z"},
        {"date before 1933", "<date>1900-01-01T00:00:00Z</date>", "1900-01-01T00:00:00Z"},
        {"data", "<data>SGVsbG8=</data>", "SGVsbG8="},
        {"empty data", "<data></data>", ""},
        // Long data reads as one line of text, whatever its lines in the file.
        {"long data", "<data>\n" + std::string(64, 'A') + "\n" + std::string(16, 'A') + "\n</data>",
         boost::json::string(80, 'A')},
        {"empty array", "<array/>", Array()},
        {"empty dictionary", "<dict/>", Dictionary()},
        {"nested", "<dict><key>list</key><array><integer>1</integer><string>two</string>"
                   "<dict><key>three</key><true/></dict></array></dict>",
         json(R"({"list": [1, "two", {"three": true}]})")},
    };
    // The kind is compared separately so that a value of the wrong kind is reported as such, not
    // only as unequal.
    for (const auto& c : cases) {
        std::string error;
        // readBytes takes both XML and binary bytes, as the hand-built cases below show; every
        // input here is XML.
        auto value = PropertyList::readBytes(xmlPlist(c.xml), &error);
        ASSERT_TRUE(value) << c.name << ": " << error;
        EXPECT_EQ(value->kind(), c.expected.kind()) << c.name;
        EXPECT_EQ(*value, c.expected) << c.name << ": " << writeJSON(*value);
    }
}

TEST_F(PropertyListTest, DictionaryKeysKeepFileOrder) {
    auto value = PropertyList::readBytes(xmlPlist(
        "<dict><key>zebra</key><integer>1</integer><key>apple</key><integer>2</integer>"
        "<key>mango</key><integer>3</integer></dict>"));
    ASSERT_TRUE(value && value->is_object());
    // Keys come back in file order (zebra, apple, mango), not sorted.
    EXPECT_EQ(keysOf(value->get_object()), (std::vector<std::string>{"zebra", "apple", "mango"}));
}

TEST_F(PropertyListTest, XmlFileRoundTripKeepsEveryValue) {
    Value original = json(R"({
        "text": "a <tag> & \"quotes\" and ünïcödé",
        "empty": "",
        "yes": true, "no": false,
        "int": 31337, "negative": -20, "zero": 0,
        "real": 0.1, "big real": 1e300, "negative real": -2.5,
        "list": [1, "two", [3], {"four": 4}],
        "nested": {"b": {"c": {"d": "deep"}}},
        "empty list": [], "empty dict": {}
    })");
    // The integer extremes are added through the object so each keeps its exact kind, which the
    // checks at the end compare.
    auto& dict = original.get_object();
    dict["int64 max"] = std::numeric_limits<int64_t>::max();
    dict["int64 min"] = std::numeric_limits<int64_t>::min();
    dict["uint64 max"] = std::numeric_limits<uint64_t>::max();

    auto file = dir / "round.plist";
    std::string error;
    ASSERT_TRUE(PropertyList::writeFile(original, file, &error)) << error;
    // The file on disk is XML, not binary.
    EXPECT_TRUE(hasPrefix(readFile(file), "<?xml"));

    auto back = PropertyList::readFile(file, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, original) << writeJSON(*back);
    // Key order also survives the write and the read.
    EXPECT_EQ(keysOf(back->get_object()), keysOf(dict));
    EXPECT_TRUE(back->get_object().at("uint64 max").is_uint64());
    EXPECT_TRUE(back->get_object().at("int64 min").is_int64());
}

TEST_F(PropertyListTest, XmlTextParsesBackToTheSameValue) {
    Value original = json(R"({"name": "x", "values": [1, 2.5, true]})");
    // Like writeFile, xmlText yields nothing for a value a property list cannot hold.
    auto text = PropertyList::xmlText(original);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<plist version=\"1.0\">"), std::string::npos);
    auto back = PropertyList::readBytes(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
}

TEST_F(PropertyListTest, BinaryPropertyListReadsLikeXml) {
    // The binary file is built with libplist itself, so reading it checks PropertyList against a
    // real binary writer.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.app"));
    plist_dict_set_item(root, "NVLocalBoot", plist_new_bool(1));
    plist_dict_set_item(root, "count", plist_new_uint(12));
    // -3 is stored as the unsigned value with the same bits, and it must read back as the signed
    // -3.
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(int64_t(-3))));
    plist_dict_set_item(root, "ratio", plist_new_real(0.25));
    plist_dict_set_item(root, "when", plist_new_date(725857445, 500000));  // 2024-01-02T03:04:05.5Z
    // libplist's date is seconds from 2001 as a real: -2 + 0.25 lies 1.75 s before.
    plist_dict_set_item(root, "before", plist_new_date(-2, 250000));
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\x02\xff", 4));
    plist_t schemes = plist_new_array();
    plist_array_append_item(schemes, plist_new_string("myapp"));
    plist_array_append_item(schemes, plist_new_string("other"));
    plist_dict_set_item(root, "CustomURLSchemes", schemes);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer. root can be freed straight after, and the buffer is freed
    // with plist_to_bin_free once the file is written.
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    ASSERT_TRUE(bytes);
    auto file = dir.write("binary.plist", std::string(bytes, length));
    plist_to_bin_free(bytes);
    // bplist00 begins every binary property list, so this confirms the file really is binary
    // before it is read.
    ASSERT_TRUE(hasPrefix(readFile(file), "bplist00"));

    std::string error;
    auto value = PropertyList::readFile(file, &error);
    ASSERT_TRUE(value) << error;
    // Data reads as base64 text and dates as ISO text with their fractional seconds kept.
    EXPECT_EQ(*value, json(R"({
        "CFBundleIdentifier": "com.example.app",
        "NVLocalBoot": true,
        "count": 12,
        "negative": -3,
        "ratio": 0.25,
        "when": "2024-01-02T03:04:05.5Z",
        "before": "2000-12-31T23:59:58.25Z",
        "blob": "AAEC/w==",
        "CustomURLSchemes": ["myapp", "other"]
    })")) << writeJSON(*value);
    EXPECT_EQ(keysOf(value->get_object()),
              (std::vector<std::string>{"CFBundleIdentifier", "NVLocalBoot", "count", "negative", "ratio", "when",
                                        "before", "blob", "CustomURLSchemes"}));
}

TEST_F(PropertyListTest, BrokenInputGivesAnErrorAndNoValue) {
    // 1000 references to a 1000-character entity would expand to a million characters; the reader
    // must refuse rather than expand.
    std::string references;
    for (int i = 0; i < 1000; ++i) references += "&a;";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case is something other than a property list, cut-off XML, a binary header with nothing
    // or garbage after it, or entity use.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"plain text", "this is not a property list"},
        {"JSON", R"({"a": 1})"},
        {"truncated XML", xmlPlist("<dict><key>a</key><string>b</string></dict>").substr(0, 150)},
        {"unclosed element", xmlPlist("<dict><key>a</key><string>b</dict>")},
        {"binary header only", "bplist00"},
        {"binary garbage", std::string("bplist00\x01\x02\x03\xff\xfe\xfd", 14) + std::string(40, '\x7f')},
        // Entities are never expanded: a declared one is refused, as is a reference to one.
        {"declared entity", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"" + std::string(1000, 'x') +
                                "\">]><plist version=\"1.0\"><string>" + references + "</string></plist>"},
        {"undeclared entity", xmlPlist("<string>&a;</string>")},
    };
    for (const auto& c : cases) {
        // Each case writes its own file, named by its index in cases.
        auto file = dir.write(std::string("broken-") + std::to_string(&c - cases.data()) + ".plist", c.bytes);
        std::string error;
        auto value = PropertyList::readFile(file, &error);
        EXPECT_FALSE(value) << c.name << " read as " << (value ? writeJSON(*value) : "");
        EXPECT_FALSE(error.empty()) << c.name;
        // Every failure must fill error and name the file's path.
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(PropertyListTest, HandBuiltBinaryPropertyListsRead) {
    // The controls for the damaged files below: built the same way, they read.
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        Value expected;
    };
    // References in bplist::dictionary and bplist::array are indices into the object list. In
    // "shared key, nested", key object 1 serves both dictionaries, and the array at 4 refers twice
    // to the dictionary at 5.
    const std::vector<Case> cases = {
        {"UTF-16 key", bplist::file({bplist::dictionary({1}, {2}), bplist::utf16Text(u"\u00e9t\u00e9"), bplist::integer(1)}),
         json(R"({"\u00e9t\u00e9": 1})")},
        {"shared key, nested",
         bplist::file({bplist::dictionary({1, 2}, {3, 4}), bplist::asciiText("a"), bplist::asciiText("b"),
                       bplist::integer(7), bplist::array({5, 5}), bplist::dictionary({1}, {3})}),
         json(R"({"a": 7, "b": [{"a": 7}, {"a": 7}]})")},
        {"long text", bplist::file({bplist::array({1}), bplist::asciiText(std::string(40, 'x'))}),
         json(R"(["xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"])")},
        {"the NUL key's file less its NUL",
         bplist::file({bplist::dictionary({1}, {2}), bplist::utf16Text(u"\u00e9"), bplist::integer(1)}),
         json(R"({"\u00e9": 1})")},
        {"nested to the limit", deepArrays(PropertyList::kMaxDepth), nestedArrays(PropertyList::kMaxDepth)},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = PropertyList::readBytes(c.bytes, &error);
        ASSERT_TRUE(value) << c.name << ": " << error;
        EXPECT_EQ(*value, c.expected) << c.name << ": " << writeJSON(*value);
    }
}

TEST_F(PropertyListTest, XmlNestedToTheLimitReads) {
    // Markup that holds no elements does not count as nesting.
    std::string comments, tags;
    // 600 commented-out array tags and 600 dict tags inside CDATA add no nesting, so the value
    // sits exactly at kMaxDepth. The CDATA reads back as the literal tag text.
    for (int i = 0; i < 600; ++i) {
        comments += "<!-- <array> -->";
        tags += "<dict>";
    }
    const std::string inner = comments + "<string><![CDATA[" + tags + "]]></string>";
    std::string error;
    auto value = PropertyList::readBytes(xmlPlist(deepXmlArrays(PropertyList::kMaxDepth, inner)), &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(*value, nestedArrays(PropertyList::kMaxDepth, boost::json::string(tags)));
}

TEST_F(PropertyListTest, DamagedPropertyListsAreRefusedWithoutStoppingTheProcess) {
    using namespace std::string_literals;
    // The file is checked byte for byte first, so the damaged variants below change known
    // positions in a known file.
    const std::string nulKey = bplist::nulKeyFile();
    // The bytes of {"\u00e9\0": 1} as a binary property list, object by object.
    ASSERT_EQ(nulKey, "bplist00\xD1\x01\x02\x62\x00\xE9\x00\x00\x10\x01\x08\x0B\x10"s + std::string(6, '\0') +
                          "\x01\x01"s + std::string(7, '\0') + "\x03"s + std::string(15, '\0') + "\x12"s);
    // Copies the file with one byte replaced, counted from the end, so fromEnd 1 is the last byte.
    auto withTrailerByte = [&](size_t fromEnd, char byte) {
        std::string bytes = nulKey;
        bytes[bytes.size() - fromEnd] = byte;
        return bytes;
    };
    // A valid one-character key, used where a case needs every object except the damaged one to be
    // sound.
    const std::string goodKey = bplist::utf16Text(u"k");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // part of the error text
    };
    const std::vector<Case> cases = {
        {"UTF-16 key holding a NUL", nulKey, "NUL"},
        {"one-byte key holding a NUL",
         bplist::file({bplist::dictionary({1}, {2}), bplist::asciiText("a\0b"s), bplist::integer(1)}), "NUL"},
        {"UTF-16 text value holding a NUL",
         bplist::file({bplist::array({1}), bplist::utf16Text(u"\u00e9\0x"s)}), "NUL"},
        {"one-byte text value holding a NUL", bplist::file({bplist::array({1}), bplist::asciiText("a\0x"s)}), "NUL"},
        {"NUL key deep inside",
         bplist::file({bplist::array({1}), bplist::dictionary({2}, {3}), bplist::utf16Text(u"x\0"s), bplist::integer(1)}),
         "NUL"},
        {"truncated to the header and a little", nulKey.substr(0, 12), "too short"},
        {"truncated in the trailer", nulKey.substr(0, nulKey.size() - 5), ""},
        {"truncated in the objects", nulKey.substr(0, 13) + nulKey.substr(nulKey.size() - 32), ""},
        {"object offset past the end", [&] {
             std::string bytes = nulKey;
             bytes[19] = '\x7F';  // the key's entry in the offset table
             return bytes;
         }(), "offset"},
        {"object offset into the header", [&] {
             std::string bytes = nulKey;
             bytes[18] = '\x02';
             return bytes;
         }(), ""},
        {"offset table past the end", withTrailerByte(1, '\x7F'), "offset table"},
        {"more objects than the table holds", withTrailerByte(17, '\x40'), "offset table"},
        {"top object missing", withTrailerByte(9, '\x05'), "offset table"},
        {"offset width zero", withTrailerByte(26, '\0'), "trailer"},
        {"reference to a missing object",
         bplist::file({bplist::dictionary({1}, {9}), goodKey, bplist::integer(1)}), "missing object"},
        {"key that is no text", bplist::file({bplist::dictionary({1}, {1}), bplist::integer(1)}), "not a text"},
        {"text longer than the file", bplist::file({bplist::array({1}), "\x5F\x10\xF0" "abc"s}), "past the end"},
        {"dictionary longer than the file", bplist::file({"\xDF\x10\x7F\x01\x01"s, goodKey}), "past the end"},
        {"count of a bad width", bplist::file({"\xAF\x17\x01"s, goodKey}), "header"},
        // libplist recurses once a level, and would run out of stack; the conversion refuses this deep too.
        {"nested past the limit", deepArrays(PropertyList::kMaxDepth + 1), "too deeply"},
        {"nested a hundred thousand deep", deepArrays(100000), "too deeply"},
        // libplist copies an object at every reference to it: 2^40 copies from a few hundred bytes.
        {"objects shared to explode", [] {
             std::vector<std::string> objects;
             // Level i refers twice to object i+1, so each level doubles the number of paths down
             // to the integer.
             for (unsigned level = 0; level < 40; ++level) objects.push_back(bplist::array({level + 1, level + 1}));
             objects.push_back(bplist::integer(1));
             return bplist::file(objects);
         }(), "shared too many times"},
        {"array holding itself", bplist::file({bplist::array({1}), bplist::array({0})}), "holds itself"},
        {"XML key holding a NUL", xmlPlist("<dict><key>a\0b</key><integer>1</integer></dict>"s), "NUL"},
        {"XML text holding a NUL", xmlPlist("<array><string>a\0b</string></array>"s), "NUL"},
        {"XML nested past the limit", xmlPlist(deepXmlArrays(PropertyList::kMaxDepth + 1, "<true/>")), "too deeply"},
        // libplist reads this, then runs out of stack freeing it.
        {"XML nested a million deep", xmlPlist(deepXmlArrays(1000000, "")), "too deeply"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = PropertyList::readBytes(c.bytes, &error);
        // The value is printed only when the read succeeded, to show what it produced.
        EXPECT_FALSE(value) << c.name << " read as " << (value ? writeJSON(*value) : "");
        // An empty reason is found at position 0 of any text, so those cases only require that
        // some error is given.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Through a file, the error names it.
    auto file = dir.write("nul-key.plist", nulKey);
    std::string error;
    // readDictionaryFile refuses the same bytes, and its error includes the path.
    EXPECT_FALSE(PropertyList::readDictionaryFile(file, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

TEST_F(PropertyListTest, MissingFileGivesAnError) {
    std::string error;
    EXPECT_FALSE(PropertyList::readFile(dir / "absent.plist", &error));
    // The error names the missing file.
    EXPECT_NE(error.find("absent.plist"), std::string::npos) << error;
}

TEST_F(PropertyListTest, ReadingADictionaryRefusesOtherTopLevelKinds) {
    auto file = dir.write("list.plist", xmlPlist("<array><string>a</string></array>"));
    std::string error;
    EXPECT_FALSE(PropertyList::readDictionaryFile(file, &error));
    EXPECT_NE(error.find("not a dictionary"), std::string::npos) << error;
    // readFile accepts the same file; only readDictionaryFile insists on a dictionary at the top.
    EXPECT_TRUE(PropertyList::readFile(file));
}

TEST_F(PropertyListTest, ValuesAPropertyListCannotHoldAreRefusedAndTheFileKept) {
    auto file = dir / "keep.plist";
    // A valid file is written first, so the failing writes below can be shown to leave its bytes
    // unchanged.
    ASSERT_TRUE(PropertyList::writeFile(json(R"({"old": 1})"), file));
    const std::string before = readFile(file);

    struct Case {
        const char* name;
        Value value;
        const char* mentions;
    };
    // parseJSON drops nulls inside dictionaries, so they are put in by hand.
    Value nullInDictionary = json(R"({"a": {"b": 1}})");
    nullInDictionary.get_object()["a"].get_object()["c"] = nullptr;
    Value nullInArray = json(R"({"list": [1, 2]})");
    nullInArray.get_object()["list"].get_array().push_back(nullptr);
    // The explicit length keeps the embedded NUL in the string.
    Value nulInText = Dictionary{{"a", boost::json::string(std::string_view("x\0y", 3))}};
    Value nulInKey = Dictionary{{std::string_view("k\0", 2), 1}};
    // The error points at the bad value: a dotted path through dictionary keys (a.c) or an index
    // into an array (list[2]).
    const std::vector<Case> cases = {
        {"top-level null", nullptr, "null"},
        {"null in a dictionary", nullInDictionary, "a.c"},
        {"null in an array", nullInArray, "list[2]"},
        {"NUL in a text", nulInText, "NUL"},
        {"NUL in a key", nulInKey, "NUL"},
    };

    for (const auto& c : cases) {
        std::string error;
        // canRepresent, writeFile and xmlText all refuse the same values.
        EXPECT_FALSE(PropertyList::canRepresent(c.value)) << c.name;
        EXPECT_FALSE(PropertyList::writeFile(c.value, file, &error)) << c.name;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(PropertyList::xmlText(c.value)) << c.name;
    }
    // The file keeps its old bytes, and the folder holds no leftover temporary file.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.plist"});
}

TEST_F(PropertyListTest, WritingReplacesTheFileWithoutLeavingTemporaryFiles) {
    auto file = dir / "settings.plist";
    ASSERT_TRUE(PropertyList::writeFile(json(R"({"version": 1, "long": "xxxxxxxxxxxxxxxxxxxxxxxx"})"), file));
    // The second content is shorter than the first. Reading back exactly version 2 and finding a
    // single folder entry shows the file was replaced whole, with nothing left behind.
    ASSERT_TRUE(PropertyList::writeFile(json(R"({"version": 2})"), file));
    EXPECT_EQ(*PropertyList::readFile(file), json(R"({"version": 2})"));
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.plist"});
}

TEST_F(PropertyListTest, WritingIntoAMissingFolderFails) {
    std::string error;
    // Missing parent folders are not created: the write fails, its error names the file, and
    // dir/no does not appear.
    EXPECT_FALSE(PropertyList::writeFile(json(R"({"a": 1})"), dir / "no" / "such" / "folder.plist", &error));
    EXPECT_NE(error.find("folder.plist"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace kestrane::test
