#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HTTPRequest.h"

namespace platform::net {

// A request that posts a form. Without files the body is
// application/x-www-form-urlencoded (names and values percent-encoded); with a
// file it is multipart/form-data. The body, the Content-Type header (unless one
// was set) and the method (POST unless set) are made when the request starts.
class HTTPFormRequest : public HTTPRequest {
public:
    explicit HTTPFormRequest(foundation::URL url) : HTTPRequest(std::move(url)) {}

    static std::shared_ptr<HTTPFormRequest> requestWithURL(foundation::URL url);

    // Adds a field (fields keep their order; a name may repeat).
    void addPostValue(std::string name, std::string value);
    // Replaces every field of that name.
    void setPostValue(const std::string& name, std::string value);
    // Adds a file part (the body becomes multipart/form-data).
    void addData(std::string bytes, std::string fileName, std::string contentType, std::string name);

protected:
    void prepareToStart() override;

private:
    struct Field {
        std::string name;
        std::string value;
    };
    struct File {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string bytes;
    };

    std::string urlEncodedBody() const;
    std::string multipartBody(const std::string& boundary) const;

    std::vector<Field> fields_;
    std::vector<File> files_;
};

}  // namespace platform::net
