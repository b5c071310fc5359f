/*
 * Tests UIKit controls by driving them through a full-screen key window. Taps and drags from
 * TouchSequence reach buttons, switches, segmented controls and text fields. The fixture's watch
 * helper turns each control event into a "<name> <event>" string in record, so a test can compare
 * the exact order in which events fire. Text fields are also checked against their delegate,
 * first-responder changes and the keyboard notifications from the default notification center,
 * with advance moving the runtime clock forward. Later cases cover endEditing over a subtree,
 * scroll view offsets, image views and spinners, and decoding pictures from bytes.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "support/PictureFiles.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::Seconds;

namespace {

// SetUp gives each test a fresh key window. Tests clear record by hand between the phases of one
// test.
class ControlsTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        // The window is key and visible before any test adds subviews, so every control below sits
        // in a shown key window.
        window->makeKeyAndVisible();
    }

    // Writes "<name> <event>" for the events of `control`.
    void watch(UIControl& control, const std::string& name) {
        // Each pair maps one event mask to its label, and one target is added per mask. A control
        // that sends two events for one touch therefore writes two entries, in the order it sends
        // them.
        const std::pair<unsigned, const char*> events[] = {
            {UIControlEventTouchDown, "down"},          {UIControlEventTouchUpInside, "up inside"},
            {UIControlEventTouchUpOutside, "up outside"}, {UIControlEventValueChanged, "changed"},
            {UIControlEventEditingDidBegin, "began"},   {UIControlEventEditingDidEnd, "ended"},
            {UIControlEventEditingChanged, "edited"},   {UIControlEventEditingDidEndOnExit, "exit"}};
        for (auto& [mask, label] : events)
            control.addTarget([this, name, label = std::string(label)](UIControl&) {
                record.push_back(name + " " + label);
            }, mask);
    }

    // Every watched control writes into this one list, so entries from different controls
    // interleave in the order they fire.
    std::vector<std::string> record;
    std::shared_ptr<UIWindow> window;
};

TEST_F(ControlsTest, AButtonTappedInsideSendsTouchUpInsideAndOutsideSendsOutside) {
    auto button = UIButton::create(CGRect(10, 10, 100, 40));
    window->addSubview(button);
    watch(*button, "button");
    TouchSequence::tap(window, CGPoint{20, 20});
    // The drag starts at (20,20) inside the 100 x 40 button at (10,10) and ends at (300,300),
    // outside it. It writes down, then up outside.
    TouchSequence(window).begin(CGPoint{20, 20}).end(CGPoint{300, 300});
    EXPECT_EQ(record, (std::vector<std::string>{"button down", "button up inside", "button down",
                                                "button up outside"}));
    record.clear();
    // A disabled button must send no events at all, not even touch down.
    button->setEnabled(false);
    TouchSequence::tap(window, CGPoint{20, 20});
    EXPECT_TRUE(record.empty());
}

// Disabled has no title of its own, so it falls back to the Normal one. Highlighted keeps its own
// title.
TEST_F(ControlsTest, AButtonsTitleForAStateFallsBackToNormal) {
    auto button = UIButton::create();
    button->setTitle("Go", UIControlStateNormal);
    button->setTitle("Going", UIControlStateHighlighted);
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Go");
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Going");
    // currentTitle follows the state the button is in now, here highlighted.
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "Going");
}

// Setting a value from code sends no ValueChanged. Each tap sends exactly one.
TEST_F(ControlsTest, SwitchesAndSegmentsChangeByTapButNotByProgram) {
    auto toggle = UISwitch::create(CGRect(0, 100, 50, 30));
    auto segments = UISegmentedControl::create({"URL", "PIN"}, CGRect(0, 200, 200, 30));
    window->addSubview(toggle);
    window->addSubview(segments);
    watch(*toggle, "switch");
    watch(*segments, "segments");
    toggle->setOn(true);
    segments->setSelectedSegmentIndex(0);
    EXPECT_TRUE(record.empty());
    // (10,110) lies inside the switch at (0,100,50,30). The tap flips it from the on state set
    // above to off.
    TouchSequence::tap(window, CGPoint{10, 110});
    EXPECT_FALSE(toggle->isOn());
    // Two segments share 200 points here, and x = 150 lies past the middle, so the tap picks index
    // 1.
    TouchSequence::tap(window, CGPoint{150, 210});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(std::count(record.begin(), record.end(), "switch changed"), 1);
    EXPECT_EQ(std::count(record.begin(), record.end(), "segments changed"), 1);
    segments->setSelectedSegmentIndex(5);  // out of range: kept
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
}

// Follows one field from a tap, through typing and return, to handing focus to another field and
// ending all editing. It checks how control events, delegate calls and keyboard notifications
// interleave.
TEST_F(ControlsTest, ATextFieldEditsAsFirstResponderAndBringsTheKeyboard) {
    // The delegate writes into the same record as watch, so its calls can be ordered against the
    // control events. returns sets what textFieldShouldReturn answers.
    struct Delegate : UITextFieldDelegate {
        std::vector<std::string>* record = nullptr;
        bool returns = true;
        void textFieldDidBeginEditing(UITextField&) override { record->push_back("delegate began"); }
        bool textFieldShouldReturn(UITextField&) override {
            record->push_back("delegate return");
            return returns;
        }
        void textFieldDidEndEditing(UITextField&) override { record->push_back("delegate ended"); }
    };
    auto delegate = std::make_shared<Delegate>();
    // A raw pointer into the fixture; it stays valid because the fixture outlives the test body.
    delegate->record = &record;
    auto host = UITextField::create(CGRect(0, 100, 200, 30));
    auto pin = UITextField::create(CGRect(0, 150, 200, 30));
    host->setDelegate(delegate);
    window->addSubview(host);
    window->addSubview(pin);
    watch(*host, "host");
    // Each keyboard notification writes its name and the y of its end frame, truncated to int, so
    // show and hide frames can be told apart.
    for (auto name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
                      UIKeyboardDidHideNotification})
        NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
            auto end = UIKeyboard::rectFromUserInfo(n.userInfo, UIKeyboardFrameEndUserInfoKey);
            record.push_back(n.name + " " + std::to_string(int(end.y())));
        });

    // The tap hits host. Touch down comes first, then the delegate's and the control's begin, then
    // will-show, and up inside comes last, so editing starts before the touch ends.
    TouchSequence::tap(window, CGPoint{10, 110});
    EXPECT_TRUE(host->isFirstResponder());
    EXPECT_EQ(record, (std::vector<std::string>{"host down", "delegate began", "host began",
                                                "UIKeyboardWillShowNotification 451", "host up inside"}));
    // DidShow is posted only after the clock moves on.
    advance(Seconds(0.25));
    EXPECT_EQ(record.back(), "UIKeyboardDidShowNotification 451");

    record.clear();
    // Typing sends one edited event for the whole string. On return the delegate is asked, answers
    // true here, and the field then sends exit without changing its text.
    host->typeText("example.org");
    host->pressReturn();
    EXPECT_EQ(host->text(), "example.org");
    EXPECT_EQ(record, (std::vector<std::string>{"host edited", "delegate return", "host exit"}));

    // Moving to another field keeps the keyboard up.
    record.clear();
    ASSERT_TRUE(pin->becomeFirstResponder());
    advance(Seconds(1));
    // pin is neither watched nor delegated, so only host's end events appear. No show or hide
    // notification follows, even a second later.
    EXPECT_EQ(record, (std::vector<std::string>{"delegate ended", "host ended"}));
    EXPECT_TRUE(UIKeyboard::shared().isVisible());

    record.clear();
    // Even the non-forced call resigns pin. Will-hide comes at once and did-hide after the clock
    // runs.
    window->endEditing(false);
    advance(Seconds(0.25));
    EXPECT_EQ(record, (std::vector<std::string>{"UIKeyboardWillHideNotification 667",
                                                "UIKeyboardDidHideNotification 667"}));
    EXPECT_FALSE(pin->isFirstResponder());
}

// endEditing resigns the first responder only when it lies inside the receiver's subtree, and
// returns whether it did.
TEST_F(ControlsTest, EndEditingReachesOnlyTheViewsSubtree) {
    auto inside = UIView::create(CGRect(0, 0, 100, 100));
    auto field = UITextField::create();
    auto other = UITextField::create();
    inside->addSubview(field);
    window->addSubview(inside);
    window->addSubview(other);
    other->becomeFirstResponder();
    // other is a sibling of inside, not a descendant, so even a forced call leaves it first
    // responder and returns false.
    EXPECT_FALSE(inside->endEditing(true));
    EXPECT_TRUE(other->isFirstResponder());
    field->becomeFirstResponder();
    // field is a child of inside, so the non-forced call resigns it and no responder is left.
    EXPECT_TRUE(inside->endEditing(false));
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
}

TEST_F(ControlsTest, AScrollViewsOffsetMovesItsContent) {
    auto scroll = UIScrollView::create(CGRect(0, 0, 100, 100));
    auto content = UIView::create(CGRect(0, 0, 100, 400));
    scroll->addSubview(content);
    window->addSubview(scroll);
    scroll->setContentInset(UIEdgeInsets{64, 0, 49, 0});
    scroll->setContentOffset(CGPoint{0, 150});
    EXPECT_EQ(scroll->contentOffset(), (CGPoint{0, 150}));
    // An offset of 150 moves the content up by 150, so its point (0,160) shows at window (0,10).
    EXPECT_EQ(content->convertPointToView(CGPoint{0, 160}, window), (CGPoint{0, 10}));
    // The content now spans window y -150 to 250, so it still covers (5,5) and takes the hit.
    EXPECT_EQ(window->hitTest(CGPoint{5, 5}), content);
    EXPECT_EQ(scroll->decelerationRate(), UIScrollView::UIScrollViewDecelerationRateNormal);
}

TEST_F(ControlsTest, ImageViewsAndSpinnersTakeNoTouchesAndSpinnersHideWhenStopped) {
    auto image = UIImage::imageWithSize({40, 20}, 2);
    auto imageView = UIImageView::create(image);
    // The image view takes its frame from the image, placed at the origin, and turns user
    // interaction off.
    EXPECT_EQ(imageView->frame(), CGRect(0, 0, 40, 20));
    EXPECT_FALSE(imageView->isUserInteractionEnabled());
    auto spinner = UIActivityIndicatorView::create(CGRect(0, 0, 20, 20), UIActivityIndicatorViewStyle::Gray);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
}

TEST_F(ControlsTest, ASixteenBitPictureDecodesToItsTonesInEightBits) {
    // Mid grey in 16 bits (0x8000) is 128 in 8 bits, not clipped to white.
    auto image = UIImage::decodedImageWithData(pictures::grey16PNG(6, 3, 0x8000));
    ASSERT_TRUE(image);
    // 6 x 3 pixels give 18 samples, so the decoded grey picture keeps one 8-bit sample per pixel.
    EXPECT_EQ(image->pixelSize(), (CGSize{6, 3}));
    ASSERT_EQ(image->pixels().size(), 18u);
    // A slack of one allows for rounding when 16 bits drop to 8.
    for (unsigned char sample : image->pixels()) EXPECT_NEAR(int(sample), 128, 1);
}

// Only PNG, GIF and JPEG headers give an image, sized from that header. Plain text, empty input
// and a PNG header cut to 20 bytes give null.
TEST_F(ControlsTest, ImagesComeFromPngJpegAndGifFilesOnly) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x50\0\0\0\x20", 24);
    std::string gif("GIF89a\x10\0\x08\0", 10);
    std::string jpeg("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08\0\x30\0\x40\x03", 19);
    struct Case {
        const char* name;
        std::string bytes;
        bool image;
        CGSize size;
    } cases[] = {{"png", png, true, {80, 32}},
                 {"gif", gif, true, {16, 8}},
                 {"jpeg", jpeg, true, {64, 48}},
                 {"text", "hello", false, {}},
                 {"empty", "", false, {}},
                 {"truncated png", png.substr(0, 20), false, {}}};
    // Each case reports its name on failure. The size is compared only when an image came back.
    for (auto& c : cases) {
        auto image = UIImage::imageWithData(c.bytes);
        EXPECT_EQ(image != nullptr, c.image) << c.name;
        if (image) {
            EXPECT_EQ(image->size(), c.size) << c.name;
        }
    }
    // A file that does not exist gives null.
    EXPECT_EQ(UIImage::imageWithContentsOfFile((home->path() / "missing.png").string()), nullptr);
    // The copy made by imageWithRenderingMode reports the mode it was asked for. Its source is the
    // bare PNG header from above.
    auto tinted = UIImage::imageWithData(png)->imageWithRenderingMode(UIImage::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(tinted->renderingMode(), UIImage::RenderingMode::AlwaysOriginal);
}

}  // namespace
}  // namespace kestrane::test
