/*
 * Builds the body of a form post when the request starts. Without file parts the fields become
 * percent-encoded name=value pairs joined by &; with any file part, every field and then every
 * file becomes a multipart/form-data part. The method changes from GET to POST. A Content-Type
 * naming the encoding is added only if none was set, and for multipart it carries the boundary.
 */
#include "platform/net/HTTPFormRequest.h"

#include <algorithm>

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UUID.h"

namespace platform::net {

using namespace platform::foundation;

namespace {

// A name or file name inside a quoted header parameter: quotes and line
// breaks are escaped, as browsers do, so no part can end early.
std::string quotedParameter(std::string_view text) {
    // Example: the name a"b becomes a%22b, so the parameter's closing quote stays the real one.
    std::string out;
    for (char c : text) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

bool hasHeader(const HTTPRequest::Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

}  // namespace

std::shared_ptr<HTTPFormRequest> HTTPFormRequest::requestWithURL(URL url) {
    return std::make_shared<HTTPFormRequest>(std::move(url));
}

void HTTPFormRequest::addPostValue(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

void HTTPFormRequest::setPostValue(const std::string& name, std::string value) {
    // Every field of that name is removed and the new one is appended, so the field moves to the
    // end of the order. With no such field this is plain addPostValue.
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.name == name; }),
                  fields_.end());
    addPostValue(name, std::move(value));
}

void HTTPFormRequest::addData(std::string bytes, std::string fileName, std::string contentType, std::string name) {
    files_.push_back({std::move(name), std::move(fileName), std::move(contentType), std::move(bytes)});
}

std::string HTTPFormRequest::urlEncodedBody() const {
    std::vector<std::string> pairs;
    for (const auto& field : fields_) {
        pairs.push_back(percentEncode(field.name, URLAllowedCharacters::QueryComponent) + "=" +
                        percentEncode(field.value, URLAllowedCharacters::QueryComponent));
    }
    return join(pairs, "&");
}

std::string HTTPFormRequest::multipartBody(const std::string& boundary) const {
    std::string body;
    for (const auto& field : fields_) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quotedParameter(field.name) + "\"\r\n\r\n";
        body += field.value + "\r\n";
    }
    // File parts always follow all plain fields, whatever order they were added in.
    for (const auto& file : files_) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quotedParameter(file.name) + "\"; filename=\"" +
                quotedParameter(file.fileName) + "\"\r\n";
        // An empty type, or one holding a line break, falls back to application/octet-stream, so a
        // type cannot add header lines to the part.
        std::string type = file.contentType.empty() || file.contentType.find_first_of("\r\n") != std::string::npos
                               ? "application/octet-stream"
                               : file.contentType;
        body += "Content-Type: " + type + "\r\n\r\n";
        body += file.bytes + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

void HTTPFormRequest::prepareToStart() {
    // Other methods, such as PUT, are kept as set.
    if (requestMethod() == "GET") setRequestMethod("POST");
    bool multipart = !files_.empty();
    // A fresh boundary is made on every start. The same string goes into the body and into the
    // Content-Type header added below, which is what lets a server split the parts.
    std::string boundary = "Boundary-" + UUID::UUIDString();
    setPostBody(multipart ? multipartBody(boundary) : urlEncodedBody());
    if (!hasHeader(requestHeaders(), "Content-Type")) {
        addRequestHeader("Content-Type", multipart ? "multipart/form-data; boundary=" + boundary
                                                   : "application/x-www-form-urlencoded; charset=utf-8");
    }
}

}  // namespace platform::net
