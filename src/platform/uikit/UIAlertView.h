#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButtonPanel.h"

namespace platform::uikit {

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, int) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, int) {}
};

// An alert: title, message and buttons (the cancel button first, then the
// others). Timing as UIButtonPanel. Besides its delegate, the process-wide
// presentation observers hear of every alert that did present.
class UIAlertView : public UIButtonPanel {
public:
    using PresentationObserver = std::function<void(UIAlertView&)>;

    static std::shared_ptr<UIAlertView> create(std::string title, std::string message,
                                               std::weak_ptr<UIAlertViewDelegate> delegate,
                                               std::string cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});

    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    int firstOtherButtonIndex() const { return firstOther_; }

    void show() { presentPanel(); }

    // Runs for every alert after its did-present, after its delegate.
    static void addPresentationObserver(PresentationObserver observer);

private:
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;

    std::string message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    int firstOther_ = kNoButton;
};

}  // namespace platform::uikit
