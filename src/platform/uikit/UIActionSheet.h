/*
 * Declares the action sheet and its delegate protocol. Every delegate method has an empty default,
 * so a delegate overrides only what it needs. The sheet holds the delegate weakly and reports
 * clicks, presentation and dismissal through private overrides of UIButtonPanel's hooks.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButtonPanel.h"

namespace platform::uikit {

class UIActionSheet;
class UIView;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, int) {}
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int) {}
};

// A sheet of choices: the destructive button first, then the others, the
// cancel button last. Timing as UIButtonPanel.
class UIActionSheet : public UIButtonPanel {
public:
    // An empty cancel or destructive title leaves that button out, and its index getter then
    // answers kNoButton.
    static std::shared_ptr<UIActionSheet> create(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate,
                                                 std::string cancelButtonTitle,
                                                 std::string destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles = {});

    // Locking gives null once the delegate is destroyed, and every hook then does nothing.
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const { return firstOther_; }

    void showInView(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIView> shownInView() const { return shownIn_.lock(); }

private:
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;

    std::weak_ptr<UIActionSheetDelegate> delegate_;
    // Weak, so showing a sheet in a view never extends the view's life.
    std::weak_ptr<UIView> shownIn_;
    // Stays kNoButton unless create added a destructive button; firstOther_ likewise stays
    // kNoButton when there are no other titles.
    int destructiveIndex_ = kNoButton;
    int firstOther_ = kNoButton;
};

}  // namespace platform::uikit
