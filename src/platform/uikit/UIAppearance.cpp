/*
 * Holds the process-wide appearance store and resolves which bar button item stores apply to an
 * item, nearest container first.
 */
#include "platform/uikit/UIAppearance.h"

#include "platform/foundation/Instances.h"

namespace platform::uikit {

UIAppearance& UIAppearance::shared() { return *foundation::Instances::get<UIAppearance>(); }

std::vector<const UIBarButtonItemAppearance*> UIAppearance::barButtonItemStoresFor(
    UIAppearanceContainer container) const {
    // A bar inside a navigation controller is contained in both; the bar is the nearer container.
    std::vector<UIAppearanceContainer> order;
    // Lookup order: NavigationBar gives NavigationBar, NavigationController, None; any other
    // container gives that container, then None; None gives only None.
    if (container == UIAppearanceContainer::NavigationBar)
        order = {UIAppearanceContainer::NavigationBar, UIAppearanceContainer::NavigationController};
    else if (container != UIAppearanceContainer::None)
        order = {container};
    // None always comes last, so values set for a container are found before general ones.
    order.push_back(UIAppearanceContainer::None);
    std::vector<const UIBarButtonItemAppearance*> stores;
    for (auto c : order) {
        auto it = barButtonItems_.find(c);
        // Stores that were never written are skipped, so the result may be empty or shorter than
        // the order.
        if (it != barButtonItems_.end()) stores.push_back(&it->second);
    }
    return stores;
}

}  // namespace platform::uikit
