/*
 * Drives one HTTP download from its checks to a file renamed into place. downloadWithURL validates
 * the scheme, headers and destination, opens the destination's folder, reserves a temporary name
 * there and starts the request. The client then reaches completed, failed and the progress
 * methods. The ended_ flag lets only the first of refuse, completed, failed or cancel act, so at
 * most one of success or failure is called. Each of these removes the temporary file and erases
 * the download from the service's set. They take shared_from_this first, so dropping the set's
 * reference cannot destroy the object mid-call.
 */
#include "runtime/core/Download.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/DownloadService.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::foundation::SafeFolder;
using platform::net::HTTPRequest;

// The common exit for every check in downloadWithURL. It marks the download ended so no later
// client call acts, removes any reserved temporary file, and drops the service's reference while
// self keeps this object alive until the failure closure has run.
bool Download::refuse(const Callback& failure, const std::string& reason) {
    Log::error(str("Download refused: ", reason));
    ended_ = true;
    currentRequest_.reset();
    removeTemporaryFile();
    auto self = shared_from_this();
    DownloadService::instance()->ongoingDownloads().erase(self);
    if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
    return false;
}

bool Download::downloadWithURL(const URL& url, const std::string& path, const Dictionary* headers, Callback success,
                               Callback failure, Callback recurring) {
    auto self = shared_from_this();
    std::string scheme = toLower(url.scheme());
    // The scheme is lowered first, so HTTPS is accepted; any other scheme is refused before
    // headers or paths are looked at.
    if (scheme != "http" && scheme != "https") {
        return refuse(failure, str("Only http and https URLs can be downloaded, not ",
                                   jsStringLiteral(url.absoluteString())));
    }
    auto request = HTTPRequest::requestWithURL(url);
    currentRequest_ = request;
    if (headers) {
        for (const auto& [name, value] : *headers) {
            auto text = stringValue(value);
            // A value stringValue cannot turn into text, or a pair the request rejects, refuses
            // the whole download rather than dropping that one header.
            if (!text || !request->addRequestHeader(name, *text)) {
                return refuse(failure, str("The request header ", jsStringLiteral(name),
                                           " is not a valid header name and value"));
            }
        }
    }
    std::string documents = ApplicationPaths::instance()->documentsPath();
    auto destination = SafePath::join(documents, path);
    // Both must hold: join must give a path, and isInside must accept the raw path.
    if (!destination || !SafePath::isInside(path)) {
        return refuse(failure, str("Cannot download to \"", path, "\": it is not a file inside the documents folder"));
    }
    destination_ = *destination;
    // The destination's folder relative to documents, kept so completed can open it again by path
    // and compare it with folder_.
    relativeFolder_ = fs::path(*SafePath::join("", path)).parent_path().string();
    // Opened once: the file is made, written and renamed in this folder, whatever becomes of its path.
    std::string reason;
    // openHolding fills name_ with the file's name inside that folder; completed renames the
    // temporary file to it.
    folder_ = SafeFolder::openHolding(documents, path, SafeFolder::Create::Yes, name_, &reason);
    if (!folder_) return refuse(failure, str("Cannot download to \"", path, "\": ", reason));
    // A short name of its own, so that any destination name the file system allows works.
    auto reserved = folder_->createUnique(".download-", 0644, &reason);
    if (!reserved) return refuse(failure, str("Cannot write beside \"", path, "\": ", reason));
    ::close(reserved->first);
    temporary_ = reserved->second;
    request->setDownloadDestination(folder_, temporary_);

    // The blocks hold only a weak reference; the service's set owns the download, and a block
    // arriving after it is gone does nothing.
    std::weak_ptr<Download> weak = self;
    request->setCompletionBlock([weak] {
        if (auto download = weak.lock()) download->completed();
    });
    request->setFailedBlock([weak] {
        if (auto download = weak.lock()) download->failed();
    });
    // The closures are stored only after every check has passed; refuse calls the failure argument
    // directly.
    success_ = std::move(success);
    failure_ = std::move(failure);
    progressCallback_ = std::move(recurring);
    currentRequestLength_ = 0;
    currentRequestBytesDownloaded_ = 0;
    request->setDownloadProgressDelegate(std::static_pointer_cast<HTTPProgressDelegate>(self));
    request->setNumberOfTimesToRetryOnTimeout(kRetriesOnTimeout);
    request->startAsynchronous();
    return true;
}

