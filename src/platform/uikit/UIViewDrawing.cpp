// What each view draws of itself (its subviews draw on top).
#include <algorithm>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

namespace {

// The platform's own colours for bars and controls that were given none.
const UIColor kSystemBlue = UIColor::colorWithRGBA(0, 122 / 255.0, 1, 1);
const UIColor kBarBackground = UIColor::colorWithRGBA(247 / 255.0, 247 / 255.0, 247 / 255.0, 1);
const UIColor kUnselectedItem = UIColor::colorWithRGBA(146 / 255.0, 146 / 255.0, 146 / 255.0, 1);
const UIColor kBadge = UIColor::colorWithRGBA(1, 59 / 255.0, 48 / 255.0, 1);
const UIColor kHairline = UIColor::colorWithWhite(0, 0.3);

// A font whose point size is zero or negative counts as unset, so the caller's default size is
// used instead.
double fontSize(const std::optional<UIFont>& font, double fallback) {
    return font && font->pointSize > 0 ? font->pointSize : fallback;
}

// A bar's fill: its tint, else its own background colour, else the platform's.
UIColor barFill(const std::optional<UIColor>& barTint, const std::optional<UIColor>& background) {
    if (barTint) return *barTint;
    if (background) return *background;
    return kBarBackground;
}

}  // namespace

// The base view only fills its background colour over `rect`, and a view with none draws nothing.
// Label, button and image view call this first so their content lands on top.
void UIView::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    if (backgroundColor_) context.fillRect(rect, *backgroundColor_);
}

void UILabel::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    UIView::drawRect(context, rect);
    // Text without a set colour is black and always left-aligned.
    context.drawText(text_, rect, textColor_.value_or(UIColor::blackColor()), fontSize(font_, 17),
                     UITextAlignment::Left);
}

void UIButton::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    UIView::drawRect(context, rect);
    // The image for the button's current state is stretched over the whole rect, under the title.
    if (auto image = imageForState(UIControlState(state()))) context.drawImage(*image, rect);
    // The title colour depends only on the button type: system buttons get the platform blue and
    // every other type gets white.
    UIColor color = type_ == UIButtonType::System ? kSystemBlue : UIColor::whiteColor();
    context.drawText(currentTitle(), rect, color, 15);
}

void UIImageView::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    UIView::drawRect(context, rect);
    if (!image_) return;
    CGSize picture = image_->size();
    CGRect target = rect;
    // Scale-to-fill, and images with a zero dimension, are stretched straight to `rect`; other
    // modes centre a scaled copy. Example: a 200×100 image in a 100×100 rect gives sx 0.5 and sy
    // 1. Aspect fit picks 0.5 (100×50, offset 25 down), aspect fill picks 1 (200×100, offset 50
    // left), and any other mode keeps scale 1.
    if (picture.width > 0 && picture.height > 0 && contentMode_ != ContentMode::ScaleToFill) {
        double sx = rect.size.width / picture.width, sy = rect.size.height / picture.height;
        double s = contentMode_ == ContentMode::ScaleAspectFit    ? std::min(sx, sy)
                   : contentMode_ == ContentMode::ScaleAspectFill ? std::max(sx, sy)
                                                                  : 1.0;
        CGSize size{picture.width * s, picture.height * s};
        target = CGRect(rect.origin.x + (rect.size.width - size.width) / 2,
                        rect.origin.y + (rect.size.height - size.height) / 2, size.width, size.height);
        // Aspect fill or an unscaled mode can give a target larger than `rect`. Drawing is
        // therefore clipped to `rect` inside a saved state, which is restored before returning.
        context.saveState();
        context.clipToRect(rect);
        context.drawImage(*image_, target);
        context.restoreState();
        return;
    }
    context.drawImage(*image_, target);
}

