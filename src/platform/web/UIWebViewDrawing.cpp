#include <algorithm>

#include "platform/foundation/LogText.h"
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

// A line cut to the limit, never inside a character, "…" where cut.
std::vector<std::string> UIWebView::cutLines(std::vector<std::string> lines, size_t most) {
    if (lines.size() > most) lines.resize(most);
    for (std::string& text : lines) {
        // A page's control characters are no part of what is drawn or printed.
        text = foundation::blankedControls(text);
        if (text.size() <= kStatusLineLimit) continue;
        size_t cut = kStatusLineLimit;
        // Back to the lead byte of the character the limit falls in.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "\xe2\x80\xa6";
    }
    return lines;
}

// A page may leave megabytes in window.status: only what fits is measured and drawn.
std::vector<std::string> UIWebView::statusLines(size_t most) const {
    std::vector<std::string> lines;
    std::string status = statusText();
    if (status.empty()) return lines;
    for (size_t start = 0; lines.size() < most && start <= status.size();) {
        size_t end = status.find('\n', start);
        if (end == std::string::npos) end = status.size();
        size_t stop = end > start && status[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(status.substr(start, std::min(stop - start, kStatusLineLimit + 1)));
        start = end + 1;
    }
    return cutLines(std::move(lines), most);
}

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
    // The page's text, then its status lines, as many as the panel has room for.
    double top = middle + 30;
    double room = rect.origin.y + rect.size.height - top;
    size_t fit = room >= 18 ? static_cast<size_t>(room / 18) : 0;
    std::vector<std::string> lines = documentTextLines(fit);
    for (std::string& status : statusLines(fit - lines.size())) lines.push_back(std::move(status));
    for (const std::string& text : lines) {
        context.drawText(text, CGRect(line.origin.x, top, line.size.width, 18), UIColor::blackColor(), 13);
        top += 18;
    }
}

}  // namespace platform::web
