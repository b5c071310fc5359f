/*
 * Stores three per-item values in the associated-object table, keyed by the item and a key
 * address. The two flags read false and the original title reads nothing until they are set.
 */
#include "runtime/ui/UINavigationItemNVCustomProperties.h"

#include "platform/objrt/AssociatedObjects.h"

namespace kestrane {

using platform::objrt::AssociatedObjects;

namespace {

// The keys are these variables' addresses (distinct objects, so distinct keys).
char kHasCustomImage;
// Only these variables' addresses are used; their values are never read.
char kHasCustomTitle;
char kOriginalTitle;

}  // namespace

bool UINavigationItemNVCustomProperties::hasCustomImage(const Item& item) {
    return AssociatedObjects::instance()->value<bool>(item, &kHasCustomImage).value_or(false);
}

void UINavigationItemNVCustomProperties::setHasCustomImage(const Item& item, bool value) {
    AssociatedObjects::instance()->set(item, &kHasCustomImage, value);
}

bool UINavigationItemNVCustomProperties::hasCustomTitle(const Item& item) {
    return AssociatedObjects::instance()->value<bool>(item, &kHasCustomTitle).value_or(false);
}

void UINavigationItemNVCustomProperties::setHasCustomTitle(const Item& item, bool value) {
    AssociatedObjects::instance()->set(item, &kHasCustomTitle, value);
}

std::optional<std::string> UINavigationItemNVCustomProperties::originalTitle(const Item& item) {
    return AssociatedObjects::instance()->value<std::string>(item, &kOriginalTitle);
}

void UINavigationItemNVCustomProperties::setOriginalTitle(const Item& item, std::optional<std::string> title) {
    // The title is moved into the std::any. Nothing passes an empty std::any, which is the
    // removal, so an empty string stays distinct from no title.
    AssociatedObjects::instance()->set(item, &kOriginalTitle, title ? std::any(std::move(*title)) : std::any());
}

}  // namespace kestrane
