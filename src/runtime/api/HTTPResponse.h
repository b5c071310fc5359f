#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrane {

class MyHTTPConnection;

// An answer of the embedded server to a plain HTTP request: status, headers
// and the whole body.
class HTTPResponse {
public:
    virtual ~HTTPResponse() = default;
    virtual int status() const { return 200; }
    // Header names as written; the server adds Content-Length and Connection.
    virtual std::map<std::string, std::string> httpHeaders() const { return {}; }
    virtual const std::string& data() const = 0;
};

// A body given as bytes.
class HTTPDataResponse : public HTTPResponse {
public:
    explicit HTTPDataResponse(std::string data) : data_(std::move(data)) {}
    const std::string& data() const override { return data_; }

private:
    std::string data_;
};

// A status with a short text body (404 and the like).
class HTTPErrorResponse : public HTTPDataResponse {
public:
    HTTPErrorResponse(int status, std::string text) : HTTPDataResponse(std::move(text)), status_(status) {}
    int status() const override { return status_; }
    std::map<std::string, std::string> httpHeaders() const override {
        return {{"Content-Type", "text/plain; charset=utf-8"}};
    }

private:
    int status_;
};

// The whole bytes of a regular file; `exists` is false when it could not be read.
class HTTPFileResponse : public HTTPResponse {
public:
    explicit HTTPFileResponse(const std::string& filePath);
    bool exists() const { return exists_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& data() const override { return data_; }
    std::map<std::string, std::string> httpHeaders() const override;

protected:
    std::string filePath_;
    std::string data_;
    bool exists_ = false;
};

// A file in which every key written between two separators ("%%CONTENT%%")
// is replaced by its value from the replacement dictionary, in one pass: text
// that comes in with a value is never read for keys again. A key without a
// value stays as written.
class HTTPDynamicFileResponse : public HTTPFileResponse {
public:
    HTTPDynamicFileResponse(const std::string& filePath, MyHTTPConnection* connection, std::string separator,
                            std::map<std::string, std::string> replacementDictionary);
    HTTPDynamicFileResponse(const std::string& filePath, MyHTTPConnection* connection)
        : HTTPDynamicFileResponse(filePath, connection, "%%", {}) {}

    static std::string replaced(const std::string& text, const std::string& separator,
                                const std::map<std::string, std::string>& replacements);
};

}  // namespace kestrane
