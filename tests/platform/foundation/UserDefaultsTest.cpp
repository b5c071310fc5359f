#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "support/BinaryPlistBytes.h"
#include "support/DescriptorLimit.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"

using namespace platform::foundation;
namespace fs = std::filesystem;

namespace kestrane::test {

namespace {

Dictionary jsonObject(std::string_view text) {
    auto dict = parseJSONObject(text);
    EXPECT_TRUE(dict) << text;
    return dict ? *dict : Dictionary();
}

}  // namespace

class UserDefaultsTest : public RuntimeTest {
protected:
    fs::path file() const { return home->path() / "Library" / "Preferences" / "test.plist"; }

    void useMainBundleWithIdentifier(const std::string& identifier) {
        bundleFolder.write("Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                         "<key>CFBundleIdentifier</key><string>" +
                                             identifier + "</string></dict></plist>");
        Bundle::setMain(std::make_shared<Bundle>(bundleFolder.path()));
    }

    TempDir bundleFolder{"kestrane-defaults-bundle"};
};

TEST_F(UserDefaultsTest, StandardDefaultsAreNamedAfterTheBundleIdentifier) {
    useMainBundleWithIdentifier("com.example.app");
    EXPECT_EQ(UserDefaults::standard().file(), Home::preferences() / "com.example.app.plist");
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
}

TEST_F(UserDefaultsTest, StandardDefaultsFallBackWithoutAUsableIdentifier) {
    Bundle::setMain(std::make_shared<Bundle>(bundleFolder.path()));  // no Info.plist
    EXPECT_EQ(UserDefaults::standardFile(), Home::preferences() / "com.kestrane.runtime.plist");

    for (const char* identifier : {"../../escape", "a/b", ".."}) {
        useMainBundleWithIdentifier(identifier);
        EXPECT_EQ(UserDefaults::standardFile(), Home::preferences() / "com.kestrane.runtime.plist") << identifier;
    }
}

TEST_F(UserDefaultsTest, StandardDefaultsPersistAcrossAReset) {
    useMainBundleWithIdentifier("com.example.app");
    UserDefaults::standard().setString("UserAgent", "Agent/1.0 ");
    Instances::reset();  // the destructor writes pending changes
    useMainBundleWithIdentifier("com.example.app");
    EXPECT_EQ(UserDefaults::standard().stringForKey("UserAgent"), "Agent/1.0 ");
}

TEST_F(UserDefaultsTest, PersistentValuesWinOverRegisteredOnes) {
    UserDefaults defaults(file());
    defaults.registerDefaults(jsonObject(R"({"legacymode": true, "UserAgent": "registered"})"));
    EXPECT_TRUE(defaults.boolForKey("legacymode"));
    EXPECT_EQ(defaults.stringForKey("UserAgent"), "registered");

    defaults.setBool("legacymode", false);
    defaults.setString("UserAgent", "stored");
    EXPECT_FALSE(defaults.boolForKey("legacymode"));
    EXPECT_EQ(defaults.stringForKey("UserAgent"), "stored");

    // Removing the stored value uncovers the registered one.
    defaults.removeObjectForKey("legacymode");
    EXPECT_TRUE(defaults.boolForKey("legacymode"));
    EXPECT_EQ(defaults.objectForKey("legacymode"), Value(true));
}

TEST_F(UserDefaultsTest, RegistrationMergesKeyByKey) {
    UserDefaults defaults(file());
    defaults.registerDefaults(jsonObject(R"({"a": 1, "b": 2, "nested": {"x": 1, "y": 2}})"));
    defaults.registerDefaults(jsonObject(R"({"b": 3, "nested": {"x": 9}})"));
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    EXPECT_EQ(defaults.integerForKey("b"), 3);
    // Each key is replaced whole.
    EXPECT_EQ(defaults.dictionaryForKey("nested"), jsonObject(R"({"x": 9})"));
}

TEST_F(UserDefaultsTest, RegisteredValuesAreNotWritten) {
    {
        UserDefaults defaults(file());
        defaults.registerDefaults(jsonObject(R"({"registered": "yes"})"));
        defaults.setString("stored", "yes");
        ASSERT_TRUE(defaults.synchronize());
    }
    auto onDisk = PropertyList::readDictionaryFile(file());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, jsonObject(R"({"stored": "yes"})"));
    UserDefaults again(file());
    EXPECT_FALSE(again.objectForKey("registered"));
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform) {
    struct Case {
        const char* name;
        std::optional<Value> stored;  // nothing: absent
        std::optional<std::string> asString;
        bool asBool;
        int64_t asInteger;
        double asDouble;
    };
    const std::vector<Case> cases = {
        {"integer", Value(42), "42", true, 42, 42.0},
        {"zero", Value(0), "0", false, 0, 0.0},
        {"negative", Value(-3), "-3", true, -3, -3.0},
        {"real", Value(1.5), "1.5", true, 1, 1.5},
        {"small real", Value(0.25), "0.25", true, 0, 0.25},
        {"true", Value(true), "1", true, 1, 1.0},
        {"false", Value(false), "0", false, 0, 0.0},
        {"text true", Value("true"), "true", true, 0, 0.0},
        {"text false", Value("false"), "false", false, 0, 0.0},
        {"text YES", Value("YES"), "YES", true, 0, 0.0},
        {"text digits", Value("42abc"), "42abc", true, 42, 42.0},
        {"text with blanks and sign", Value("  -007"), "  -007", true, -7, -7.0},
        {"text zero", Value("000"), "000", false, 0, 0.0},
        {"text decimal", Value("2.75"), "2.75", true, 2, 2.75},
        {"text word", Value("abc"), "abc", false, 0, 0.0},
        {"empty text", Value(""), "", false, 0, 0.0},
        {"array", Value(Array{1, 2}), std::nullopt, false, 0, 0.0},
        {"dictionary", Value(Dictionary{{"a", 1}}), std::nullopt, false, 0, 0.0},
        {"absent", std::nullopt, std::nullopt, false, 0, 0.0},
    };
    UserDefaults defaults(file());
    for (const auto& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(defaults.setObject(c.name, *c.stored)) << c.name;
        }
        EXPECT_EQ(defaults.stringForKey(c.name), c.asString) << c.name;
        EXPECT_EQ(defaults.boolForKey(c.name), c.asBool) << c.name;
        EXPECT_EQ(defaults.integerForKey(c.name), c.asInteger) << c.name;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.name), c.asDouble) << c.name;
    }
    // The same conversions apply to registered values.
    defaults.registerDefaults(jsonObject(R"({"registered": "Yes"})"));
    EXPECT_TRUE(defaults.boolForKey("registered"));
}

