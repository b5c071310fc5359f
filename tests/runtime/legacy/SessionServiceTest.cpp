/*
 * Exercises SessionService's login paths against the fixture's local server: linking a login onto
 * a saved session, posting a new session, social and anonymous logins, and the login view's cancel
 * hooks. Each test also checks where credentials go and where they are kept: Basic headers only on
 * link requests, the password in a 0600 secure-store item rather than the user defaults, and no
 * secret in the log. The login and loginAndWait helpers wrap fetchRemoteSessionWithLogin so every
 * test can count how many times a login was answered.
 */
#include "runtime/legacy/SessionService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/UserDefaults.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/RestHTTPRequest.h"
#include "runtime/legacy/SecureStore.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// A saved session for user 5 with a facebook link and its details; every string in it is one of
// the secrets that expectLogsKeepSecrets requires to be absent from the log.
const Dictionary kLinkedSession{
    {"id", 5},
    {"api_login", "user-5"},
    {"api_password", "secret-5"},
    {"links", Array{Dictionary{{"type", "facebook"}, {"details", Dictionary{{"name", "Ann Example"}}}}}}};

class SessionServiceTest : public LegacyTest {
protected:
    // Records whichever closure fired; answers counts both kinds together so a test can require
    // exactly one reply.
    struct Outcome {
        std::optional<Dictionary> session;
        std::optional<LegacyError> error;
        int answers = 0;
    };

    // Returns right after the call, so a failure that is already recorded shows that the service
    // answered synchronously; the shared_ptr is captured by value so closures that run later still
    // write into a live object.
    std::shared_ptr<Outcome> login(const std::string& login, const std::string& password, const std::string& type) {
        auto outcome = std::make_shared<Outcome>();
        SessionService::instance()->fetchRemoteSessionWithLogin(
            login, password, type,
            [outcome](const Dictionary& session) {
                outcome->session = session;
                outcome->answers++;
            },
            [outcome](const LegacyError& error) {
                outcome->error = error;
                outcome->answers++;
            });
        return outcome;
    }

    std::shared_ptr<Outcome> loginAndWait(const std::string& user, const std::string& password,
                                          const std::string& type) {
        auto outcome = login(user, password, type);
        // The wait ends at the first reply; runUntilIdle then drains pending work so that a late
        // second reply would raise answers before the count is checked.
        EXPECT_TRUE(waitFor([&] { return outcome->answers > 0; }));
        runUntilIdle();
        EXPECT_EQ(outcome->answers, 1);
        return outcome;
    }

    // The session as a restart would find it.
    std::optional<Dictionary> restored() { return SessionService::storedSession(); }

    // Covers the saved credentials, the facebook name, the passwords the mocked answers return and
    // the login password sent, so the check also fails if a request body is logged.
    void expectLogsKeepSecrets() {
        for (const char* secret : {"secret-5", "user-5", "Ann Example", "pw-new", "new-secret", "hunter2"})
            EXPECT_FALSE(log->contains(secret)) << secret;
    }
};

TEST_F(SessionServiceTest, LinkingSendsBasicCredentialsAndAJSONBodyAndReplacesTheSession) {
    SessionService::instance()->setSavedSession(kLinkedSession);
    Dictionary answer{{"id", 5},
                      {"api_login", "user-5"},
                      {"api_password", "new-secret"},
                      {"links", Array{Dictionary{{"type", "facebook"}}, Dictionary{{"type", "norvalis"}}}}};
    // Linking is chosen because a session is saved, so the request goes to the user's own links
    // path; the answer carries a new password and a second link.
    server.route("POST", "/client_api/users/5/links.json", Response::text(writeJSON(answer), "application/json"));

    auto outcome = loginAndWait("ann", "hunter2", "norvalis");
    ASSERT_TRUE(outcome->session) << (outcome->error ? outcome->error->localizedDescription : "");
    ASSERT_EQ(server.requestCount(), 1u);
    Request sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    // The credentials are the saved session's api_login and api_password joined by a colon
    // ("user-5:secret-5"), not the login being linked.
    EXPECT_EQ(sent.header("Authorization"), "Basic " + Base64::encode("user-5:secret-5"));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The new login travels in the JSON body under "link", together with its type.
    EXPECT_EQ(parseJSONObject(sent.body),
              (Dictionary{{"link", Dictionary{{"type", "norvalis"}, {"login", "ann"}, {"password", "hunter2"}}}}));

    auto service = SessionService::instance();
    EXPECT_TRUE(service->isLinkedForType("norvalis"));
    // The answer's api_password replaces the saved "secret-5".
    EXPECT_EQ(service->password(), "new-secret");
    // The password lives in the secure store, never in the user defaults.
    auto defaults = UserDefaults::standard().dictionaryForKey(SessionService::kSessionKey);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->contains("api_password"));
    auto item = SecureStore::folder() / SessionService::kPasswordItem;
    struct stat info {};
    ASSERT_EQ(::stat(item.c_str(), &info), 0);
    // Only the owner may read or write the password item.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The defaults entry and the secure-store item must combine into exactly the session held in
    // memory.
    EXPECT_EQ(restored(), service->savedSession());
    expectLogsKeepSecrets();
}

