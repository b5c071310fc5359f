#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIBarButtonItem.h"

namespace platform::uikit {

class UIView;

// What a navigation bar shows for one controller of a navigation stack: the
// title or a title view, the left and right bar button items (the first right
// item stands outermost), the back button item that the next controller's bar
// shows, and the back-button flags. An empty title is no title.
class UINavigationItem {
public:
    static std::shared_ptr<UINavigationItem> create(std::string title = {}) {
        auto item = std::make_shared<UINavigationItem>();
        item->title_ = std::move(title);
        return item;
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view) { titleView_ = std::move(view); }

    using Items = std::vector<std::shared_ptr<UIBarButtonItem>>;
    const Items& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(Items items, bool animated = false);
    const Items& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { backItem_ = std::move(item); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return leftItemsSupplementBackButton_; }
    void setLeftItemsSupplementBackButton(bool value) { leftItemsSupplementBackButton_ = value; }

    // Whether the last change of items or of the back button asked for animation.
    bool lastChangeAnimated() const { return lastChangeAnimated_; }

private:
    std::string title_;
    std::shared_ptr<UIView> titleView_;
    Items left_;
    Items right_;
    std::shared_ptr<UIBarButtonItem> backItem_;
    bool hidesBackButton_ = false;
    bool leftItemsSupplementBackButton_ = false;
    bool lastChangeAnimated_ = false;
};

}  // namespace platform::uikit
