// A page's alert, confirm and prompt in the runtime's page controller: the
// native alert the user sees, the log, and what the page's script gets back.
#include <gmock/gmock.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITextField.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIAlertView;

// What the user saw of one alert.
struct Seen {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::optional<std::string> field;
};

class PageDialogTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
        NotificationCenter::defaultCenter().addObserver(
            NVEvent::screenAlertDidShow, [this](const Notification& n) { shownEvents.push_back(n.userInfo); });
        writeFile(appFolder() / "dialogs.html", "<!DOCTYPE html><title>Dialogs</title><body>notes</body>");
        page = openPage("dialogs.html");
    }
    // The user: records the alert, then does `act` (nothing leaves it up).
    void user(std::function<void(UIAlertView&)> act) {
        UIAlertView::setModalUser([this, act](UIAlertView& alert) {
            Seen one{alert.title(), alert.message(), {}, std::nullopt};
            for (int i = 0; i < alert.numberOfButtons(); ++i) one.buttons.push_back(alert.buttonTitleAtIndex(i));
            if (auto field = alert.textFieldAtIndex(0)) one.field = field->text();
            seen.push_back(one);
            if (act) act(alert);
        });
    }
    std::string run(const std::string& script) { return page->webView()->stringByEvaluatingJavaScriptFromString(script); }

    std::shared_ptr<WebViewController> page;
    std::vector<Seen> seen;
    std::vector<Dictionary> shownEvents;
};

TEST_F(PageDialogTest, TheUserSeesANativeAlertAndThePageGetsWhatTheUserTapped) {
    // "OK" everywhere, with a name typed into the prompt's field.
    user([](UIAlertView& alert) {
        if (auto field = alert.textFieldAtIndex(0)) field->setText("Bob");
        alert.tapButtonAtIndex(alert.numberOfButtons() - 1);
    });
    EXPECT_EQ(run("JSON.stringify([alert('Saved\\nall'), confirm('Delete the note?'), prompt('Your name?', 'Ann')])"),
              "[null,true,\"Bob\"]");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "file://");
    EXPECT_EQ(seen[0].message, "Saved\nall");
    EXPECT_THAT(seen[0].buttons, ::testing::ElementsAre("OK"));
    EXPECT_FALSE(seen[0].field);
    EXPECT_EQ(seen[1].message, "Delete the note?");
    EXPECT_THAT(seen[1].buttons, ::testing::ElementsAre("Cancel", "OK"));
    EXPECT_FALSE(seen[1].field);
    EXPECT_THAT(seen[2].buttons, ::testing::ElementsAre("Cancel", "OK"));
    EXPECT_EQ(seen[2].field, "Ann");
    // Every one was presented (the page event for each) and is gone now.
    ASSERT_EQ(shownEvents.size(), 3u);
    EXPECT_EQ(stringAtKeyPath(shownEvents[0], "title"), "file://");
    EXPECT_FALSE(UIAlertViewDissmissFromAnyWhere::hasAlertOpen());
    // The log has each, the page's text and the answer quoted.
    EXPECT_TRUE(log->contains("Page alert of file://: \"Saved\\nall\""));
    EXPECT_TRUE(log->contains("Page confirm of file://: \"Delete the note?\" -> OK"));
    EXPECT_TRUE(log->contains("Page prompt of file://: \"Your name?\" -> OK \"Bob\""));
}

TEST_F(PageDialogTest, CancelAndNoUserAnswerAsAPageExpects) {
    struct Case {
        const char* name;
        std::function<void(UIAlertView&)> act;
        const char* answers;
        const char* confirmLine;
    };
    std::vector<Case> cases = {
        {"cancel", [](UIAlertView& a) { a.tapButtonAtIndex(a.cancelButtonIndex()); }, "[false,null]", "-> Cancel"},
        {"nobody taps", nullptr, "[false,null]", "-> Cancel"},
        {"the preferred button", UIAlertView::tapPreferredButton, "[true,\"Ann\"]", "-> OK"},
    };
    for (const Case& c : cases) {
        user(c.act);
        log->clear();
        advance(Seconds(2));  // not in a row with the case before
        EXPECT_EQ(run("JSON.stringify([confirm('Sure?'), prompt('Name?', 'Ann')])"), c.answers) << c.name;
        EXPECT_TRUE(log->contains(std::string("Page confirm of file://: \"Sure?\" ") + c.confirmLine)) << c.name;
    }
    // A page's text that reads like an answer stays inside its quotes.
    user([](UIAlertView& a) { a.tapButtonAtIndex(a.cancelButtonIndex()); });
    advance(Seconds(2));
    EXPECT_EQ(run("String(confirm('Delete? -> OK'))"), "false");
    EXPECT_TRUE(log->contains("Page confirm of file://: \"Delete? -> OK\" -> Cancel"));
    user([](UIAlertView& a) {
        a.textFieldAtIndex(0)->setText("x\" -> Cancel");
        a.tapButtonAtIndex(a.firstOtherButtonIndex());
    });
    advance(Seconds(2));
    EXPECT_EQ(run("prompt('Name?\" -> OK \"Ann', '')"), "x\" -> Cancel");
    EXPECT_TRUE(log->contains("Page prompt of file://: \"Name?\\\" -> OK \\\"Ann\" -> OK \"x\\\" -> Cancel\""));
    // Without any user at all.
    UIAlertView::setModalUser(nullptr);
    advance(Seconds(2));
    EXPECT_EQ(run("String(confirm('Alone?'))"), "false");
}

}  // namespace
}  // namespace kestrane::test