TEST_F(SessionServiceTest, TheSessionsCredentialsGoOnlyWithItsOwnLinkRequests) {
    SessionService::instance()->setSavedSession(kLinkedSession);
    server.route("POST", "/client_api/users/5/links.json", Response::text(writeJSON(kLinkedSession), "application/json"));
    server.route("POST", "/client_api/sessions.json", Response::text(R"({"id": 8})", "application/json"));
    // Matches any method, so the asset fetch below reaches it.
    server.route("/client_api/other", Response::text("other"));
    ASSERT_TRUE(loginAndWait("ann", "hunter2", "norvalis")->session);
    ASSERT_TRUE(server.lastRequest()->header("Authorization"));

    // A later request to the same host, and the first login after a logout,
    // carry no credentials of the session that was.
    std::optional<std::string> other;
    // A request to the same host after linking must not reuse the session's Basic credentials.
    AssetService::instance()->getRemoteCollection(server.url("/client_api"), "other", {}, false, "", "",
                                                  [&](const std::string& text) { other = text; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return other.has_value(); }));
    EXPECT_FALSE(server.lastRequest()->header("Authorization"));

    SessionService::instance()->logout();
    // After logout no session is saved, so the login posts a new session instead of a link and
    // sends no Authorization header.
    ASSERT_TRUE(loginAndWait("", "", "anonymous")->session);
    EXPECT_EQ(server.lastRequest()->path, "/client_api/sessions.json");
    EXPECT_FALSE(server.lastRequest()->header("Authorization"));
}

TEST_F(SessionServiceTest, ARefusedLinkLeavesTheSessionUnchanged) {
    SessionService::instance()->setSavedSession(kLinkedSession);
    struct Case {
        const char* name;
        Response response;
        const char* domain;
        int code;
    };
    // HTTP failures arrive in the network domain with the status as the code; a non-JSON 200
    // answer becomes kBadAnswer; a 307 is reported as its status instead of being followed.
    for (const Case& c : std::vector<Case>{
             {"401", Response::withStatus(401, R"({"error": "no"})"), LegacyError::kNetworkDomain, 401},
             {"500", Response::withStatus(500), LegacyError::kNetworkDomain, 500},
             {"not JSON", Response::text("<html/>", "text/html"), LegacyError::kNorvalisDomain, LegacyError::kBadAnswer},
             // Not followed: the password body would go on to wherever it points.
             {"307", Response::redirect(server.url("/client_api/elsewhere"), 307), LegacyError::kNetworkDomain, 307},
         }) {
        server.route("POST", "/client_api/users/5/links.json", c.response);
        auto outcome = loginAndWait("ann", "hunter2", "norvalis");
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(outcome->error->domain, c.domain) << c.name;
        EXPECT_EQ(outcome->error->code, c.code) << c.name;
        // Both the in-memory session and the stored one must still equal kLinkedSession after
        // every refusal.
        EXPECT_EQ(SessionService::instance()->savedSession(), kLinkedSession) << c.name;
        EXPECT_EQ(restored(), kLinkedSession) << c.name;
    }
    // Every request went to the links path, which shows the redirect target was never asked.
    for (const auto& asked : server.requests()) EXPECT_EQ(asked.path, "/client_api/users/5/links.json");
    expectLogsKeepSecrets();
}

