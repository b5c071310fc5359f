/*
 * Checks the two extensions that post a notification before a popover operation runs: the
 * dismissal of a popover controller, and the tap on a presentation controller's dimming view. Most
 * cases register a class in the object runtime with a plain struct as its instance type. They add
 * the wrapped operation as a method that appends to the fixture's log, install the extension on
 * that class and send the selector. Observers append the notification name to the same log and
 * keep its object, so one vector shows both the order and the sender. The last two cases drive the
 * toolkit's own popover classes, which carry the extensions already.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objrt/ClassExtension.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/UIPopoverControllerNotificationSupport.h"
#include "runtime/ui/UIPopoverPresentationControllerNotificationSupport.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::objrt;
using namespace platform::foundation;
using namespace platform::uikit;
using ViewRef = const std::shared_ptr<UIView>&;

// Stand-ins for the platform's popover classes, with the operations the
// extensions wrap, under names of their own.
struct FakePopover {
    // Points at the fixture's log, so the added method implementations and the observers append to
    // one shared sequence.
    std::vector<std::string>* log;
};
struct FakePresentation {
    std::vector<std::string>* log;
    // What the added presentingViewController method returns; left null to check a tap with no
    // presenter.
    std::shared_ptr<UIViewController> presenting;
};

class PopoverNotificationSupportTest : public RuntimeTest {
protected:
    // Observes `name`, and only posts from `sender` when one is given. Each delivery appends
    // "notified <name>" to the log and keeps the notification's object, which is empty when the
    // post carried none.
    void observe(const char* name, const void* sender = nullptr) {
        NotificationCenter::defaultCenter().addObserver(name, sender, [this](const Notification& n) {
            log.push_back("notified " + n.name);
            objects.push_back(n.object);
        });
    }
    // Registers "TestPopoverController" over FakePopover. With `withDismissal` it gains a
    // dismissPopoverAnimated: method taking a char-encoded bool ("v@:c") that logs the flag as 1
    // or 0.
    ClassRef popoverClass(bool withDismissal) {
        auto cls = Runtime::instance()->registerClass<FakePopover>("TestPopoverController", nullptr);
        if (withDismissal) {
            auto dismiss = implementation<FakePopover, void, bool>([](FakePopover& p, bool animated) {
                p.log->push_back(std::string("dismissed animated=") + (animated ? "1" : "0"));
            });
            cls->addMethod("dismissPopoverAnimated:", dismiss, "v@:c");
        }
        return cls;
    }

    // Filled in call order by both the observers and the method implementations, so equality
    // checks prove which came first.
    std::vector<std::string> log;
    std::vector<std::any> objects;
};

TEST_F(PopoverNotificationSupportTest, ExtensionsLoadWithThePlatformsPopoverClasses) {
    // Each of the two platform class names has exactly one extension registered for it.
    EXPECT_EQ(ClassExtension::forClass("UIPopoverController").size(), 1u);
    EXPECT_EQ(ClassExtension::forClass("UIPopoverPresentationController").size(), 1u);
}

TEST_F(PopoverNotificationSupportTest, DismissalIsAnnouncedFirstThenRunsWithTheSameFlag) {
    auto cls = popoverClass(true);
    UIPopoverControllerNotificationSupport::installOn(cls);
    observe("UIPopoverController-dismissPopover");
    FakePopover popover{&log};
    // Two sends, true then false, give four log entries. The notification comes before each
    // dismissal, and the wrapped original still receives the flag it was sent.
    send<void, bool>(*cls, popover, "dismissPopoverAnimated:", true);
    send<void, bool>(*cls, popover, "dismissPopoverAnimated:", false);
    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverController-dismissPopover", "dismissed animated=1",
                                             "notified UIPopoverController-dismissPopover", "dismissed animated=0"}));
    // The dismissal notification is posted without an object.
    EXPECT_FALSE(objects[0].has_value());
}

TEST_F(PopoverNotificationSupportTest, NothingIsExchangedWithoutThePlatformsClassOrOperation) {
    using Install = void (*)(const ClassRef&);
    const struct {
        const char* extension;
        Install install;
    } cases[] = {
        {"popover controller", &UIPopoverControllerNotificationSupport::installOn},
        {"popover presentation controller", &UIPopoverPresentationControllerNotificationSupport::installOn},
    };
    // Each extension is installed on a class that lacks the wrapped method, then on a null class.
    // Neither call adds a method, so the class's method list stays empty.
    for (const auto& c : cases) {
        auto cls = Runtime::instance()->registerClass<FakePresentation>(std::string("Bare ") + c.extension, nullptr);
        c.install(cls);
        c.install(nullptr);
        EXPECT_TRUE(cls->methodNames().empty()) << c.extension;
    }
}

TEST_F(PopoverNotificationSupportTest, DimmingViewTapsAreAnnouncedWithThePresentingController) {
    auto cls = Runtime::instance()->registerClass<FakePresentation>("TestPopoverPresentationController", nullptr);
    // Logs the tapped view's tag, so seeing 7 proves the same view reached the original handler.
    auto handler = implementation<FakePresentation, void, ViewRef>([](FakePresentation& p, ViewRef view) {
        p.log->push_back("handled tag " + std::to_string(view->tag()));
    });
    cls->addMethod("dimmingViewWasTapped:", handler, "v@:@");
    // Lets the extension read the presenter from the presentation controller when it posts.
    cls->addMethod("presentingViewController",
                   implementation<FakePresentation, std::shared_ptr<UIViewController>>(
                       [](FakePresentation& p) { return p.presenting; }),
                   "@@:");
    UIPopoverPresentationControllerNotificationSupport::installOn(cls);

    FakePresentation presentation{&log, std::make_shared<UIViewController>()};
    // Keyed on the presenter, so this observer fires only if the extension posts with that
    // controller as sender.
    observe("UIPopoverPresentationController-dimmingViewWasTapped", presentation.presenting.get());
    auto dimming = UIView::create();
    dimming->setTag(7);
    send<void, ViewRef>(*cls, presentation, "dimmingViewWasTapped:", dimming);
    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverPresentationController-dimmingViewWasTapped",
                                             "handled tag 7"}));
    // The notification's object is the presenting controller itself.
    EXPECT_EQ(std::any_cast<std::shared_ptr<UIViewController>>(objects[0]), presentation.presenting);
}

TEST_F(PopoverNotificationSupportTest, WithoutAPresentingControllerTheTapIsAnnouncedWithoutObject) {
    auto cls = Runtime::instance()->registerClass<FakePresentation>("TestBarePresentationController", nullptr);
    cls->addMethod("dimmingViewWasTapped:",
                   implementation<FakePresentation, void, ViewRef>(
                       [](FakePresentation& p, ViewRef) { p.log->push_back("handled"); }),
                   "v@:@");
    UIPopoverPresentationControllerNotificationSupport::installOn(cls);
    // Observed by name alone, since a post with no sender could not match a sender-keyed observer.
    observe(UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification);
    FakePresentation presentation{&log, nullptr};
    send<void, ViewRef>(*cls, presentation, "dimmingViewWasTapped:", UIView::create());
    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverPresentationController-dimmingViewWasTapped",
                                             "handled"}));
    // With a null presenter the tap is still announced and handled, but the notification has no
    // object.
    EXPECT_FALSE(objects[0].has_value());
}

// The toolkit's own classes, loaded by the run time with the extensions.

TEST_F(PopoverNotificationSupportTest, TheToolkitsPopoverAnnouncesEveryDismissalWhileItIsStillShown) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    auto popover = UIPopoverController::create(std::make_shared<UIViewController>());
    std::vector<bool> visibleWhenNotified;
    // Reads the popover's visibility at the moment of each post, to prove the post comes while the
    // popover is still on screen.
    NotificationCenter::defaultCenter().addObserver(
        UIPopoverControllerNotificationSupport::kDismissPopoverNotification, [&](const Notification& n) {
            visibleWhenNotified.push_back(popover->isPopoverVisible());
            objects.push_back(n.object);
        });

    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    // Dismissed by the program.
    popover->dismissPopoverAnimated(true);  // by the program
    EXPECT_FALSE(popover->isPopoverVisible());
    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    // Dismissed as if by the user's tap outside.
    popover->userDismiss();  // by the user's tap outside
    EXPECT_FALSE(popover->isPopoverVisible());

    // Both kinds of dismissal posted while the popover was still visible, and neither post carried
    // an object.
    EXPECT_EQ(visibleWhenNotified, (std::vector<bool>{true, true}));
    for (const auto& object : objects) EXPECT_FALSE(object.has_value());
    auto cls = Runtime::instance()->classNamed("UIPopoverController");
    // The extension left its own method named "swizzled_method:" on the toolkit's class.
    EXPECT_TRUE(cls->ownMethod("swizzled_method:"));
}

namespace {
// A presenter that records the dismissal requests it receives.
class RequestRecordingController : public UIViewController {
public:
    // Logs each dismissal request with its animated flag, then runs the base behaviour so the
    // presentation really ends.
    explicit RequestRecordingController(std::vector<std::string>& log) : log_(log) {}
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override {
        log_.push_back(std::string("dismissal requested, animated=") + (animated ? "1" : "0"));
        UIViewController::dismissViewControllerAnimated(animated, std::move(completion));
    }

private:
    std::vector<std::string>& log_;
};
}  // namespace

TEST_F(PopoverNotificationSupportTest, ATapOnTheDimmingViewIsAnnouncedWithThePresenterBeforeTheDismissal) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto presenter = std::make_shared<RequestRecordingController>(log);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto other = std::make_shared<UIViewController>();
    auto content = std::make_shared<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    // Presented without animation, then the loop runs idle, so the popover is in place before the
    // tap.
    presenter->presentViewController(content, false);
    runUntilIdle();

    // Keyed on the presenter; a second observer keyed on another controller must see nothing.
    observe(UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification, presenter.get());
    int forOthers = 0;
    NotificationCenter::defaultCenter().addObserver(
        UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification, other.get(),
        [&](const Notification&) { ++forOthers; });
    // The tap posts first and then asks the presenter to dismiss, animated, as the log order
    // shows.
    content->popoverPresentationController()->tapDimmingView();

    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverPresentationController-dimmingViewWasTapped",
                                             "dismissal requested, animated=1"}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(std::any_cast<std::shared_ptr<UIViewController>>(objects[0]), presenter);
    EXPECT_EQ(forOthers, 0);
    // 0.4 s covers the animated dismissal, after which the presenter presents nothing.
    advance(platform::foundation::Seconds(0.4));
    EXPECT_FALSE(presenter->presentedViewController());
}

}  // namespace
}  // namespace kestrane::test
