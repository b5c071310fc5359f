/*
 * Loads a file URL. The file is opened and classified on the calling thread, and a MIME type is
 * chosen from its extension. The open file is then handed to the loading thread, whose callback
 * tells the client of the response, the data and the finish, in that order. Every failure, before
 * or after the read, goes through one helper that builds a URLError carrying the request's URL.
 */
#include "platform/net/FileURLProtocol.h"

#include "platform/foundation/ReadableFile.h"
#include "platform/net/MIMETypeTable.h"
#include "platform/net/URLLoadingThread.h"

namespace platform::net {

using foundation::ReadableFile;

namespace {
constexpr const char* kDefaultMIMEType = "application/octet-stream";
}

void FileURLProtocol::startLoading() {
    const auto& url = request().url();
    // The helper takes the protocol as an argument instead of capturing `this`, so the same lambda
    // can be copied into the worker callback and used there with `self`.
    auto fail = [](URLProtocol& protocol, URLError::Code code, const std::string& description) {
        protocol.client()->URLProtocolDidFailWithError(protocol, URLError(code, description, protocol.request().url()));
    };
    auto file = ReadableFile::open(url.path());
    switch (file.kind()) {
        case ReadableFile::Kind::Missing: return fail(*this, URLError::Code::FileDoesNotExist, "The file does not exist.");
        case ReadableFile::Kind::Folder: return fail(*this, URLError::Code::FileIsDirectory, "The file is a folder.");
        case ReadableFile::Kind::Regular: break;
        // Any kind other than missing, folder or regular is reported as unreadable.
        default: return fail(*this, URLError::Code::NoPermissionsToReadFile, "The file cannot be read.");
    }
    // An extension without an entry in the table falls back to the generic binary type.
    std::string mime =
        MIMETypeTable::shared()->preferredMIMETypeForExtension(url.pathExtension()).value_or(kDefaultMIMEType);
    // A large file is read (and answered) on a worker; client calls may come from any thread.
    URLLoadingThread::instance()->readFile(
        std::move(file), [self = shared_from_this(), mime = std::move(mime), fail](std::optional<std::string> data) {
            // The callback holds `self` through shared_from_this, so the protocol lives until the
            // read ends. No data means the read failed, and that is reported as unreadable.
            if (!data) return fail(*self, URLError::Code::NoPermissionsToReadFile, "The file cannot be read.");
            // The length is the number of bytes actually read, not the size seen when the file was
            // opened.
            auto response = std::make_shared<URLResponse>(self->request().url(), mime,
                                                          static_cast<int64_t>(data->size()));
            auto& client = *self->client();
            client.URLProtocolDidReceiveResponse(*self, response, URLCacheStoragePolicy::NotAllowed);
            // An empty file gets only the response and the finish, with no data call between them.
            if (!data->empty()) client.URLProtocolDidLoadData(*self, std::move(*data));
            client.URLProtocolDidFinishLoading(*self);
        });
}

}  // namespace platform::net
