/*
 * Tests the shared appearance store. Values written to it are copied into bars and items when they
 * are created, not into ones that already exist, and an object's own settings override them. For
 * bar button items the store is split by container, and a lookup takes the most specific container
 * that holds a value before falling back to the generic entry.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;

namespace {
class AppearanceTest : public RuntimeTest {};

const UIColor red = UIColor::colorWithRGBA(1, 0, 0, 1);
const UIColor green = UIColor::colorWithRGBA(0, 1, 0, 1);
const UIColor blue = UIColor::colorWithRGBA(0, 0, 1, 1);

// before is made while the store is empty and stays empty. after copies tint, title attributes and
// the landscape image, and a metrics value with no stored image gives null. Clearing after's tint
// leaves the store's red as it was.
TEST_F(AppearanceTest, ANavigationBarMadeLaterReadsTheStoredValuesOneMadeBeforeDoesNot) {
    auto before = UINavigationBar::create(CGRect(0, 0, 320, 44));
    auto& look = UIAppearance::shared().navigationBar();
    look.barTintColor = red;
    look.titleTextAttributes = UITextAttributes{green, UIFont{"Helvetica", 18}, NSShadow{blue, {1, 1}, 2}};
    auto image = UIImage::imageWithSize({320, 44});
    look.backgroundImages[UIBarMetrics::LandscapePhone] = image;

    auto after = UINavigationBar::create(CGRect(0, 0, 320, 44));
    EXPECT_EQ(after->barTintColor(), red);
    EXPECT_EQ(after->titleTextAttributes().foregroundColor, green);
    EXPECT_EQ(after->titleTextAttributes().font->pointSize, 18);
    EXPECT_EQ(after->titleTextAttributes().shadow->shadowColor, blue);
    EXPECT_EQ(after->backgroundImage(UIBarMetrics::LandscapePhone), image);
    EXPECT_EQ(after->backgroundImage(UIBarMetrics::Default), nullptr);
    EXPECT_FALSE(before->barTintColor());
    EXPECT_TRUE(before->titleTextAttributes().empty());

    // The bar's own values then stand apart from the store.
    after->setBarTintColor(std::nullopt);
    EXPECT_EQ(look.barTintColor, red);
}

// Tab bar values and per-state tab item title attributes are copied at creation; a state with
// nothing stored gives empty attributes.
TEST_F(AppearanceTest, TabBarsAndTabBarItemsReadTheStoreWhenMade) {
    auto& store = UIAppearance::shared();
    store.tabBar().tintColor = blue;
    store.tabBar().selectionIndicatorImage = UIImage::imageWithSize({10, 10});
    store.tabBarItem().titleTextAttributes[UIControlStateSelected] = UITextAttributes{red, {}, {}};
    auto bar = UITabBar::create(CGRect(0, 0, 320, 49));
    auto item = UITabBarItem::create("t", nullptr);
    EXPECT_EQ(bar->tintColor(), blue);
    EXPECT_EQ(bar->selectionIndicatorImage(), store.tabBar().selectionIndicatorImage);
    EXPECT_EQ(item->titleTextAttributes(UIControlStateSelected).foregroundColor, red);
    EXPECT_TRUE(item->titleTextAttributes(UIControlStateNormal).empty());
}

// For a navigation bar the lookup order is the item's own tint, then the NavigationBar entry, then
// NavigationController, then the generic one. A Toolbar lookup skips both navigation entries and
// gets red. Title attributes follow the same order for each control state.
TEST_F(AppearanceTest, BarButtonItemsTakeTheMostSpecificContainmentAndTheirOwnValuesWin) {
    auto& store = UIAppearance::shared();
    auto item = UIBarButtonItem::create("Back");
    store.barButtonItem().tintColor = red;
    EXPECT_EQ(item->effectiveTintColor(UIAppearanceContainer::NavigationBar), red);
    store.barButtonItem(UIAppearanceContainer::NavigationController).tintColor = green;
    EXPECT_EQ(item->effectiveTintColor(UIAppearanceContainer::NavigationBar), green);
    EXPECT_EQ(item->effectiveTintColor(UIAppearanceContainer::Toolbar), red);
    store.barButtonItem(UIAppearanceContainer::NavigationBar).tintColor = blue;
    EXPECT_EQ(item->effectiveTintColor(UIAppearanceContainer::NavigationBar), blue);
    item->setTintColor(red);
    EXPECT_EQ(item->effectiveTintColor(UIAppearanceContainer::NavigationBar), red);

    store.barButtonItem(UIAppearanceContainer::NavigationController).titleTextAttributes[UIControlStateNormal] =
        UITextAttributes{green, {}, {}};
    EXPECT_EQ(item->effectiveTitleTextAttributes(UIControlStateNormal, UIAppearanceContainer::NavigationBar)
                  .foregroundColor,
              green);
    EXPECT_TRUE(item->effectiveTitleTextAttributes(UIControlStateHighlighted, UIAppearanceContainer::NavigationBar)
                    .empty());

    // Back button images are keyed by state and metrics together, so storing the highlighted image
    // adds no entry for normal.
    auto image = UIImage::imageWithSize({12, 30});
    store.barButtonItem(UIAppearanceContainer::NavigationBar)
        .backButtonBackgroundImages[{UIControlStateHighlighted, UIBarMetrics::Default}] = image;
    EXPECT_EQ(store.barButtonItem(UIAppearanceContainer::NavigationBar)
                  .backButtonBackgroundImages.count({UIControlStateNormal, UIBarMetrics::Default}),
              0u);
}

// Expects no values left over from the other tests here, though all of them write to the store.
TEST_F(AppearanceTest, TheStoreIsPerProcessStateAndStartsEmpty) {
    EXPECT_FALSE(UIAppearance::shared().navigationBar().barTintColor);
    EXPECT_TRUE(UIAppearance::shared().barButtonItem().titleTextAttributes.empty());
}

}  // namespace
}  // namespace kestrane::test