void Download::completed() {
    auto self = shared_from_this();
    // A completion after cancel, refuse or failed, or with no request, is ignored.
    if (ended_ || !currentRequest_) return;
    ended_ = true;
    // Moved out before either is called, so a closure that starts or cancels downloads finds the
    // members already empty.
    auto success = std::move(success_);
    auto failure = std::move(failure_);
    int status = currentRequest_->responseStatusCode();
    // Any status other than 200, 206 included, discards the body. The status message is used, or
    // text such as "HTTP status 404" when the message is empty.
    if (status != 200) {
        std::string message = currentRequest_->responseStatusMessage();
        removeTemporaryFile();
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, message.empty() ? str("HTTP status ", status) : message}});
        finish();
        return;
    }
    // The folder must still stand at its path: one moved away or swapped for a link keeps nothing.
    auto now = SafeFolder::open(ApplicationPaths::instance()->documentsPath(), relativeFolder_, SafeFolder::Create::No);
    std::string reason;
    // The folder found at relativeFolder_ now must be the one held since the start. One moved
    // away, replaced or removed fails the download even though folder_ still refers to the old
    // folder.
    if (!now || !now->isSameFolder(*folder_)) {
        reason = "The download's folder is no longer at its place in the documents folder";
    } else if (std::string error; !folder_->rename(temporary_, name_, &error)) {
        reason = str("Cannot put the download in place: ", error);
    }
    if (!reason.empty()) {
        removeTemporaryFile();
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
        finish();
        return;
    }
    // Cleared after the rename so that finish's removeTemporaryFile does not unlink that name
    // again.
    temporary_.clear();
    if (success) success(Dictionary{{FileService::kFileURLKey, URL::fileURLWithPath(destination_).absoluteString()}});
    finish();
}

void Download::failed() {
    auto self = shared_from_this();
    if (ended_ || !currentRequest_) return;
    ended_ = true;
    auto failure = std::move(failure_);
    success_ = nullptr;
    // The client's error text when there is one, else a generic reason.
    std::string reason = currentRequest_->error() ? currentRequest_->error()->localizedDescription
                                                  : std::string("The download failed");
    removeTemporaryFile();
    if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
    finish();
}

void Download::finish() {
    auto self = shared_from_this();
    // Unsetting the progress delegate keeps progress calls from reaching a download that has
    // ended.
    if (currentRequest_) currentRequest_->setDownloadProgressDelegate({});
    currentRequest_.reset();
    progressCallback_ = nullptr;
    removeTemporaryFile();
    DownloadService::instance()->ongoingDownloads().erase(self);
}

void Download::cancel() {
    auto self = shared_from_this();
    // Only the first end clears the closures and the request. The erase below runs either way, so
    // cancelling an ended download only removes it from the set.
    if (!ended_) {
        ended_ = true;
        success_ = nullptr;
        failure_ = nullptr;
        progressCallback_ = nullptr;
        if (currentRequest_) currentRequest_->clearDelegatesAndCancel();
        currentRequest_.reset();
        removeTemporaryFile();
    }
    DownloadService::instance()->ongoingDownloads().erase(self);
}

void Download::removeTemporaryFile() {
    // Nothing to remove before a name is reserved or after the rename; clearing the name keeps
    // repeated calls from unlinking twice.
    if (temporary_.empty() || !folder_) return;
    folder_->unlink(temporary_);
    temporary_.clear();
}

// Summed, because the client may report the size in several increments.
void Download::requestIncrementDownloadSizeBy(HTTPRequest&, int64_t amount) { currentRequestLength_ += amount; }

void Download::requestDidReceiveBytes(HTTPRequest&, int64_t bytes) {
    auto self = shared_from_this();
    // Counted before the guard, so a negative amount from a retry lowers the total without calling
    // the closure: 300 bytes and then -300 after a time-out leaves 0.
    currentRequestBytesDownloaded_ += bytes;
    // A retry takes back what the abandoned attempt reported: that is no chunk.
    if (bytes <= 0 || !progressCallback_) return;
    // A copy is called, so the closure stays alive even if it cancels the download and clears
    // progressCallback_.
    auto progress = progressCallback_;
    progress(Dictionary{
        {"size", std::to_string(currentRequestLength_)},
        {"downloaded", std::to_string(currentRequestBytesDownloaded_)},
        {"rate", std::to_string(std::llround(HTTPRequest::averageBandwidthUsedPerSecond()))},
    });
}

}  // namespace kestrane
