#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "runtime/core/Download.h"

namespace kestrane {

// Fetches URLs into files of the documents folder for the pages (downloadFile,
// cancelAllDownloads) and keeps the downloads that run. Results as the file
// service: success {"fileURL"}, failure {"errorDescription"}. Main thread.
class DownloadService {
public:
    using Callback = Download::Callback;

    static std::shared_ptr<DownloadService> instance();

    // A URL text that does not parse fails at once and leaves no download behind.
    static bool downloadWithString(const std::string& url, const std::string& path,
                                   const platform::foundation::Dictionary* headers, Callback success,
                                   Callback failure, Callback recurring);
    static bool downloadWithURL(const platform::foundation::URL& url, const std::string& path,
                                const platform::foundation::Dictionary* headers, Callback success, Callback failure,
                                Callback recurring);
    // Cancels every ongoing download: none of them calls a closure afterwards,
    // even one whose completion was already on its way.
    static void cancelAllDownloads();

    // Every download started and not yet completed, failed or cancelled; the set owns them.
    std::set<std::shared_ptr<Download>>& ongoingDownloads() { return ongoingDownloads_; }

private:
    std::set<std::shared_ptr<Download>> ongoingDownloads_;
};

}  // namespace kestrane
