#include "support/RuntimeTest.h"

#include "platform/foundation/UserDefaults.h"
#include "runtime/core/ApplicationManager.h"

namespace kestrane::test {

using namespace platform::foundation;

struct LegacyModeCase {
    std::optional<Value> stored;
    bool edgeMode;
    friend void PrintTo(const LegacyModeCase& c, std::ostream* out) {
        *out << (c.stored ? writeJSON(*c.stored) : "absent");
    }
};

class EdgeModeTest : public RuntimeTest, public ::testing::WithParamInterface<LegacyModeCase> {};

TEST_P(EdgeModeTest, EdgeModeIsOffOnlyWhenLegacyModeReadsTrue) {
    if (GetParam().stored) UserDefaults::standard().setObject("legacymode", *GetParam().stored);
    EXPECT_EQ(ApplicationManager::instance()->edgeModeEnabled(), GetParam().edgeMode);
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeModeTest,
                         ::testing::Values(LegacyModeCase{std::nullopt, true}, LegacyModeCase{Value(true), false},
                                           LegacyModeCase{Value(false), true}, LegacyModeCase{Value(1), false},
                                           LegacyModeCase{Value(0), true}, LegacyModeCase{Value("true"), false},
                                           LegacyModeCase{Value("YES"), false}, LegacyModeCase{Value("no"), true},
                                           LegacyModeCase{Value("0"), true}, LegacyModeCase{Value(""), true}));

TEST_F(RuntimeTest, CurrentApplicationIsASnapshotSwappedWhole) {
    auto manager = ApplicationManager::instance();
    EXPECT_FALSE(manager->currentApplication());
    auto first = std::make_shared<Application>();
    first->setApplicationId(1);
    manager->setCurrentApplication(first);
    auto held = manager->currentApplication();
    auto second = std::make_shared<Application>();
    second->setApplicationId(2);
    manager->setCurrentApplication(second);
    // A reader that took the old snapshot keeps it intact.
    EXPECT_EQ(held->applicationId(), 1);
    EXPECT_EQ(manager->currentApplication()->applicationId(), 2);
}

TEST_F(RuntimeTest, StatusBarTapHandlersRunInOrderWithAnEmptyDictionary) {
    auto manager = ApplicationManager::instance();
    std::vector<int> calls;
    manager->addStatusBarTapHandler([&](const Dictionary& d) {
        EXPECT_TRUE(d.empty());
        calls.push_back(1);
    });
    manager->addStatusBarTapHandler([&](const Dictionary&) { calls.push_back(2); });
    manager->handleStatusBarTouchEvent();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

}  // namespace kestrane::test
