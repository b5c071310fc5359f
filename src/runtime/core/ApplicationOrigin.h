#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/URL.h"

namespace kestrane {

// The application's own origin: where the runtime's page globals and the
// JavaScript-context bridge may go, and what counts as the application's own
// when a page asks for something of the native side. Everything else is a
// foreign origin: its pages load and show, without any of that.
class ApplicationOrigin {
public:
    // An http or https URL whose host our application protocol answers
    // ("localhost" or one of the running application's hosts, any port), or an
    // application file URL.
    static bool isApplicationOrigin(const platform::foundation::URL& url);
    // http or https to "localhost" or to one of the running application's hosts.
    static bool isApplicationHostURL(const platform::foundation::URL& url);
    // A file URL (no host, or "localhost") whose path, with its links resolved,
    // lies in the application folder, the documents folder or the bundle
    // folder (or is one of them).
    static bool isApplicationFileURL(const platform::foundation::URL& url);

    // Whether a WebSocket upgrade with this Origin header comes from a page
    // the application's own can be: "file://" (file pages; a browser's file
    // page can send it too), "http://localhost" without a port (the
    // runtime's own pages), http or https to one of the running application's
    // hosts without a port, or the development server the current
    // application was started from (scheme, host and port alike). Not a
    // local web server's pages (localhost with a port), not "null", not a
    // missing header. Ports are compared with the scheme's default filled in.
    // Any thread.
    static bool isAcceptedWebSocketOrigin(std::optional<std::string_view> origin);
    // "<scheme>://<host>:<port>" of an origin or URL text with no path; nothing
    // when it is none.
    static std::optional<std::string> normalizedOrigin(std::string_view origin);
};

}  // namespace kestrane
