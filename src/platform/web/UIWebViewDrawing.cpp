#include "platform/uikit/UIGraphics.h"
#include "platform/web/UIWebView.h"

namespace platform::web {

void UIWebView::drawRect(uikit::UIGraphicsImageContext& context, uikit::CGRect rect) const {
    using uikit::CGRect;
    using uikit::UIColor;
    context.fillRect(rect, backgroundColor().value_or(UIColor::whiteColor()));
    const UIColor frame = UIColor::colorWithWhite(0.8, 1);
    context.strokeRect(rect, frame, 1);
    std::string title = documentTitle();
    std::string url = documentURL().absoluteString();
    double middle = rect.origin.y + rect.size.height / 2;
    CGRect line(rect.origin.x + 12, 0, rect.size.width - 24, 24);
    context.drawText(title.empty() ? "(untitled)" : title, CGRect(line.origin.x, middle - 26, line.size.width, 24),
                     UIColor::blackColor(), 17, uikit::UITextAlignment::Center, true);
    context.drawText(url, CGRect(line.origin.x, middle + 2, line.size.width, 20), UIColor::colorWithWhite(0.4, 1), 13);
}

}  // namespace platform::web