TEST_F(UserDefaultsTest, ArrayAndDictionaryReadsAnswerOnlyThatKind) {
    UserDefaults defaults(file());
    defaults.setObject("list", Array{"a", "b"});
    defaults.setObject("dict", Dictionary{{"k", "v"}});
    defaults.setString("text", "a,b");

    EXPECT_EQ(defaults.arrayForKey("list"), (Array{"a", "b"}));
    EXPECT_FALSE(defaults.arrayForKey("dict"));
    EXPECT_FALSE(defaults.arrayForKey("text"));
    EXPECT_FALSE(defaults.arrayForKey("absent"));
    EXPECT_EQ(defaults.dictionaryForKey("dict"), (Dictionary{{"k", "v"}}));
    EXPECT_FALSE(defaults.dictionaryForKey("list"));
    EXPECT_FALSE(defaults.dictionaryForKey("text"));
}

TEST_F(UserDefaultsTest, SynchronizedValuesAreReadByANewObjectOnTheSameFile) {
    Dictionary failed = jsonObject(R"({"name": "start", "attempts": 2})");
    {
        UserDefaults first(file());
        first.setString("ravuzizezid", "1234");
        first.setString("ravuzizezhash", "abcd");
        first.setBool("NVAutoStartPreviousApp", true);
        first.setInteger("count", -12);
        first.setDouble("ratio", 0.1);
        first.setObject("EventNotificationService_FailedEventsArray", Array{failed, failed});
        EXPECT_TRUE(first.synchronize());

        UserDefaults second(file());
        EXPECT_EQ(second.stringForKey("ravuzizezid"), "1234");
        EXPECT_EQ(second.stringForKey("ravuzizezhash"), "abcd");
        EXPECT_TRUE(second.boolForKey("NVAutoStartPreviousApp"));
        EXPECT_EQ(second.integerForKey("count"), -12);
        EXPECT_EQ(second.doubleForKey("ratio"), 0.1);
        EXPECT_EQ(second.arrayForKey("EventNotificationService_FailedEventsArray"), (Array{failed, failed}));
    }
}

