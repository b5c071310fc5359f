#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIControl.h"

namespace platform::uikit {

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
};

// A one-line text input. It edits while it is first responder (a tap makes it
// so): did-begin-editing and the keyboard on becoming it, did-end-editing on
// resigning, after which the keyboard goes unless another input took over.
class UITextField : public UIControl {
public:
    explicit UITextField(CGRect frame = CGRectZero) : UIControl(frame) {}
    static std::shared_ptr<UITextField> create(CGRect frame = CGRectZero) {
        return std::make_shared<UITextField>(frame);
    }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UITextFieldDelegate>& delegate) { delegate_ = delegate; }
    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextInput() const override { return true; }

    // What the user does: type text (appended; editing changed) and press return
    // (the delegate's should-return, then did-end-on-exit).
    void typeText(const std::string& text);
    void pressReturn();

    std::string className() const override { return "UITextField"; }

protected:
    void tapped(CGPoint) override { becomeFirstResponder(); }

private:
    std::string text_;
    std::string placeholder_;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    bool secure_ = false;
};

}  // namespace platform::uikit