void UINavigationBar::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    // Bars skip UIView::drawRect. They fill with barFill's choice, lay the default-metrics
    // background image over it, then add a half-point hairline along the bottom edge.
    context.fillRect(rect, barFill(barTintColor_, backgroundColor()));
    if (auto image = backgroundImage(UIBarMetrics::Default)) context.drawImage(*image, rect);
    context.fillRect(CGRect(rect.origin.x, rect.origin.y + rect.size.height - 0.5, rect.size.width, 0.5), kHairline);
    auto top = topItem();
    if (!top) return;
    UIColor tint = tintColor_.value_or(kSystemBlue);
    // Each side column is a quarter of the bar's width, capped at 100 points, and the title gets
    // the middle. Example: a 320-point bar gives 80-point sides and a 160-point title; a 600-point
    // bar gives 100 and 400.
    double side = std::min(100.0, rect.size.width / 4);
    // A top item with a title view gets no title text drawn here.
    if (!top->titleView()) {
        UIColor titleColor = titleTextAttributes_.foregroundColor.value_or(UIColor::blackColor());
        context.drawText(top->title(), CGRect(rect.origin.x + side, rect.origin.y, rect.size.width - 2 * side,
                                              rect.size.height),
                         titleColor, fontSize(titleTextAttributes_.font, 17), UITextAlignment::Center, true);
    }
    // Button titles: the back button and the left items beside it, then the right ones.
    std::string left;
    // Back text prefers the previous item's back button title, then that item's own title, then
    // "Back", prefixed by "< ".
    if (showsBackButton()) {
        auto back = backItem();
        auto backButton = back->backBarButtonItem();
        left = "< " + (backButton && !backButton->title().empty() ? backButton->title()
                       : back->title().empty()                    ? std::string("Back")
                                                                  : back->title());
    }
    // Left items without custom views and with non-empty titles are appended in order, joined by
    // two spaces.
    for (const auto& item : top->leftBarButtonItems())
        if (!item->customView() && !item->title().empty()) left += (left.empty() ? "" : "  ") + item->title();
    std::string right;
    // Right titles are prepended, so the first right item ends up rightmost: items A then B give
    // "B  A".
    for (const auto& item : top->rightBarButtonItems())
        if (!item->customView() && !item->title().empty()) right = item->title() + (right.empty() ? "" : "  ") + right;
    // Both button strings use the tint (platform blue unless set) at size 17, each in a side
    // column inset 8 points from the bar's edge.
    context.drawText(left, CGRect(rect.origin.x + 8, rect.origin.y, side - 8, rect.size.height), tint, 17,
                     UITextAlignment::Left);
    context.drawText(right, CGRect(rect.origin.x + rect.size.width - side, rect.origin.y, side - 8, rect.size.height),
                     tint, 17, UITextAlignment::Right);
}

void UITabBar::drawRect(UIGraphicsImageContext& context, CGRect rect) const {
    // Same layering as the navigation bar, except that the hairline runs along the top edge.
    context.fillRect(rect, barFill(barTintColor_, backgroundColor()));
    if (backgroundImage_) context.drawImage(*backgroundImage_, rect);
    context.fillRect(CGRect(rect.origin.x, rect.origin.y, rect.size.width, 0.5), kHairline);
    if (items_.empty()) return;
    // Items share the width equally: 4 items on a 320-point bar give 80-point cells.
    double width = rect.size.width / double(items_.size());
    // Selected items use the selected-image tint, else the tint, else platform blue. Unselected
    // items use the grey constant unless their title attributes give a colour.
    UIColor selectedColor = selectedImageTintColor_.value_or(tintColor_.value_or(kSystemBlue));
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        bool selected = item == selected_;
        CGRect cell(rect.origin.x + width * double(i), rect.origin.y, width, rect.size.height);
        if (selected && selectionIndicatorImage_) context.drawImage(*selectionIndicatorImage_, cell);
        auto image = selected && item->selectedImage() ? item->selectedImage() : item->image();
        // The icon is a square of half the cell height, at most 25 points, centred horizontally
        // and 4 points below the cell top. A 49-point bar gives 24.5.
        double iconSide = std::min(25.0, cell.size.height * 0.5);
        CGRect icon(cell.origin.x + (cell.size.width - iconSide) / 2, cell.origin.y + 4, iconSide, iconSide);
        if (image) context.drawImage(*image, icon);
        UITextAttributes attributes =
            item->titleTextAttributes(selected ? UIControlStateSelected : UIControlStateNormal);
        UIColor titleColor = attributes.foregroundColor.value_or(selected ? selectedColor : kUnselectedItem);
        // The title sits in a 14-point strip that starts 18 points above the cell bottom, inset 2
        // points on each side.
        context.drawText(item->title(),
                         CGRect(cell.origin.x + 2, cell.origin.y + cell.size.height - 18, cell.size.width - 4, 14),
                         titleColor, fontSize(attributes.font, 10));
        if (!item->badgeValue().empty()) {
            // Badge width grows 7 points per byte of text, with a floor of 18: "3" gives 18, "12"
            // gives 22, "100" gives 29.
            double badgeWidth = std::max(18.0, 8.0 + 7.0 * double(item->badgeValue().size()));
            // The badge overlaps the icon's right edge by 4 points and sits 2 points below the
            // cell top.
            CGRect badge(icon.origin.x + iconSide - 4, cell.origin.y + 2, badgeWidth, 18);
            context.fillRect(badge, kBadge);
            context.drawText(item->badgeValue(), badge, UIColor::whiteColor(), 13);
        }
    }
}

}  // namespace platform::uikit
