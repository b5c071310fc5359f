/*
 * Shows a page's alert, confirm or prompt as a modal native alert titled with the page's origin,
 * then logs the dialog and its answer. An alert always answers an empty string. A confirm or
 * prompt answers nothing when Cancel is tapped. On OK, a confirm answers an empty string and a
 * prompt answers the typed text.
 */
#include "runtime/ui/PageDialog.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITextField.h"

namespace kestrane {

using platform::foundation::Log;
using platform::foundation::Value;
using platform::foundation::writeJSON;
using platform::uikit::UIAlertView;
using platform::uikit::UIAlertViewStyle;
using Kind = platform::web::JavaScriptDialog::Kind;

std::optional<std::string> PageDialog::run(const platform::web::JavaScriptDialog& dialog) {
    bool alertOnly = dialog.kind == Kind::Alert;
    // An alert has only OK; confirm and prompt have Cancel plus OK as the first other button.
    auto alert = alertOnly ? UIAlertView::create(dialog.origin, dialog.message, {}, "OK")
                           : UIAlertView::create(dialog.origin, dialog.message, {}, "Cancel", {"OK"});
    if (dialog.kind == Kind::Prompt) {
        alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
        // The prompt's only text field starts with the page's default text.
        alert->textFieldAtIndex(0)->setText(dialog.defaultText);
    }
    int tapped = alert->runModal();
    const char* kind = alertOnly ? "alert" : dialog.kind == Kind::Confirm ? "confirm" : "prompt";
    // The page's text and the typed answer are quoted (JSON strings), so that
    // no text can read as the answer ("Delete? -> OK" answered Cancel).
    std::string line = std::string("Page ") + kind + " of " + dialog.origin + ": " + writeJSON(Value(dialog.message));
    if (alertOnly) {
        Log::info(line);
        return std::string();
    }
    // Worked case: a prompt "Name?" with default "Ann" answered with OK logs `Page prompt of
    // <origin>: "Name?" -> OK "Ann"` and returns "Ann"; with Cancel it logs "-> Cancel" and
    // returns nothing.
    bool ok = tapped == alert->firstOtherButtonIndex();
    std::optional<std::string> answer;
    if (ok) answer = dialog.kind == Kind::Prompt ? alert->textFieldAtIndex(0)->text() : std::string();
    Log::info(line + " -> " +
              (!ok ? std::string("Cancel") : dialog.kind == Kind::Prompt ? "OK " + writeJSON(Value(*answer)) : "OK"));
    return answer;
}

}  // namespace kestrane
