/*
 * Checks how HTTPFormRequest encodes its body. Plain fields go out URL-encoded, one added file
 * switches the body to multipart/form-data, and a Content-Type set by the caller is kept. Each
 * test sends to the local server and inspects what it recorded.
 */
#include "platform/net/HTTPFormRequest.h"

#include <gtest/gtest.h>

#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"

namespace platform::net {
namespace {

using namespace platform::foundation;
using kestrane::test::TestHTTPServer;

class HTTPFormRequestTest : public kestrane::test::RuntimeTest {
protected:
    std::shared_ptr<HTTPFormRequest> form() {
        return HTTPFormRequest::requestWithURL(*URL::URLWithString(server.url("/form")));
    }
    // Starts the request and waits (real time, bounded) for the server's record of it.
    TestHTTPServer::Request post(const std::shared_ptr<HTTPFormRequest>& request) {
        // The completion block runs on the run loop, so a local flag is enough for runUntil to see
        // the end.
        bool ended = false;
        request->setCompletionBlock([&] { ended = true; });
        request->startAsynchronous();
        EXPECT_TRUE(loop().runUntil([&] { return ended; }));
        return *server.lastRequest();
    }
    TestHTTPServer server;
};

TEST_F(HTTPFormRequestTest, FieldsGoOutURLEncoded) {
    auto request = form();
    // addPostValue keeps repeated names in order while setPostValue replaces, so "mode" goes out
    // once as "second". A space becomes %20, not '+', and '&' and '=' inside a value are escaped.
    request->addPostValue("line", "a b&c=d");
    // Bytes outside ASCII are escaped one by one, each as its own %XX group.
    request->addPostValue("line", "caf\xC3\xA9");
    request->setPostValue("mode", "first");
    request->setPostValue("mode", "second");
    auto received = post(request);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(received.body, "line=a%20b%26c%3Dd&line=caf%C3%A9&mode=second");
}

TEST_F(HTTPFormRequestTest, AFileMakesItMultipart) {
    auto request = form();
    request->addPostValue("kind", "log");
    // Quotes in the file name become %22 so they cannot close the quoted filename. Each part ends
    // with CRLF before the next boundary, and the last boundary ends with "--".
    request->addData("one\ntwo\n", "lines \"a\".txt", "text/plain", "file");
    auto received = post(request);
    auto type = received.header("Content-Type").value_or("");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
    std::string boundary = type.substr(std::string("multipart/form-data; boundary=").size());
    EXPECT_EQ(received.body, "--" + boundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"kind\"\r\n\r\n"
                                 "log\r\n"
                                 "--" + boundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"lines %22a%22.txt\"\r\n"
                                 "Content-Type: text/plain\r\n\r\n"
                                 "one\ntwo\n\r\n"
                                 "--" + boundary + "--\r\n");
}

TEST_F(HTTPFormRequestTest, AContentTypeOfTheCallerStays) {
    auto request = form();
    request->addRequestHeader("Content-Type", "text/plain");
    request->addPostValue("a", "1");
    EXPECT_EQ(post(request).header("Content-Type"), "text/plain");
}

}  // namespace
}  // namespace platform::net
