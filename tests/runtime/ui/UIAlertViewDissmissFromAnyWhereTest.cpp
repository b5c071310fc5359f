/*
 * Tests UIAlertViewDissmissFromAnyWhere. Once attached to alert presentation, it remembers the
 * last presented alert and announces each one through NVEvent::screenAlertDidShow with its title.
 * It can also dismiss the open alert from code as if one of its buttons were tapped. The fixture
 * attaches in SetUp, records every announcement's userInfo, and shares one RecordingDelegate so
 * that tests can check the delegate's calls in order.
 */
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIAlertView.h"
#include "runtime/core/EventService.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIAlertView;
using platform::uikit::UIAlertViewDelegate;
using Alerts = UIAlertViewDissmissFromAnyWhere;

// Keeps the delegate callbacks as strings, so the order of click and dismissal can be compared.
class RecordingDelegate : public UIAlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView&, int index) override {
        calls.push_back("clicked " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int index) override {
        calls.push_back("dismissed " + std::to_string(index));
    }
    std::vector<std::string> calls;
};

class UIAlertViewDissmissFromAnyWhereTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Alerts::attachToAlertPresentation();
        NotificationCenter::defaultCenter().addObserver(
            NVEvent::screenAlertDidShow, [this](const Notification& n) { events.push_back(n.userInfo); });
        delegate = std::make_shared<RecordingDelegate>();
    }

    std::shared_ptr<UIAlertView> show(const std::string& title) {
        auto alert = UIAlertView::create(title, "message", delegate, "Cancel", {"OK"});
        alert->show();
        // Without this wait the alert would not yet count as presented, and neither the record nor
        // the event would exist.
        runUntilIdle();  // did-present comes on the next turn
        return alert;
    }

    std::vector<Dictionary> events;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(UIAlertViewDissmissFromAnyWhereTest, EveryPresentedAlertIsRecordedAndAnnounced) {
    auto first = show("First");
    EXPECT_EQ(Alerts::lastShownAlert(), first);
    EXPECT_TRUE(Alerts::hasAlertOpen());
    auto second = show("Second");
    EXPECT_EQ(Alerts::lastShownAlert(), second);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Dictionary{{"title", "First"}, {"name", "screenalertdidshow"}}));
    EXPECT_EQ(events[1], (Dictionary{{"title", "Second"}, {"name", "screenalertdidshow"}}));

    Alerts::attachToAlertPresentation();  // once per process
    show("Third");
    // Attaching a second time adds no second hook, so the third alert gives one more event, not
    // two.
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(UIAlertViewDissmissFromAnyWhereTest, DismissingAnswersTheDelegateOnceAsForATap) {
    auto alert = show("Question");
    // Index 1 is the OK button; the delegate hears this as a click on that index.
    Alerts::dissmissWithButtonIndex(1, true);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(Alerts::hasAlertOpen());  // at once, although the toolkit still holds the alert
    // A second dismissal finds no open alert, so the delegate list keeps just one click and one
    // dismissal.
    Alerts::dissmissWithButtonIndex(0, true);
    runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
}

TEST_F(UIAlertViewDissmissFromAnyWhereTest, NothingHappensWithoutAnOpenAlert) {
    EXPECT_FALSE(Alerts::hasAlertOpen());
    // With nothing shown, dismissal does nothing.
    Alerts::dissmissWithButtonIndex(0, false);

    // Closed by the user: no longer open, and not answered a second time.
    auto alert = show("Tapped");
    alert->tapButtonAtIndex(0);
    EXPECT_FALSE(Alerts::hasAlertOpen());
    Alerts::dissmissWithButtonIndex(1, false);
    runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
    // The last shown alert is not kept alive: once the test drops its reference, it reads as null.
    alert.reset();
    EXPECT_FALSE(Alerts::lastShownAlert());
}

TEST_F(UIAlertViewDissmissFromAnyWhereTest, AnAlertWithoutDelegateIsDismissed) {
    // An alert with no delegate and no other button still has to be hidden by a dismissal.
    auto alert = UIAlertView::create("Alone", "", {}, "OK");
    alert->show();
    runUntilIdle();
    Alerts::dissmissWithButtonIndex(0, false);
    EXPECT_FALSE(alert->isVisible());
}

}  // namespace
}  // namespace kestrane::test
