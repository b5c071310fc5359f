#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Text as a log line may hold it. `Log::write`, which every line passes
// through, escapes every message with it before any sink sees it, so text
// from a page, a peer or a server never makes a line of its own nor steers a
// terminal; the older flow's event collector escapes the same way. Line
// breaks and tabs become the two characters "\n", "\r", "\t"; other C0
// controls, DEL and the C1 controls (U+0080..U+009F) become JSON-style
// escapes of four hexadecimal digits; everything else stays. Text without
// them comes back unchanged, so escaping twice changes nothing.
std::string escapedForLog(std::string_view text);

// True when `escapedForLog` would change the text.
bool needsEscapingForLog(std::string_view text);

// Text as a printed line may show it (the UI tree, the web view's panel):
// the same controls as `escapedForLog` (C0, DEL, C1) each become one blank,
// so a page's or the API's text never breaks the line nor steers a terminal.
std::string blankedControls(std::string_view text);

}  // namespace platform::foundation
