#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIControl.h"

namespace platform::uikit {

// Segments side by side, at most one selected (-1: none). A tap on a segment
// selects it and sends value changed; selecting by program sends nothing.
class UISegmentedControl : public UIControl {
public:
    static constexpr int kNoSegment = -1;

    explicit UISegmentedControl(std::vector<std::string> titles, CGRect frame = CGRectZero)
        : UIControl(frame), titles_(std::move(titles)) {}
    static std::shared_ptr<UISegmentedControl> create(std::vector<std::string> titles, CGRect frame = CGRectZero) {
        return std::make_shared<UISegmentedControl>(std::move(titles), frame);
    }

    size_t numberOfSegments() const { return titles_.size(); }
    std::string titleForSegmentAtIndex(size_t index) const { return index < titles_.size() ? titles_[index] : ""; }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    // What a user's tap on segment `index` does.
    void tapSegmentAtIndex(size_t index);

    std::string className() const override { return "UISegmentedControl"; }

protected:
    void tapped(CGPoint location) override;

private:
    std::vector<std::string> titles_;
    int selected_ = kNoSegment;
};

}  // namespace platform::uikit
