#include "platform/uikit/UIGraphics.h"
#include "platform/web/UIWebView.h"

namespace platform::web {

namespace {

// A long URL loses its start, not its end: the page's own file is what tells
// pages apart. Whole path parts go first, then single characters.
std::string shortenedFromTheStart(uikit::UIGraphicsImageContext& context, const std::string& url, double width,
                                  double pointSize) {
    if (context.textWidth(url, pointSize) <= width) return url;
    const std::string ellipsis = "\xe2\x80\xa6";
    for (auto slash = url.find('/'); slash != std::string::npos; slash = url.find('/', slash + 1)) {
        std::string candidate = ellipsis + url.substr(slash);
        if (context.textWidth(candidate, pointSize) <= width) return candidate;
    }
    auto last = url.rfind('/');
    std::string rest = url.substr(last == std::string::npos ? 0 : last + 1);
    while (!rest.empty()) {
        // Drop one UTF-8 character: its lead byte and any continuation bytes.
        size_t cut = 1;
        while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) ++cut;
        rest.erase(0, cut);
        if (context.textWidth(ellipsis + rest, pointSize) <= width) return ellipsis + rest;
    }
    return ellipsis;
}

}  // namespace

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
    context.drawText(shortenedFromTheStart(context, url, line.size.width, 13),
                     CGRect(line.origin.x, middle + 2, line.size.width, 20), UIColor::colorWithWhite(0.4, 1), 13);
    // The status lines, as many as the panel has room for.
    std::string status = statusText();
    double top = middle + 30;
    for (size_t start = 0; !status.empty() && start <= status.size();) {
        size_t end = status.find('\n', start);
        if (end == std::string::npos) end = status.size();
        if (top + 18 > rect.origin.y + rect.size.height) break;
        context.drawText(status.substr(start, end - start), CGRect(line.origin.x, top, line.size.width, 18),
                         UIColor::blackColor(), 13);
        top += 18;
        start = end + 1;
    }
}

}  // namespace platform::web
