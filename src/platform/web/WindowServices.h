#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/js/JSContext.h"

namespace platform::web {

class WebDocument;

// How many dialogs a document may show in a row. A page's alert, confirm or
// prompt is answered by the user at once when there is no one to wait for,
// so a page that loops on them would fill the log and hold the main thread
// until its script time limit. As browsers offer to stop a page's dialogs
// after a few in a row, a document whose dialogs come more than
// `kMostInARow` times each less than `kGap` after the previous answer (run
// loop clock) shows none from then on: they are answered at once as by a
// web view that shows nothing (alert returns, confirm false, prompt null).
class PageDialogBound {
public:
    static constexpr int kMostInARow = 3;
    static constexpr foundation::Seconds kGap{1.0};

    // Whether a dialog asked at `now` may show; false from the first one past the bound.
    bool admit(foundation::TimePoint now);
    // The dialog admitted last was answered at `now`.
    void answered(foundation::TimePoint now) { lastAnswer_ = now; }
    bool isSuppressed() const { return suppressed_; }

private:
    int inARow_ = 0;
    std::optional<foundation::TimePoint> lastAnswer_;
    bool suppressed_ = false;
};

// The natives of the window's own services beyond the DOM: dialogs,
// opening windows, randomness and the user's languages.
js::JSContext::NativeFunctions windowServiceNatives(const std::weak_ptr<WebDocument>& document);

}  // namespace platform::web
