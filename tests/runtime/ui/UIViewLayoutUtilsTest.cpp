/*
 * Tests that setupAutoRotateSubViewConstraints replaces a subview's autoresizing with constraints
 * pinning it to its superview. The subview then takes the superview's bounds at once, and again
 * after a rotation swaps width and height.
 */
#include "runtime/ui/UIViewLayoutUtils.h"

#include <gtest/gtest.h>

namespace kestrane {
namespace {

using namespace platform::uikit;

TEST(UIViewLayoutUtilsTest, TheSubviewFillsItsSuperviewWhateverItsSize) {
    auto superview = UIView::create(CGRect(0, 0, 320, 480));
    auto subview = UIView::create(CGRect(10, 10, 50, 50));
    superview->addSubview(subview);
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(superview, subview);

    EXPECT_FALSE(subview->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(subview->fillsSuperview());
    EXPECT_EQ(subview->frame(), superview->bounds());
    superview->setFrame(CGRect(0, 0, 480, 320));  // rotated
    EXPECT_EQ(subview->frame(), CGRect(0, 0, 480, 320));
}

}  // namespace
}  // namespace kestrane
