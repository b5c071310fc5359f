/*
 * Tests EventService. It posts events synchronously through the default NotificationCenter, adding
 * the event name without its NV_ prefix to userInfo under name, and it checks page event names
 * against a fixed set. observe records every notification of one name in received, so each test
 * fires an event and then reads that vector.
 */
#include "runtime/core/EventService.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class EventServiceTest : public RuntimeTest {
protected:
    // Observes `event` and keeps what arrives.
    void observe(const std::string& event) {
        // The block captures this, so notifications append to this test's received vector.
        NotificationCenter::defaultCenter().addObserver(event, [this](const Notification& n) { received.push_back(n); });
    }
    std::vector<Notification> received;
};

// A plain object used only as a notification source and compared by pointer.
struct Source {
    int id = 0;
};

TEST_F(EventServiceTest, FiringPostsSynchronouslyWithTheCutNameAdded) {
    observe(NVEvent::tabDidChange);
    // received holds the notification as soon as fireEvent returns, which shows the post is
    // synchronous.
    EventService::instance()->fireEvent(NVEvent::tabDidChange, Dictionary{{"target", 1}, {"source", 0}});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "NV_tabdidchange");
    EXPECT_EQ(received[0].userInfo, (Dictionary{{"target", 1}, {"source", 0}, {"name", "tabdidchange"}}));
    // No source was passed, so the notification carries no object.
    EXPECT_FALSE(received[0].object.has_value());
}

TEST_F(EventServiceTest, AProducersNameParameterIsReplaced) {
    observe(NVEvent::layerDidChange);
    // A caller's own name entry is overwritten by the event's name, while other keys pass through
    // unchanged.
    EventService::instance()->fireEvent(NVEvent::layerDidChange, Dictionary{{"name", "mine"}, {"x", "y"}});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].userInfo, (Dictionary{{"name", "layerdidchange"}, {"x", "y"}}));
}

TEST_F(EventServiceTest, NoParametersGiveOnlyTheName) {
    observe(NVEvent::modalTransitionEnded);
    EventService::instance()->fireEvent(NVEvent::modalTransitionEnded);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].userInfo, (Dictionary{{"name", "modaltransitionended"}}));
}

TEST_F(EventServiceTest, TheSourceObjectTravelsWithTheNotification) {
    auto source = std::make_shared<Source>();
    auto other = std::make_shared<Source>();
    int fromSource = 0;
    // This observer is registered for source only, so the fire with other must not reach it:
    // fromSource ends at 1 while the unfiltered observer receives 2.
    NotificationCenter::defaultCenter().addObserver(NVEvent::webViewCreated, source.get(),
                                                    [&](const Notification&) { ++fromSource; });
    observe(NVEvent::webViewCreated);
    EventService::instance()->fireEvent(NVEvent::webViewCreated, {}, source);
    EventService::instance()->fireEvent(NVEvent::webViewCreated, {}, other);
    ASSERT_EQ(received.size(), 2u);
    // objectAs gives back the same shared pointer that was fired.
    EXPECT_EQ(received[0].objectAs<Source>(), source);
    EXPECT_EQ(fromSource, 1);
}

TEST_F(EventServiceTest, ValidPageEventsAreExactlyTheSixteen) {
    const char* valid[] = {"NV_layerdidchange",  "NV_layerwillchange", "NV_modaldidclose",      "NV_modaldidshow",
                           "NV_modalwillclose",  "NV_modalwillshow",   "NV_tabdidchange",       "NV_tabwillchange",
                           "NV_drawerwillshow",  "NV_drawerdidshow",   "NV_drawerwillclose",    "NV_drawerdidclose",
                           "NV_webviewcreated",  "NV_webviewpreloaded", "NV_webviewunloaded",   "NV_screenalertdidshow"};
    for (const char* name : valid) EXPECT_TRUE(EventService::isValidNVEvent(name)) << name;
    // Matching is exact and case-sensitive: a wrong case, a missing prefix, a trailing space, an
    // empty name, or modaltransitionended (an event outside the page set) all fail.
    for (const char* name : {"NV_modaltransitionended", "NV_LayerDidChange", "nv_layerdidchange", "NV_TABDIDCHANGE",
                             "layerdidchange", "NV_layerdidchange ", ""}) {
        EXPECT_FALSE(EventService::isValidNVEvent(name)) << name;
    }
}

}  // namespace
}  // namespace kestrane::test
