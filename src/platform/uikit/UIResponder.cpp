/*
 * The default touch and motion handlers forward each call to nextResponder, so the call ends
 * wherever the chain ends. First-responder status lives in one weak slot held by
 * foundation::Instances. becomeFirstResponder makes the current holder resign before taking the
 * slot, and isFirstResponder compares the slot's locked pointer with this.
 */
#include "platform/uikit/UIResponder.h"

#include "platform/foundation/Instances.h"

namespace platform::uikit {

namespace {
// The process's first responder; weak, so a responder that goes away stops being it.
struct FirstResponderSlot {
    std::weak_ptr<UIResponder> responder;
};

// The slot is fetched from foundation::Instances on each use, so clearing that shared state also
// forgets the first responder.
FirstResponderSlot& slot() { return *foundation::Instances::get<FirstResponderSlot>(); }
}  // namespace

void UIResponder::touchesBegan(const UITouchList& touches, UIEvent& event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchList& touches, UIEvent& event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchList& touches, UIEvent& event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchList& touches, UIEvent& event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

void UIResponder::motionBegan(UIEventSubtype motion, UIEvent& event) {
    if (auto next = nextResponder()) next->motionBegan(motion, event);
}

void UIResponder::motionEnded(UIEventSubtype motion, UIEvent& event) {
    if (auto next = nextResponder()) next->motionEnded(motion, event);
}

void UIResponder::motionCancelled(UIEventSubtype motion, UIEvent& event) {
    if (auto next = nextResponder()) next->motionCancelled(motion, event);
}

// The steps run in order: a responder that already holds the status returns true without asking
// canBecomeFirstResponder; otherwise it must be able to become first responder, and the current
// holder must resign.
bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto current = firstResponder()) {
        // A holder that refuses to resign leaves the slot unchanged, and this call fails.
        if (!current->resignFirstResponder()) return false;
    }
    slot().responder = responderPointer();
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Resigning when not first responder succeeds without asking canResignFirstResponder.
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    slot().responder.reset();
    return true;
}

// An expired slot locks to null, so after the holder is destroyed no object reports itself as
// first responder.
bool UIResponder::isFirstResponder() const { return firstResponder().get() == this; }

std::shared_ptr<UIResponder> UIResponder::firstResponder() { return slot().responder.lock(); }

void UIResponder::clearFirstResponder() { slot().responder.reset(); }

}  // namespace platform::uikit