TEST_F(UserDefaultsTest, RemovalIsPersisted) {
    {
        UserDefaults first(file());
        first.setString("keep", "1");
        first.setString("drop", "1");
        ASSERT_TRUE(first.synchronize());
        first.removeObjectForKey("drop");
        first.removeObjectForKey("never-there");
        ASSERT_TRUE(first.synchronize());
        EXPECT_FALSE(first.objectForKey("drop"));
    }
    UserDefaults second(file());
    EXPECT_EQ(second.stringForKey("keep"), "1");
    EXPECT_FALSE(second.objectForKey("drop"));
}

TEST_F(UserDefaultsTest, DestructorWritesPendingChanges) {
    { UserDefaults(file()).setString("late", "value"); }
    EXPECT_EQ(UserDefaults(file()).stringForKey("late"), "value");
}

TEST_F(UserDefaultsTest, NothingIsWrittenWithoutChanges) {
    {
        UserDefaults defaults(file());
        EXPECT_EQ(defaults.objectForKey("x"), std::nullopt);
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(UserDefaultsTest, SynchronizeWritesOnlyWhenTheValuesDifferFromTheFile) {
    UserDefaults defaults(file());
    defaults.setString("agent", "A");
    ASSERT_TRUE(defaults.synchronize());
    auto written = fileStamp(file());
    ASSERT_TRUE(written);

    // Nothing new, the same value again, a change undone, a removal of nothing.
    EXPECT_TRUE(defaults.synchronize());
    defaults.setString("agent", "A");
    EXPECT_TRUE(defaults.synchronize());
    defaults.setString("agent", "B");
    defaults.setString("agent", "A");
    defaults.removeObjectForKey("never-there");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileStamp(file()), written);

    // A change is written.
    defaults.setBool("legacymode", false);
    ASSERT_TRUE(defaults.synchronize());
    auto changed = fileStamp(file());
    EXPECT_NE(changed, written);
    EXPECT_EQ(UserDefaults(file()).objectForKey("legacymode"), Value(false));

    // What was read counts as written: the next launch storing the same values
    // leaves the file alone, its destructor too.
    {
        UserDefaults relaunched(file());
        relaunched.setString("agent", "A");
        relaunched.setBool("legacymode", false);
        EXPECT_TRUE(relaunched.synchronize());
    }
    EXPECT_EQ(fileStamp(file()), changed);
}

TEST_F(UserDefaultsTest, NullValueRemovesTheKey) {
    UserDefaults defaults(file());
    defaults.setString("session", "abc");
    EXPECT_TRUE(defaults.setObject("session", nullptr));
    EXPECT_FALSE(defaults.objectForKey("session"));
}

TEST_F(UserDefaultsTest, ValuesHoldingNullsAreRefusedAndTheOldValueKept) {
    UserDefaults defaults(file());
    defaults.setObject("record", Dictionary{{"ok", true}});

    Value nestedInDictionary = Dictionary{{"inner", Dictionary{{"gone", nullptr}}}};
    Value nestedInArray = Array{1, nullptr};
    for (const Value& bad : {nestedInDictionary, nestedInArray}) {
        log->clear();
        EXPECT_FALSE(defaults.setObject("record", bad)) << writeJSON(bad);
        EXPECT_EQ(defaults.dictionaryForKey("record"), (Dictionary{{"ok", true}}));
        EXPECT_TRUE(log->contains("\"record\"")) << writeJSON(bad);
    }
    EXPECT_FALSE(defaults.setObject(std::string_view("nul\0key", 7), 1));

    log->clear();
    defaults.registerDefaults(Dictionary{{"bad", Array{nullptr}}, {"good", 1}});
    EXPECT_FALSE(defaults.objectForKey("bad"));
    EXPECT_EQ(defaults.integerForKey("good"), 1);
    EXPECT_TRUE(log->contains("\"bad\""));

    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(*PropertyList::readDictionaryFile(file()), (Dictionary{{"record", Dictionary{{"ok", true}}}}));
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAsideAndTheDefaultsStartEmpty) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"cut-off XML", "<plist><dict><key>half"},
        {"binary key holding a NUL", bplist::nulKeyFile()},
        {"XML key holding a NUL",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>a\0b</key>"
         "<integer>1</integer></dict></plist>"s},
        {"truncated binary", bplist::nulKeyFile().substr(0, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        writeFile(file(), c.bytes);
        log->clear();
        {
            UserDefaults defaults(file());
            EXPECT_TRUE(log->contains("Cannot read user defaults, starting empty"));
            EXPECT_FALSE(defaults.objectForKey("a"));
            EXPECT_FALSE(defaults.objectForKey("\u00e9"));
            // Moved aside at once, whole.
            EXPECT_FALSE(fs::exists(file()));
            std::vector<fs::path> aside;
            for (const auto& entry : fs::directory_iterator(file().parent_path())) aside.push_back(entry.path());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_TRUE(hasPrefix(aside[0].filename().string(), "test.plist.damaged-")) << aside[0];
            EXPECT_TRUE(log->contains(aside[0].string()));
            EXPECT_EQ(readFile(aside[0]), c.bytes);

            defaults.setString("fresh", "1");
            ASSERT_TRUE(defaults.synchronize());
            EXPECT_EQ(readFile(aside[0]), c.bytes);
        }
        EXPECT_EQ(UserDefaults(file()).stringForKey("fresh"), "1");
    }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeOpenedIsNoDamagedFileAndLosesNothing) {
    {
        UserDefaults first(file());
        first.setString("kept", "old");
        first.setString("changed", "old");
        ASSERT_TRUE(first.synchronize());
    }
    auto made = [&] {
        // Out of descriptors while the object is made.
        DescriptorLimit limit(DescriptorLimit::exhausted());
        return std::make_unique<UserDefaults>(file());
    };
    auto defaults = made();
    EXPECT_TRUE(log->contains("Cannot open user defaults now"));
    EXPECT_FALSE(log->contains("starting empty"));
    // The file stays where it is; nothing is set aside.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{file()});

    // The first write reads it again and keeps what it held under this run's values.
    defaults->setString("changed", "new");
    defaults->setString("added", "new");
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->stringForKey("kept"), "old");
    UserDefaults again(file());
    EXPECT_EQ(again.stringForKey("kept"), "old");
    EXPECT_EQ(again.stringForKey("changed"), "new");
    EXPECT_EQ(again.stringForKey("added"), "new");

    // Still out of descriptors at the write: nothing is written over it.
    auto later = made();
    later->setString("kept", "lost?");
    {
        DescriptorLimit limit(DescriptorLimit::exhausted());
        EXPECT_FALSE(later->synchronize());
    }
    EXPECT_EQ(UserDefaults(file()).stringForKey("kept"), "old");
}

