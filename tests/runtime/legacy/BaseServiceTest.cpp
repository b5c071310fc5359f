/*
 * Checks three static helpers of BaseService against tables of inputs. redactedURL masks the value
 * of the query parameter pin before a URL is logged, and maySendSecretsTo decides which URLs may
 * receive secrets. parseResponse turns response text into a dictionary, reporting failures through
 * its error out-parameter, and jsonStringFromInfo turns a dictionary back into compact JSON,
 * logging anything it cannot convert.
 */
#include "runtime/legacy/BaseService.h"

#include <gtest/gtest.h>

#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class BaseServiceTest : public RuntimeTest {};

// Only a query parameter named exactly pin that has an "=" is masked, even when its value is
// empty. The fragment after "#", a name that merely ends in pin (spin), a bare pin with no "=",
// and "pin=" inside the path are all left as they are.
TEST_F(BaseServiceTest, URLsAsLogsShowThem) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {"http://h/a.json?schema=client&pin=1234", "http://h/a.json?schema=client&pin=<redacted>"},
             {"http://h/a.json?pin=1234&schema=client", "http://h/a.json?pin=<redacted>&schema=client"},
             {"http://h/a.json?pin=&x=1#pin=5", "http://h/a.json?pin=<redacted>&x=1#pin=5"},
             {"http://h/a.json?spin=1&pin", "http://h/a.json?spin=1&pin"},
             {"http://h/pin=1", "http://h/pin=1"},
         }) {
        EXPECT_EQ(BaseService::redactedURL(c.url), c.shown) << c.url;
    }
}

TEST_F(BaseServiceTest, WhereSecretsMayGo) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"https://client.example/x", true},
                                           {"http://127.0.0.1:8080/x", true},
                                           {"http://127.1.2.3/x", true},
                                           {"http://localhost/x", true},
                                           {"http://[::1]:80/x", true},
                                           {"http://client.example/x", false},
                                           {"http://128.0.0.1/x", false},
                                           {"http://localhost.example/x", false},
                                           {"ftp://127.0.0.1/x", false}}) {
        auto url = URL::URLWithString(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(BaseService::maySendSecretsTo(*url), c.allowed) << c.url;
    }
}

TEST_F(BaseServiceTest, AnswersAsDictionaries) {
    std::optional<LegacyError> error;
    // JSON null values are left out, at any depth.
    EXPECT_EQ(BaseService::parseResponse(R"({"a": null, "b": {"c": null, "d": 1}})", error),
              (Dictionary{{"b", Dictionary{{"d", 1}}}}));
    EXPECT_FALSE(error);
    // Anything but a JSON object gives nullopt and an error in kNorvalisDomain: an array, a bare
    // string, empty text and truncated text.
    for (const char* bad : {"[1]", "\"text\"", "", "{"}) {
        error.reset();
        EXPECT_EQ(BaseService::parseResponse(bad, error), std::nullopt) << bad;
        ASSERT_TRUE(error) << bad;
        EXPECT_EQ(error->domain, LegacyError::kNorvalisDomain) << bad;
    }
    // A value that is not a dictionary gives nullopt and a log line that quotes the value.
    EXPECT_EQ(BaseService::jsonStringFromInfo(Value("text")), std::nullopt);
    EXPECT_TRUE(log->contains("COULD NOT MAKE JSON FROM DICT \"text\""));
    EXPECT_EQ(BaseService::jsonStringFromInfo(Dictionary{{"a", 1}}), R"({"a":1})");
}

}  // namespace
}  // namespace kestrane::test
