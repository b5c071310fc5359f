#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPProgressDelegate.h"
#include "platform/net/HTTPRequest.h"
#include "runtime/core/FileService.h"

namespace kestrane {

// One URL fetched into a file of the documents folder for a page, on the HTTP
// client. The destination's folder is opened once, without following a link,
// and the body goes to a temporary file made in it, which replaces the
// destination (renamed in that folder) only after a 200 and while the folder
// still stands at its path; otherwise it is deleted, so the page's earlier
// file survives a failure, another status or a cancel.
// Progress reaches the recurring closure as {"size", "downloaded", "rate"}
// (decimal texts); a retry after a time-out starts both counts again. The
// download belongs to `DownloadService::ongoingDownloads` while it runs and
// keeps itself alive while its own code runs. Main thread.
class Download : public platform::net::HTTPProgressDelegate, public std::enable_shared_from_this<Download> {
public:
    using Callback = FileService::Callback;

    static constexpr int kRetriesOnTimeout = 5;

    static std::shared_ptr<Download> create() { return std::make_shared<Download>(); }

    // Starts the request; true when started. Refused at once, with the failure
    // closure called and nothing written: a URL that is not http or https, a
    // header whose name is not a token or whose value is not text or holds a
    // CR, LF or NUL, a destination that is not a file inside the documents
    // folder (or reached through a link out of it), a folder that cannot be
    // made. `headers` may be null.
    bool downloadWithURL(const platform::foundation::URL& url, const std::string& path,
                         const platform::foundation::Dictionary* headers, Callback success, Callback failure,
                         Callback recurring);
    // Stops the request; no closure is called afterwards, the temporary file
    // is deleted and the download leaves the service's set.
    void cancel();

    const Callback& progressCallback() const { return progressCallback_; }
    const std::shared_ptr<platform::net::HTTPRequest>& currentRequest() const { return currentRequest_; }
    int64_t currentRequestLength() const { return currentRequestLength_; }
    int64_t currentRequestBytesDownloaded() const { return currentRequestBytesDownloaded_; }

    // From the HTTP client.
    void requestIncrementDownloadSizeBy(platform::net::HTTPRequest& request, int64_t amount) override;
    void requestDidReceiveBytes(platform::net::HTTPRequest& request, int64_t bytes) override;

private:
    void completed();
    void failed();
    void finish();
    void removeTemporaryFile();
    bool refuse(const Callback& failure, const std::string& reason);

    Callback success_;
    Callback failure_;
    Callback progressCallback_;
    std::shared_ptr<platform::net::HTTPRequest> currentRequest_;
    int64_t currentRequestLength_ = 0;
    int64_t currentRequestBytesDownloaded_ = 0;
    std::string destination_;
    std::string relativeFolder_;
    std::string name_;
    std::shared_ptr<const platform::foundation::SafeFolder> folder_;
    std::string temporary_;
    bool ended_ = false;
};

}  // namespace kestrane