TEST_F(UserDefaultsTest, ASecondDamagedFileDoesNotReplaceTheFirst) {
    writeFile(file(), "first");
    UserDefaults first(file());
    writeFile(file(), "second");
    UserDefaults second(file());
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) kept.push_back(readFile(entry.path()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

TEST_F(UserDefaultsTest, FileWhoseTopLevelIsNoDictionaryIsTreatedAsBroken) {
    ASSERT_TRUE(PropertyList::writeFile(Array{1, 2}, file()));
    UserDefaults defaults(file());
    EXPECT_TRUE(log->contains("not a dictionary"));
    EXPECT_FALSE(defaults.objectForKey("0"));
}

TEST_F(UserDefaultsTest, SynchronizeReportsAFailedWrite) {
    // A regular file where the folder should be: the write cannot succeed.
    writeFile(home->path() / "blocker", "");
    UserDefaults defaults(home->path() / "blocker" / "prefs.plist");
    defaults.setString("a", "1");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log->contains("Cannot save user defaults"));
    // The value stays in memory.
    EXPECT_EQ(defaults.stringForKey("a"), "1");
    // Nothing changed since, but the file never got it: the next call tries again.
    log->clear();
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log->contains("Cannot save user defaults"));
    fs::remove(home->path() / "blocker");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(home->path() / "blocker" / "prefs.plist").stringForKey("a"), "1");
}

TEST_F(UserDefaultsTest, ThreadsWritingDifferentKeysLoseNothing) {
    constexpr int kPerThread = 500;
    {
        UserDefaults defaults(file());
        auto writer = [&](const std::string& prefix) {
            for (int i = 0; i < kPerThread; ++i) {
                defaults.setInteger(prefix + std::to_string(i), i);
                (void)defaults.integerForKey(prefix + std::to_string(i / 2));
                if (i % 100 == 0) defaults.synchronize();
            }
        };
        std::thread a(writer, "a");
        std::thread b(writer, "b");
        a.join();
        b.join();
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reread(file());
    for (int i = 0; i < kPerThread; ++i) {
        ASSERT_EQ(reread.integerForKey("a" + std::to_string(i)), i);
        ASSERT_EQ(reread.integerForKey("b" + std::to_string(i)), i);
    }
}

}  // namespace kestrane::test
