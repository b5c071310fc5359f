#pragma once

#include "platform/net/URLProtocol.h"

namespace platform::net {

// The default loader's file part: reads the file named by a file URL whole
// and answers it with its MIME type (by extension, from the platform's table).
// A folder, a missing file or an unreadable one fails the load.
class FileURLProtocol : public URLProtocol {
public:
    static constexpr const char* className = "FileURLProtocol";

    using URLProtocol::URLProtocol;

    static bool canInitWithRequest(const URLRequest& request) { return request.url().isFileURL(); }

    void startLoading() override;
    void stopLoading() override {}
};

}  // namespace platform::net
