/*
 * Tests a process-wide registry that holds one shared instance per type. get makes the object on
 * first use, with its default constructor or a given maker, and returns the same shared_ptr after
 * that. existing only looks, set installs a replacement, and reset drops every entry, newest
 * first, after running any reset hooks. Tracked and Dependent write each construction and
 * destruction into one journal, so each test checks timing and order by comparing the journal with
 * an expected list. The fixture empties the journal after RuntimeTest::SetUp, so every test starts
 * from an empty journal.
 */
#include "support/RuntimeTest.h"

#include <string>
#include <vector>

#include "platform/foundation/Instances.h"

using namespace platform::foundation;

namespace kestrane::test {

namespace {

// What the objects below did, in order.
std::vector<std::string>& journal() {
    // A function-local static is built on first call, so objects made or destroyed at any moment
    // in a test can record into it.
    static std::vector<std::string> entries;
    return entries;
}

// Each N is a distinct type and so gets its own registry slot. value starts at N, so a fresh
// instance can be told apart from one a test changed, as ResetStartsAfresh does with 42 against 1.
template <int N>
struct Tracked {
    Tracked() { journal().push_back("make " + std::to_string(N)); }
    ~Tracked() { journal().push_back("drop " + std::to_string(N)); }
    int value = N;
};

using First = Tracked<1>;
using Second = Tracked<2>;
using Third = Tracked<3>;

// Asks for another instance while it is being made, and looks at it while it goes.
struct Dependent {
    // Tracked<10> is made inside this constructor, so its make entry comes before "make dependent"
    // and it is registered first.
    Dependent() : dependency(Instances::get<Tracked<10>>()) { journal().push_back("make dependent"); }
    ~Dependent() {
        // existing is used rather than get so that teardown never builds a new Tracked<10>. The
        // entry records whether the registry still holds the dependency at this moment.
        journal().push_back(Instances::existing<Tracked<10>>() ? "drop dependent, dependency alive"
                                                              : "drop dependent, dependency gone");
    }
    // This member also owns the dependency, so the object stays alive until Dependent's destructor
    // ends, even if the registry lets go of it first.
    std::shared_ptr<Tracked<10>> dependency;
};

}  // namespace

class InstancesTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        journal().clear();
    }
};

TEST_F(InstancesTest, InstanceIsMadeOnceOnFirstUse) {
    // existing never creates: before any get, First is absent.
    EXPECT_EQ(Instances::existing<First>(), nullptr);
    auto a = Instances::get<First>();
    auto b = Instances::get<First>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Instances::existing<First>(), a);
    // Two gets and a single construction.
    EXPECT_EQ(journal(), (std::vector<std::string>{"make 1"}));

    int made = 0;
    auto maker = [&] {
        ++made;
        return std::make_shared<Second>();
    };
    // The maker runs only when nothing is registered. The second call finds the first call's
    // instance and leaves made at 1.
    auto c = Instances::get<Second>(maker);
    auto d = Instances::get<Second>(maker);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(c, d);
}

TEST_F(InstancesTest, ResetTearsDownNewestFirst) {
    Instances::get<Second>();
    Instances::get<First>();
    Instances::get<Third>();
    // Order is fixed when an instance is made (Second, First, Third), so reset drops Third, First,
    // Second whatever later gets happen.
    Instances::get<First>();  // using it again does not make it newer
    // The journal is cleared so that only the drop entries from reset remain to compare.
    journal().clear();

    Instances::reset();
    EXPECT_EQ(journal(), (std::vector<std::string>{"drop 3", "drop 1", "drop 2"}));
    EXPECT_EQ(Instances::existing<First>(), nullptr);
    EXPECT_EQ(Instances::existing<Second>(), nullptr);
}

TEST_F(InstancesTest, ObjectMadeWhileMakingAnotherOutlivesIt) {
    Instances::get<Dependent>();
    EXPECT_EQ(journal(), (std::vector<std::string>{"make 10", "make dependent"}));
    journal().clear();

    // Dependent is the newer entry, so it goes first and its destructor still finds Tracked<10>
    // registered. Tracked<10> is destroyed only after that, once Dependent's member no longer
    // holds it.
    Instances::reset();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"drop dependent, dependency alive", "drop 10"}));
}

TEST_F(InstancesTest, ResetStartsAfresh) {
    auto before = Instances::get<First>();
    before->value = 42;
    // Releasing the local handle leaves the registry as sole owner, so reset destroys it ("drop
    // 1"). The next get then builds a fresh object with value 1, not 42.
    before.reset();
    Instances::reset();
    auto after = Instances::get<First>();
    EXPECT_EQ(after->value, 1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"make 1", "drop 1", "make 1"}));
}

TEST_F(InstancesTest, InstanceHeldElsewhereLivesOnAfterReset) {
    auto kept = Instances::get<First>();
    // kept still owns the object, so reset only forgets it: there is no drop entry, and the next
    // get makes a different object.
    Instances::reset();
    EXPECT_EQ(journal(), (std::vector<std::string>{"make 1"}));
    EXPECT_NE(Instances::get<First>(), kept);
}

TEST_F(InstancesTest, SetReplacesTheInstance) {
    Instances::get<First>();
    auto fake = std::make_shared<First>();
    fake->value = 99;
    // The old instance has no other owner, so set destroys it at once. The two "make 1" entries
    // come from the first get and from make_shared above.
    Instances::set(fake);
    // The replaced one is gone (nobody else held it).
    EXPECT_EQ(journal(), (std::vector<std::string>{"make 1", "make 1", "drop 1"}));
    EXPECT_EQ(Instances::get<First>(), fake);
    EXPECT_EQ(Instances::get<First>()->value, 99);
}

TEST_F(InstancesTest, SetInstallsBeforeFirstUse) {
    int made = 0;
    auto fake = std::make_shared<Second>();
    // Installed before any get, so the get below returns fake and never calls its maker.
    Instances::set(fake);
    auto got = Instances::get<Second>([&] {
        ++made;
        return std::make_shared<Second>();
    });
    EXPECT_EQ(got, fake);
    EXPECT_EQ(made, 0);

    // Releasing both local handles leaves the registry as sole owner of fake, so reset destroys
    // it. "drop 3" before "drop 2" shows that a set instance counts as made at the time of set.
    fake.reset();
    got.reset();
    Instances::get<Third>();
    journal().clear();
    Instances::reset();
    EXPECT_EQ(journal(), (std::vector<std::string>{"drop 3", "drop 2"}));
}

TEST_F(InstancesTest, ResetHooksRunBeforeInstancesGo) {
    Instances::get<First>();
    // Hooks stay for the life of the process: this one records only while armed.
    static bool armed = false;
    Instances::addResetHook([] {
        if (!armed) return;
        journal().push_back(Instances::existing<First>() ? "hook, instance alive"
                                                         : "hook, no instance");
    });
    journal().clear();
    armed = true;
    // On the first reset the hook runs before instances are dropped and still sees First. On the
    // second nothing is registered, yet the hook runs again and finds no instance.
    Instances::reset();
    Instances::reset();
    armed = false;
    EXPECT_EQ(journal(), (std::vector<std::string>{"hook, instance alive", "drop 1",
                                                   "hook, no instance"}));
}

}  // namespace kestrane::test
