#pragma once

#include <optional>
#include <string>

#include "platform/web/UIWebViewDelegate.h"

namespace kestrane {

// A page's alert, confirm or prompt as the runtime's page controllers show
// it, a phone's alert: titled with the page's origin, the message, "OK"
// (confirm and prompt: "Cancel" first, then "OK"; prompt with a text field
// holding the default text). It runs modally (the page's script waits) and the
// toolkit's user answers it (UIAlertView::runModal); the dialog and its
// answer are logged. Answers as UIWebViewDelegate asks: the text for OK
// (prompt: the field's), nothing for Cancel.
class PageDialog {
public:
    static std::optional<std::string> run(const platform::web::JavaScriptDialog& dialog);
};

}  // namespace kestrane
