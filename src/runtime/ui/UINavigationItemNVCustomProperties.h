#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::uikit {
class UINavigationItem;
}

namespace kestrane {

// Three values kept on each navigation item (as associated objects) for the
// navigation-bar API and its styling: whether the page gave the item its own
// image or title, and the title it had before.
class UINavigationItemNVCustomProperties {
public:
    using Item = std::shared_ptr<platform::uikit::UINavigationItem>;

    // Absent reads false.
    static bool hasCustomImage(const Item& item);
    static void setHasCustomImage(const Item& item, bool value);
    static bool hasCustomTitle(const Item& item);
    static void setHasCustomTitle(const Item& item, bool value);
    // Absent reads nothing; setting nothing removes it.
    static std::optional<std::string> originalTitle(const Item& item);
    static void setOriginalTitle(const Item& item, std::optional<std::string> title);
};

}  // namespace kestrane