TEST_F(SessionServiceTest, ALoginWithoutALinkPostsANewSession) {
    Dictionary answer{{"id", 9}, {"api_login", "user-9"}, {"api_password", "pw-new"}};
    // Nothing is saved in this test, so the login posts to sessions.json and carries no
    // Authorization header.
    server.route("POST", "/client_api/sessions.json", Response::text(writeJSON(answer), "application/json"));

    auto outcome = loginAndWait("ann", "hunter2", "norvalis");
    ASSERT_TRUE(outcome->session);
    Request sent = *server.lastRequest();
    EXPECT_FALSE(sent.header("Authorization"));
    // A new session's body wraps type, login and password under "session".
    EXPECT_EQ(parseJSONObject(sent.body),
              (Dictionary{{"session", Dictionary{{"type", "norvalis"}, {"login", "ann"}, {"password", "hunter2"}}}}));
    EXPECT_EQ(SessionService::instance()->userId(), 9);

    // An answer without a password keeps the one stored.
    server.route("POST", "/client_api/sessions.json",
                 Response::text(R"({"id": 9, "api_login": "user-9"})", "application/json"));
    ASSERT_TRUE(loginAndWait("", "", "anonymous")->session);
    // With an empty login and password, the anonymous body holds only the type.
    EXPECT_EQ(parseJSONObject(server.lastRequest()->body), (Dictionary{{"session", Dictionary{{"type", "anonymous"}}}}));
    // The second answer has no api_password, so "pw-new" from the first answer stays in place.
    EXPECT_EQ(SessionService::instance()->password(), "pw-new");
    EXPECT_EQ(restored(), SessionService::instance()->savedSession());
    expectLogsKeepSecrets();
}

// An answer without a password keeps the saved "secret-5" only when both id and api_login match
// the saved session (5 and "user-5"); any missing or different field drops the password, and an
// answer with its own password always uses that one.
TEST_F(SessionServiceTest, AnAnswerWithoutAPasswordKeepsTheStoredOneOnlyForTheSameUser) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> password;
    } cases[] = {
        {"the same user", R"({"id": 5, "api_login": "user-5"})", "secret-5"},
        {"another id", R"({"id": 6, "api_login": "user-5"})", std::nullopt},
        {"another login", R"({"id": 5, "api_login": "user-6"})", std::nullopt},
        {"no login", R"({"id": 5})", std::nullopt},
        {"no id", R"({"api_login": "user-5"})", std::nullopt},
        {"its own password", R"({"id": 6, "api_login": "user-6", "api_password": "pw-new"})", "pw-new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the saved session each round so every case starts from user 5 with "secret-5".
        SessionService::instance()->setSavedSession(kLinkedSession);
        server.route("POST", "/client_api/sessions.json", Response::text(c.answer, "application/json"));
        ASSERT_TRUE(loginAndWait("", "", "anonymous")->session);
        EXPECT_EQ(SessionService::instance()->password(), c.password);
        // What a restart finds, and what the next link request would send.
        auto stored = restored();
        ASSERT_TRUE(stored);
        // The stored copy must agree with the in-memory password, including when it is absent.
        EXPECT_EQ(stringAtKeyPath(*stored, "api_password"), c.password);
    }
    expectLogsKeepSecrets();
}

