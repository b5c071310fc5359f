#pragma once

#include <memory>
#include <vector>

namespace platform::uikit {

class UIEvent;
class UITouch;

using UITouchList = std::vector<std::shared_ptr<UITouch>>;

enum class UIEventSubtype { None = 0, MotionShake = 1 };

// An object in the responder chain: views, view controllers and windows.
// Every default handler passes the call on to `nextResponder`, so an
// unhandled touch or motion climbs the chain until something takes it.
// The process has one first responder at a time (weak).
class UIResponder {
public:
    virtual ~UIResponder() = default;

    // The responder the chain continues with, or null at its end.
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const UITouchList& touches, UIEvent& event);
    virtual void touchesMoved(const UITouchList& touches, UIEvent& event);
    virtual void touchesEnded(const UITouchList& touches, UIEvent& event);
    virtual void touchesCancelled(const UITouchList& touches, UIEvent& event);

    virtual void motionBegan(UIEventSubtype motion, UIEvent& event);
    virtual void motionEnded(UIEventSubtype motion, UIEvent& event);
    virtual void motionCancelled(UIEventSubtype motion, UIEvent& event);

    // First responder. Becoming it asks `canBecomeFirstResponder` and makes the
    // previous one resign first (a previous one that refuses keeps the status).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Text inputs bring up the keyboard while they are first responder.
    virtual bool isTextInput() const { return false; }

    // The current first responder of the process, if any.
    static std::shared_ptr<UIResponder> firstResponder();
    // Forgets the first responder without asking it (a forced end of editing).
    static void clearFirstResponder();

protected:
    // This object as a shared pointer (views and controllers answer from shared_from_this).
    virtual std::shared_ptr<UIResponder> responderPointer() = 0;
};

}  // namespace platform::uikit
