#include "runtime/core/Download.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/DownloadService.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::net::HTTPRequest;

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
    if (scheme != "http" && scheme != "https") {
        return refuse(failure, str("Only http and https URLs can be downloaded, not ",
                                   jsStringLiteral(url.absoluteString())));
    }
    auto request = HTTPRequest::requestWithURL(url);
    currentRequest_ = request;
    if (headers) {
        for (const auto& [name, value] : *headers) {
            auto text = stringValue(value);
            if (!text || !request->addRequestHeader(name, *text)) {
                return refuse(failure, str("The request header ", jsStringLiteral(name),
                                           " is not a valid header name and value"));
            }
        }
    }
    auto destination = SafePath::confined(ApplicationPaths::instance()->documentsPath(), path);
    if (!destination) {
        return refuse(failure, str("Cannot download to \"", path, "\": it is not a file inside the documents folder"));
    }
    destination_ = *destination;
    fs::path folder = fs::path(destination_).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return refuse(failure, str("Cannot create the folder of \"", path, "\": ", ec.message()));
    // A short name of its own, so that any destination name the file system allows works.
    std::string pattern = (folder / ".download-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return refuse(failure, str("Cannot write beside \"", path, "\": ", std::strerror(errno)));
    ::close(fd);
    temporary_ = pattern;
    request->setDownloadDestinationPath(temporary_);

    std::weak_ptr<Download> weak = self;
    request->setCompletionBlock([weak] {
        if (auto download = weak.lock()) download->completed();
    });
    request->setFailedBlock([weak] {
        if (auto download = weak.lock()) download->failed();
    });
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
    if (ended_ || !currentRequest_) return;
    ended_ = true;
    auto success = std::move(success_);
    auto failure = std::move(failure_);
    int status = currentRequest_->responseStatusCode();
    if (status != 200) {
        std::string message = currentRequest_->responseStatusMessage();
        removeTemporaryFile();
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, message.empty() ? str("HTTP status ", status) : message}});
        finish();
        return;
    }
    // The folder may have changed while the bytes came: checked again before the file takes its place.
    std::string documents = ApplicationPaths::instance()->documentsPath();
    std::string root = *SafePath::join(documents, "");
    if (!SafePath::resolvesInside(root, fs::path(destination_).parent_path().string())) {
        removeTemporaryFile();
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey,
                                         "The download's folder is no longer inside the documents folder"}});
        finish();
        return;
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        std::string reason = str("Cannot put the download in place: ", std::strerror(errno));
        removeTemporaryFile();
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
        finish();
        return;
    }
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
    std::string reason = currentRequest_->error() ? currentRequest_->error()->localizedDescription
                                                  : std::string("The download failed");
    removeTemporaryFile();
    if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
    finish();
}

void Download::finish() {
    auto self = shared_from_this();
    if (currentRequest_) currentRequest_->setDownloadProgressDelegate({});
    currentRequest_.reset();
    progressCallback_ = nullptr;
    removeTemporaryFile();
    DownloadService::instance()->ongoingDownloads().erase(self);
}

void Download::cancel() {
    auto self = shared_from_this();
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
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

void Download::requestIncrementDownloadSizeBy(HTTPRequest&, int64_t amount) { currentRequestLength_ += amount; }

void Download::requestDidReceiveBytes(HTTPRequest&, int64_t bytes) {
    auto self = shared_from_this();
    currentRequestBytesDownloaded_ += bytes;
    // A retry takes back what the abandoned attempt reported: that is no chunk.
    if (bytes <= 0 || !progressCallback_) return;
    auto progress = progressCallback_;
    progress(Dictionary{
        {"size", std::to_string(currentRequestLength_)},
        {"downloaded", std::to_string(currentRequestBytesDownloaded_)},
        {"rate", std::to_string(std::llround(HTTPRequest::averageBandwidthUsedPerSecond()))},
    });
}

}  // namespace kestrane