TEST_F(SessionServiceTest, AnonymousAndSocialLoginsMakeASession) {
    // Answers id 1 for an anonymous session and 2 for any other type, and echoes the type back as
    // the session's only link, so each login can be told apart by userId.
    server.route("POST", "/client_api/sessions.json", [](const Request& request) {
        std::string type = stringAtKeyPath(*parseJSONObject(request.body), "session.type", "");
        return Response::text(writeJSON(Dictionary{{"id", type == "anonymous" ? 1 : 2},
                                                   {"api_login", "user-5"},
                                                   {"api_password", "secret-5"},
                                                   {"links", Array{Dictionary{{"type", type}}}}}),
                              "application/json");
    });
    auto service = SessionService::instance();
    int started = 0;
    // Only the third hook is set; its counter shows when the anonymous login has finished.
    service->setHooks({nullptr, nullptr, [&] { started++; }});
    service->doAnonymousLogin();
    ASSERT_TRUE(waitFor([&] { return started == 1; }));
    EXPECT_EQ(service->userId(), 1);
    // The session is logged, yet expectLogsKeepSecrets still passes, so the logged form omits its
    // secrets.
    EXPECT_TRUE(log->contains("Got session: "));

    // The social login's waiting closures hear of the session made for it.
    std::optional<Dictionary> session;
    // Queues the closures that the facebook session is delivered to once fbDidLogin completes the
    // login started from the feature.
    service->displayLoginWithType("facebook", "", "", [&](const Dictionary& s) { session = s; }, nullptr);
    service->fetchRemoteSessionFromFeatureWithLogin("", "", "facebook");
    service->fbDidLogin();
    ASSERT_TRUE(waitFor([&] { return session.has_value(); }));
    EXPECT_TRUE(service->isLinkedForType("facebook"));
    EXPECT_EQ(service->userId(), 2);
    expectLogsKeepSecrets();
}

TEST_F(SessionServiceTest, PasswordsAreNeverSentOverPlainHTTPToAnotherHost) {
    // Points the client API at another host over plain http, where a password must not be sent.
    install({{FeatureService::kClientAPIHostKey, "client.example"}});
    SessionService::instance()->setSavedSession(kLinkedSession);
    // Linking: Basic credentials and a password body.
    auto linked = login("ann", "hunter2", "norvalis");
    // The refusal comes back before login returns, with no request made.
    ASSERT_EQ(linked->answers, 1);
    ASSERT_TRUE(linked->error);
    EXPECT_EQ(linked->error->code, LegacyError::kInsecureTransport);
    EXPECT_NE(linked->error->localizedDescription.find("plain http"), std::string::npos);
    // A new session: a password body.
    SessionService::instance()->logout();
    auto posted = login("ann", "hunter2", "norvalis");
    ASSERT_TRUE(posted->error);
    EXPECT_EQ(posted->error->code, LegacyError::kInsecureTransport);
    // Drains pending work so that a request sent late would still show up in the count.
    runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SessionServiceTest, UnknownTypesFailAtOnce) {
    // An unsupported type is refused synchronously with kUnknownLinkType and an empty description.
    auto outcome = login("ann", "pw", "myspace");
    ASSERT_EQ(outcome->answers, 1);
    EXPECT_EQ(outcome->error, (LegacyError{LegacyError::kNorvalisDomain, LegacyError::kUnknownLinkType, {}, ""}));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SessionServiceTest, EveryWaitingLoginIsAnsweredOnce) {
    auto service = SessionService::instance();
    std::vector<std::string> shown;
    int hidden = 0;
    // The first hook receives the type, title and message of a shown login view; the second counts
    // hides.
    service->setHooks({[&](const std::string& type, const std::string&, const std::string&) { shown.push_back(type); },
                       [&] { hidden++; }, nullptr});
    std::vector<std::string> answers;
    // Each pair records its name with "ok" or with the error code, so the order and number of
    // replies can be compared.
    auto waiting = [&](const std::string& name) {
        return std::pair<SessionService::SessionBlock, SessionService::ErrorBlock>{
            [&answers, name](const Dictionary&) { answers.push_back(name + " ok"); },
            [&answers, name](const LegacyError& error) { answers.push_back(name + " " + std::to_string(error.code)); }};
    };

    // Nothing waits: the cancel only hides the view.
    service->loginCancelled();
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(answers.empty());

    auto [s1, f1] = waiting("first");
    service->displayLoginWithType("norvalis", "Log in", "Please", s1, f1);
    auto [s2, f2] = waiting("second");
    // A second display of the same type answers the first waiter with the cancel code and shows
    // the view again.
    service->displayLoginWithType("norvalis", "Log in", "Please", s2, f2);
    EXPECT_EQ(shown, (std::vector<std::string>{"norvalis", "norvalis"}));
    EXPECT_EQ(answers, (std::vector<std::string>{"first 1002"}));

    service->loginCancelled();
    // The first cancel answers the second waiter; the second cancel finds nothing waiting and adds
    // no reply.
    service->loginCancelled();
    EXPECT_EQ(answers, (std::vector<std::string>{"first 1002", "second 1002"}));

    // A social login waits for the social-login service.
    auto [s3, f3] = waiting("social");
    service->displayLoginWithType("facebook", "", "", s3, f3);
    service->fbDidNotLogin(true);
    // The repeated failure report finds nothing waiting, so the social waiter is answered once.
    service->fbDidNotLogin(true);
    EXPECT_EQ(answers.back(), "social 1002");
    EXPECT_EQ(answers.size(), 3u);

    // The page's maker login goes out with the closures it waited with.
    server.route("POST", "/client_api/sessions.json", Response::text(R"({"id": 3})", "application/json"));
    auto [s4, f4] = waiting("page");
    service->displayLoginWithType("norvalis", "", "", s4, f4);
    // The login started from the feature is answered through the closures of the waiting display,
    // and a later cancel adds no reply.
    service->fetchRemoteSessionFromFeatureWithLogin("ann", "hunter2", "norvalis");
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.back(), "page ok");
    service->loginCancelled();
    EXPECT_EQ(answers.size(), 4u);

    // A type no one can answer is refused rather than left waiting.
    auto [s5, f5] = waiting("other");
    // An anonymous display is refused at once with code 1001 instead of waiting.
    service->displayLoginWithType("anonymous", "", "", s5, f5);
    EXPECT_EQ(answers.back(), "other 1001");
}

