/*
 * Limits how many dialogs a page may show in a row, and supplies the natives behind the window
 * script's dialogs, `window.open`, crypto randomness and language list. A dialog's path runs from
 * the "dialog" native through `dialogNative`, then `WebDocument::runDialog`, then the document's
 * `PageDialogBound`, and finally the host. Each `PageDialogBound` keeps its count and last-answer
 * time per document and must see `admit` before `answered` for each dialog. The natives hold only
 * a weak pointer to the document, so once the document is gone they answer with null or an empty
 * URL.
 */
#include "platform/web/WindowServices.h"

#include <JavaScriptCore/JSTypedArray.h>

#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SecureRandom.h"
#include "platform/web/PageObject.h"
#include "platform/web/UIWebViewDelegate.h"
#include "platform/web/WebDocument.h"

namespace platform::web {

using foundation::Log;
using js::JSContext;
using js::JSValue;

bool PageDialogBound::admit(foundation::TimePoint now) {
    // Once suppression is set it never clears, so every later dialog of this document is refused.
    if (suppressed_) return false;
    // A dialog counts as "in a row" only if the previous one was answered less than `kGap` ago.
    // With answers 0.2 s apart, the count goes 1, 2 and 3, and all three are admitted. The fourth
    // makes the count 4, which passes `kMostInARow` and refuses that dialog and every one after
    // it. A pause of at least `kGap` resets the count to 1.
    bool inARow = lastAnswer_ && now - *lastAnswer_ < std::chrono::duration_cast<foundation::TimePoint>(kGap);
    inARow_ = inARow ? inARow_ + 1 : 1;
    if (inARow_ > kMostInARow) suppressed_ = true;
    return !suppressed_;
}

std::optional<std::string> WebDocument::runDialog(JavaScriptDialog dialog) {
    auto host = host_.lock();
    // A closed document, or one whose host is gone, shows nothing. The caller turns the empty
    // result into null.
    if (closed_ || !host) return std::nullopt;
    // This strong reference keeps the document alive until the host returns, even if every other
    // owner lets go while the dialog is up.
    auto keep = shared_from_this();
    std::string scheme = url_.scheme();
    dialog.origin = scheme == "file" ? "file://" : urlPart("origin");
    auto& loop = foundation::RunLoop::main();
    // A refused dialog never reaches the host and records no answer time.
    if (!dialogs_.admit(loop.now())) return std::nullopt;
    auto answer = host->runJavaScriptDialog(*this, dialog);
    // The time is taken after the host returns, so the gap is measured from this answer to the
    // next request, not from request to request.
    dialogs_.answered(loop.now());
    return answer;
}

namespace {

JSValue dialogNative(const std::weak_ptr<WebDocument>& weak, JSContext& context, const JSContext::Arguments& arguments) {
    auto document = weak.lock();
    if (!document) return JSValue::null(context);
    JavaScriptDialog dialog;
    // Any kind other than "confirm" or "prompt", including a missing one, runs as an alert.
    std::string kind = argumentText(arguments, 0);
    dialog.kind = kind == "confirm"  ? JavaScriptDialog::Kind::Confirm
                  : kind == "prompt" ? JavaScriptDialog::Kind::Prompt
                                     : JavaScriptDialog::Kind::Alert;
    dialog.message = argumentText(arguments, 1);
    dialog.defaultText = argumentText(arguments, 2);
    // Comparing the state before and after the call means the warning is logged once, for the
    // dialog that crossed the bound, and not for each one refused after it.
    bool wasSuppressed = document->dialogsSuppressed();
    auto answer = document->runDialog(std::move(dialog));
    if (!wasSuppressed && document->dialogsSuppressed()) {
        Log::warning("Dialogs of " + document->url().absoluteString() + " are no longer shown: more than " +
                     std::to_string(PageDialogBound::kMostInARow) + " in a row");
    }
    // A refused or unanswered dialog returns null to the script.
    return answer ? JSValue::fromString(context, *answer) : JSValue::null(context);
}

// Fills an integer typed array (the window script checked its kind and size).
JSValue randomFillNative(JSContext& context, const JSContext::Arguments& arguments) {
    // If the argument is not an object, nothing is filled.
    if (arguments.empty() || !arguments[0].isObject()) return JSValue::undefined(context);
    JSObjectRef array = JSValueToObject(context.raw(), arguments[0].raw(), nullptr);
    if (!array) return JSValue::undefined(context);
    // A zero-length view skips the pointer lookup and the fill altogether.
    size_t length = JSObjectGetTypedArrayByteLength(context.raw(), array, nullptr);
    // The pointer is to the start of the whole buffer; the view begins at its offset.
    size_t offset = JSObjectGetTypedArrayByteOffset(context.raw(), array, nullptr);
    auto* buffer = length ? static_cast<unsigned char*>(JSObjectGetTypedArrayBytesPtr(context.raw(), array, nullptr))
                          : nullptr;
    // The fill starts at the view's byte offset and covers its byte length, so bytes of the shared
    // buffer outside the view are left untouched.
    if (buffer) foundation::SecureRandom::fill(buffer + offset, length);
    return JSValue::undefined(context);
}

}  // namespace

// Each native captures only the weak document pointer, so the table does not keep the document
// alive.
JSContext::NativeFunctions windowServiceNatives(const std::weak_ptr<WebDocument>& document) {
    return {
        {"dialog", [document](JSContext& context, const JSContext::Arguments& arguments) {
             return dialogNative(document, context, arguments);
         }},
        {"noWindow", [document](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = document.lock();
             // The call is only logged, with the URL and target the page passed, and the script
             // gets undefined back. If the document is gone, the page URL in the message is empty.
             Log::info("window.open(" + argumentText(arguments, 0) + ", " + argumentText(arguments, 1) + ") of " +
                       (self ? self->url().absoluteString() : std::string()) +
                       " opened nothing: a web view opens no new windows");
             return JSValue::undefined(context);
         }},
        {"randomFill", randomFillNative},
        {"randomUUID", [](JSContext& context, const JSContext::Arguments&) {
             // A fresh version 4 UUID string comes from the secure random source on each call.
             return JSValue::fromString(context, foundation::SecureRandom::uuidV4());
         }},
        {"languages", [](JSContext& context, const JSContext::Arguments&) {
             // The array is built in the order `Locale::preferredLanguages` gives, with indices
             // counting up from 0.
             JSValue list = JSValue::newArray(context);
             uint32_t index = 0;
             for (const std::string& tag : foundation::Locale::preferredLanguages()) {
                 list.set(index++, JSValue::fromString(context, tag));
             }
             return list;
         }},
    };
}

}  // namespace platform::web
