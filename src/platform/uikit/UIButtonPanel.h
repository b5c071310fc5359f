#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform::uikit {

// What alerts and action sheets share: a title, numbered buttons, showing and
// dismissing. While shown the toolkit holds the panel (so a weak reference to
// it lives exactly as long as it is on screen, or until the process-wide state
// is reset). Showing: will-present at once,
// did-present on the next run loop turn. A user's tap on a button: clicked,
// then the dismissal. A dismissal: will-dismiss at once (the panel is no longer
// visible), did-dismiss on the next turn, then the toolkit lets it go.
class UIButtonPanel : public std::enable_shared_from_this<UIButtonPanel> {
public:
    static constexpr int kNoButton = -1;

    virtual ~UIButtonPanel() = default;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int addButtonWithTitle(std::string title);
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }

    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // What a user's tap on button `index` does.
    void tapButtonAtIndex(int index);

protected:
    void presentPanel();
    // The delegate calls of the concrete panel.
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void clickedButton(int) {}
    virtual void willDismiss(int) {}
    virtual void didDismiss(int) {}

    std::string title_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = kNoButton;
    int tag_ = 0;

private:
    bool visible_ = false;
};

}  // namespace platform::uikit
