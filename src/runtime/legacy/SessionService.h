#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/legacy/BaseService.h"
#include "runtime/legacy/LegacyError.h"

namespace kestrane {

class RestHTTPRequest;

// The user's session with the older flow's client API: the session record,
// its linked accounts and the logins that make them.
class SessionService : public BaseService, public std::enable_shared_from_this<SessionService> {
public:
    using SessionBlock = std::function<void(const platform::foundation::Dictionary&)>;
    using ErrorBlock = std::function<void(const LegacyError&)>;

    static constexpr const char* kSessionKey = "session";
    static constexpr const char* kPasswordItem = "session.api_password";
    static constexpr const char* kSocialLinkType = "facebook";
    static constexpr const char* kMakerLinkType = "norvalis";
    static constexpr const char* kAnonymousLinkType = "anonymous";
    static constexpr const char* kLoginKey = "api_login";
    static constexpr const char* kPasswordKey = "api_password";
    static constexpr const char* kLinksKey = "links";
    static constexpr const char* kCancelMessage = "User cancelled login";
    // Where a session is made without linking.
    static constexpr const char* kSessionsPath = "/sessions.json";

    // What the state manager does for the service.
    struct Hooks {
        std::function<void(const std::string& type, const std::string& title, const std::string& message)>
            showLoginView;
        std::function<void()> hideLoginView;
        std::function<void()> startFeatures;
    };

    // Made on first use with the stored session.
    static std::shared_ptr<SessionService> instance();
    SessionService();

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void fetchRemoteSessionWithLogin(const std::string& login, const std::string& password, const std::string& type,
                                     SessionBlock success, ErrorBlock failure);
    void fetchRemoteSessionWithType(const std::string& type, SessionBlock success, ErrorBlock failure);
    // Hands the login to the closures a page's login left waiting; `answered`
    // runs after they heard the outcome.
    void fetchRemoteSessionFromFeatureWithLogin(const std::string& login, const std::string& password,
                                                const std::string& type, std::function<void()> answered = {});
    void displayLoginWithType(const std::string& type, const std::string& title, const std::string& message,
                              SessionBlock success, ErrorBlock failure);
    void loginCancelled();
    void doSessionLinkingWithLogin(const std::string& login, const std::string& password, const std::string& type,
                                   SessionBlock success, ErrorBlock failure);
    void doSessionPostWithLogin(const std::string& login, const std::string& password, const std::string& type,
                                SessionBlock success, ErrorBlock failure);
    // `answered` runs once the request is answered, either way.
    // `answered` runs once the client API has answered, either way; `failed` after it when no session came.
    void doAnonymousLogin(std::function<void()> answered = {}, std::function<void()> failed = {});
    void fbDidLogin();
    void fbDidNotLogin(bool cancelled);
    void fbDidLogout() {}

    std::optional<platform::foundation::Dictionary> fetchLocalSession() const { return savedSession_; }
    bool isLinkedForType(const std::string& type) const;
    // A page's login of this type waits for its outcome.
    bool hasPendingLogin(const std::string& type) const;
    std::optional<platform::foundation::Dictionary> userDetailsWithType(const std::string& type) const;
    int64_t userId() const;
    std::optional<std::string> userName() const;
    std::optional<std::string> password() const;
    void logout();
    std::set<std::string> sessionLinkTypes() const;

    const std::optional<platform::foundation::Dictionary>& savedSession() const { return savedSession_; }
    // Stores it too (the password in the secure store), or forgets it.
    void setSavedSession(std::optional<platform::foundation::Dictionary> session);
    const std::string& pushToken() const { return pushToken_; }
    void setPushToken(std::string token) { pushToken_ = std::move(token); }

    // What a log may show of a session: the user id and each link's type.
    static platform::foundation::Dictionary redactedSession(const platform::foundation::Dictionary& session);
    static std::optional<platform::foundation::Dictionary> storedSession();

private:
    struct Pending {
        SessionBlock success;
        ErrorBlock failure;
        explicit operator bool() const { return success || failure; }
    };
    void send(const std::shared_ptr<RestHTTPRequest>& request, bool carriesSecrets, SessionBlock success,
              ErrorBlock failure);
    void sessionArrived(const RestHTTPRequest& request, const SessionBlock& success, const ErrorBlock& failure);
    // The answer names the current session's user: its id and its login.
    bool isCurrentUser(const platform::foundation::Dictionary& session) const;
    // Answers a waiting login that a newer one replaces.
    static void supersede(Pending& pending);
    static LegacyError error(int code, const std::string& message);

    std::optional<platform::foundation::Dictionary> savedSession_;
    Pending socialLogin_;
    Pending makerLogin_;
    std::string pushToken_;
    Hooks hooks_;
};

}  // namespace kestrane
