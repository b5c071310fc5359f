/*
 * Creates one Download per call and puts it in the shared set before starting it; the set is what
 * keeps running downloads alive. Cancelling all of them empties the set.
 */
#include "runtime/core/DownloadService.h"

#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<DownloadService> DownloadService::instance() { return Instances::get<DownloadService>(); }

bool DownloadService::downloadWithString(const std::string& url, const std::string& path, const Dictionary* headers,
                                         Callback success, Callback failure, Callback recurring) {
    auto parsed = URL::URLWithString(url);
    if (!parsed) {
        std::string reason = str("Cannot download ", jsStringLiteral(url), ": it is not a valid URL");
        Log::error(reason);
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
        return false;
    }
    // The closures pass on by move; the result is whether the request started.
    return downloadWithURL(*parsed, path, headers, std::move(success), std::move(failure), std::move(recurring));
}

bool DownloadService::downloadWithURL(const URL& url, const std::string& path, const Dictionary* headers,
                                      Callback success, Callback failure, Callback recurring) {
    auto download = Download::create();
    // Inserted before starting so that the download's own refuse or finish can erase it. A refused
    // download has left the set again before this returns.
    instance()->ongoingDownloads().insert(download);
    return download->downloadWithURL(url, path, headers, std::move(success), std::move(failure),
                                     std::move(recurring));
}

void DownloadService::cancelAllDownloads() {
    auto service = instance();
    // Copied first, because each cancel erases its download from the set while the loop runs.
    std::vector<std::shared_ptr<Download>> snapshot(service->ongoingDownloads().begin(),
                                                    service->ongoingDownloads().end());
    for (const auto& download : snapshot) download->cancel();
    service->ongoingDownloads().clear();
}

}  // namespace kestrane
