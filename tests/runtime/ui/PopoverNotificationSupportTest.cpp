#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objrt/ClassExtension.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "runtime/ui/UIPopoverControllerNotificationSupport.h"
#include "runtime/ui/UIPopoverPresentationControllerNotificationSupport.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::objrt;
using namespace platform::foundation;
using platform::uikit::UIView;
using platform::uikit::UIViewController;
using ViewRef = const std::shared_ptr<UIView>&;

// Stand-ins for the platform's popover classes, with the operations the
// extensions wrap, under names of their own.
struct FakePopover {
    std::vector<std::string>* log;
};
struct FakePresentation {
    std::vector<std::string>* log;
    std::shared_ptr<UIViewController> presenting;
};

class PopoverNotificationSupportTest : public RuntimeTest {
protected:
    void observe(const char* name, const void* sender = nullptr) {
        NotificationCenter::defaultCenter().addObserver(name, sender, [this](const Notification& n) {
            log.push_back("notified " + n.name);
            objects.push_back(n.object);
        });
    }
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

    std::vector<std::string> log;
    std::vector<std::any> objects;
};

TEST_F(PopoverNotificationSupportTest, ExtensionsLoadWithThePlatformsPopoverClasses) {
    EXPECT_EQ(ClassExtension::forClass("UIPopoverController").size(), 1u);
    EXPECT_EQ(ClassExtension::forClass("UIPopoverPresentationController").size(), 1u);
}

TEST_F(PopoverNotificationSupportTest, DismissalIsAnnouncedFirstThenRunsWithTheSameFlag) {
    auto cls = popoverClass(true);
    UIPopoverControllerNotificationSupport::installOn(cls);
    observe("UIPopoverController-dismissPopover");
    FakePopover popover{&log};
    send<void, bool>(*cls, popover, "dismissPopoverAnimated:", true);
    send<void, bool>(*cls, popover, "dismissPopoverAnimated:", false);
    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverController-dismissPopover", "dismissed animated=1",
                                             "notified UIPopoverController-dismissPopover", "dismissed animated=0"}));
    EXPECT_FALSE(objects[0].has_value());
}

TEST_F(PopoverNotificationSupportTest, NothingIsExchangedWithoutThePlatformsOperation) {
    auto cls = popoverClass(false);
    UIPopoverControllerNotificationSupport::installOn(cls);
    UIPopoverControllerNotificationSupport::installOn(nullptr);
    EXPECT_TRUE(cls->methodNames().empty());
}

TEST_F(PopoverNotificationSupportTest, DimmingViewTapsAreAnnouncedWithThePresentingController) {
    auto cls = Runtime::instance()->registerClass<FakePresentation>("TestPopoverPresentationController", nullptr);
    auto handler = implementation<FakePresentation, void, ViewRef>([](FakePresentation& p, ViewRef view) {
        p.log->push_back("handled tag " + std::to_string(view->tag()));
    });
    cls->addMethod("dimmingViewWasTapped:", handler, "v@:@");
    cls->addMethod("presentingViewController",
                   implementation<FakePresentation, std::shared_ptr<UIViewController>>(
                       [](FakePresentation& p) { return p.presenting; }),
                   "@@:");
    UIPopoverPresentationControllerNotificationSupport::installOn(cls);

    FakePresentation presentation{&log, std::make_shared<UIViewController>()};
    observe("UIPopoverPresentationController-dimmingViewWasTapped", presentation.presenting.get());
    auto dimming = UIView::create();
    dimming->setTag(7);
    send<void, ViewRef>(*cls, presentation, "dimmingViewWasTapped:", dimming);
    EXPECT_EQ(log, (std::vector<std::string>{"notified UIPopoverPresentationController-dimmingViewWasTapped",
                                             "handled tag 7"}));
    EXPECT_EQ(std::any_cast<std::shared_ptr<UIViewController>>(objects[0]), presentation.presenting);
}

}  // namespace
}  // namespace kestrane::test