TEST_F(SessionServiceTest, ReadingTheSessionAndLoggingOut) {
    auto service = SessionService::instance();
    EXPECT_EQ(service->userId(), -1);
    EXPECT_FALSE(service->isLinkedForType("facebook"));
    // Without a session the link path holds -1.
    auto request = RestHTTPRequest::requestWithPath(std::string("/users/") + std::to_string(service->userId()) +
                                                    "/links.json", "{}", true);
    ASSERT_TRUE(request);
    // The path is resolved under the server's /client_api prefix.
    EXPECT_EQ(request->url().absoluteString(), server.url("/client_api/users/-1/links.json"));
    EXPECT_EQ(request->description(), "RestHTTPRequest (POST) for URL " + server.url("/client_api/users/-1/links.json"));
    EXPECT_EQ(request->timeOutSeconds(), RestHTTPRequest::kTimeOutSeconds);

    service->setSavedSession(kLinkedSession);
    EXPECT_EQ(service->userId(), 5);
    EXPECT_EQ(service->userName(), "user-5");
    EXPECT_EQ(service->userDetailsWithType("facebook"), (Dictionary{{"name", "Ann Example"}}));
    EXPECT_EQ(service->userDetailsWithType("norvalis"), std::nullopt);
    EXPECT_EQ(service->sessionLinkTypes(), (std::set<std::string>{"facebook"}));
    // redactedSession keeps the id but drops the password, which is what the log shows.
    EXPECT_TRUE(SessionService::redactedSession(kLinkedSession).contains("id"));
    EXPECT_EQ(writeJSON(SessionService::redactedSession(kLinkedSession)).find("secret-5"), std::string::npos);

    // A restart finds the session with its password.
    Instances::set<SessionService>(std::make_shared<SessionService>());
    EXPECT_EQ(SessionService::instance()->savedSession(), kLinkedSession);

    SessionService::instance()->logout();
    // After logout a fresh instance finds nothing, because both the secure-store item and the
    // defaults entry are gone.
    Instances::set<SessionService>(std::make_shared<SessionService>());
    EXPECT_EQ(SessionService::instance()->savedSession(), std::nullopt);
    EXPECT_FALSE(SecureStore::secret(SessionService::kPasswordItem));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(SessionService::kSessionKey));
}

}  // namespace
}  // namespace kestrane::test
