/*
 * Tests UINavigationItemNVCustomProperties, three per-item values stored as associated objects on
 * a UINavigationItem. Unset values read as false or empty. Setting one item's values leaves
 * another item's alone. Passing nullopt clears the original title.
 */
#include "runtime/ui/UINavigationItemNVCustomProperties.h"

#include <gtest/gtest.h>

#include "platform/objrt/AssociatedObjects.h"
#include "platform/uikit/UINavigationItem.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using platform::uikit::UINavigationItem;
using Properties = UINavigationItemNVCustomProperties;

class UINavigationItemNVCustomPropertiesTest : public RuntimeTest {};

TEST_F(UINavigationItemNVCustomPropertiesTest, AbsentValuesReadAsNoAndNothing) {
    auto item = UINavigationItem::create("Title");
    EXPECT_FALSE(Properties::hasCustomImage(item));
    EXPECT_FALSE(Properties::hasCustomTitle(item));
    EXPECT_FALSE(Properties::originalTitle(item));
}

TEST_F(UINavigationItemNVCustomPropertiesTest, EachItemKeepsItsOwnThreeValues) {
    auto first = UINavigationItem::create("First");
    auto second = UINavigationItem::create("Second");
    Properties::setHasCustomImage(first, true);
    Properties::setHasCustomTitle(second, true);
    Properties::setOriginalTitle(first, "Before");

    EXPECT_TRUE(Properties::hasCustomImage(first));
    EXPECT_FALSE(Properties::hasCustomTitle(first));
    EXPECT_EQ(Properties::originalTitle(first), "Before");
    EXPECT_FALSE(Properties::hasCustomImage(second));
    EXPECT_TRUE(Properties::hasCustomTitle(second));
    EXPECT_FALSE(Properties::originalTitle(second));

    Properties::setHasCustomImage(first, false);
    Properties::setOriginalTitle(first, std::nullopt);
    EXPECT_FALSE(Properties::hasCustomImage(first));
    EXPECT_FALSE(Properties::originalTitle(first));
}

TEST_F(UINavigationItemNVCustomPropertiesTest, ValuesGoWithTheItem) {
    auto objects = platform::objrt::AssociatedObjects::instance();
    {
        auto item = UINavigationItem::create();
        Properties::setOriginalTitle(item, "Gone soon");
        // The one value set makes one associated object. It goes when the item is destroyed at the
        // end of the scope, so the count returns to zero.
        EXPECT_EQ(objects->objectCount(), 1u);
    }
    EXPECT_EQ(objects->objectCount(), 0u);
}

}  // namespace
}  // namespace kestrane::test
