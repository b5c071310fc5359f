#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform::uikit {

// The appearance store: values set for every bar of a kind (and every bar
// button item, by where it is contained), which bars and items made later
// read. Navigation bars, tab bars and tab bar items copy the values when they
// are made; bar button items read them when asked for their effective values,
// since they are made before they are placed.
struct UINavigationBarAppearance {
    std::optional<UIColor> barTintColor;
    std::optional<UIColor> tintColor;
    std::optional<UITextAttributes> titleTextAttributes;
    std::map<UIBarMetrics, std::shared_ptr<UIImage>> backgroundImages;
};

struct UITabBarAppearance {
    std::optional<UIColor> barTintColor;
    std::optional<UIColor> tintColor;
    std::optional<UIColor> selectedImageTintColor;
    std::shared_ptr<UIImage> backgroundImage;
    std::shared_ptr<UIImage> selectionIndicatorImage;
};

struct UITabBarItemAppearance {
    std::map<UIControlState, UITextAttributes> titleTextAttributes;
};

struct UIBarButtonItemAppearance {
    std::optional<UIColor> tintColor;
    std::map<UIControlState, UITextAttributes> titleTextAttributes;
    std::map<std::pair<UIControlState, UIBarMetrics>, std::shared_ptr<UIImage>> backButtonBackgroundImages;
};

class UIAppearance {
public:
    static UIAppearance& shared();

    UINavigationBarAppearance& navigationBar() { return navigationBar_; }
    UITabBarAppearance& tabBar() { return tabBar_; }
    UITabBarItemAppearance& tabBarItem() { return tabBarItem_; }
    // Bar button items anywhere (None) or when contained in a kind of container.
    UIBarButtonItemAppearance& barButtonItem(UIAppearanceContainer container = UIAppearanceContainer::None) {
        return barButtonItems_[container];
    }
    // The stores that apply to an item in `container`, most specific first.
    std::vector<const UIBarButtonItemAppearance*> barButtonItemStoresFor(UIAppearanceContainer container) const;

private:
    UINavigationBarAppearance navigationBar_;
    UITabBarAppearance tabBar_;
    UITabBarItemAppearance tabBarItem_;
    std::map<UIAppearanceContainer, UIBarButtonItemAppearance> barButtonItems_;
};

}  // namespace platform::uikit
