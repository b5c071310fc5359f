#include "platform/net/FileURLProtocol.h"

#include <filesystem>
#include <fstream>

#include "platform/net/MIMETypeTable.h"

namespace platform::net {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDefaultMIMEType = "application/octet-stream";
}

void FileURLProtocol::startLoading() {
    const auto& url = request().url();
    fs::path path = url.path();
    auto fail = [&](URLError::Code code, const std::string& description) {
        client()->URLProtocolDidFailWithError(*this, URLError(code, description, url));
    };
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (!fs::exists(status)) return fail(URLError::Code::FileDoesNotExist, "The file does not exist.");
    if (fs::is_directory(status)) return fail(URLError::Code::FileIsDirectory, "The file is a folder.");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    auto size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    std::string data(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (!in || size < 0 || !in.seekg(0) || !in.read(data.data(), size))
        return fail(URLError::Code::NoPermissionsToReadFile, "The file cannot be read.");

    auto mime = MIMETypeTable::shared()->preferredMIMETypeForExtension(url.pathExtension());
    auto response = std::make_shared<URLResponse>(url, mime.value_or(kDefaultMIMEType),
                                                  static_cast<int64_t>(data.size()));
    client()->URLProtocolDidReceiveResponse(*this, response, URLCacheStoragePolicy::NotAllowed);
    if (!data.empty()) client()->URLProtocolDidLoadData(*this, std::move(data));
    client()->URLProtocolDidFinishLoading(*this);
}

}  // namespace platform::net
