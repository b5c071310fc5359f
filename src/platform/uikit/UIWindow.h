#pragma once

#include <memory>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

class UIEvent;
class UIEventDispatcher;
class UIGestureRecognizer;

// The top of a view tree. The window delivers the events the application
// hands it (`sendEvent`): touches to the recognisers and views they began in,
// motions to the first responder.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;
    // A window, listed among the application's windows.
    static std::shared_ptr<UIWindow> create(CGRect frame);

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // The root's view becomes the window's content, filling it.
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // The window's event dispatch. Touch events: each touch that begins is hit
    // tested and given the recognisers of its view and the view's ancestors;
    // the recognisers see every change first, then the view (unless a
    // recogniser delays or cancels it). Motion events: the first responder,
    // or the window when there is none; unhandled, they climb the responder chain.
    // It runs the operation "sendEvent:" of the object run time's class
    // "UIWindow", whose own body is `dispatchEvent`.
    virtual void sendEvent(const std::shared_ptr<UIEvent>& event);
    void dispatchEvent(const std::shared_ptr<UIEvent>& event);

    // The tap count for a touch beginning now at `location` (window coordinates).
    int tapCountForTouchAt(CGPoint location, double timestamp) const;

    // --- called by gesture recognisers tracking this window's touches ---
    bool gestureRecognizerWantsToWin(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void gestureRecognizerDidChangeState(const std::shared_ptr<UIGestureRecognizer>& recognizer);

    std::string className() const override { return "UIWindow"; }

private:
    std::shared_ptr<UIViewController> rootViewController_;
    std::unique_ptr<UIEventDispatcher> dispatcher_;
};

}  // namespace platform::uikit
