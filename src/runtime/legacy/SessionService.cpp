/*
 * Holds the signed-in session as a dictionary in memory. It is mirrored to the user defaults
 * without its password, and the password lives in the secure store. Maker and anonymous logins
 * post to the sessions path; when a social link already exists, a maker login is added to the
 * session as a link instead. Social logins and displayed logins park their success and failure
 * blocks in a per-type slot until a feature answers, the user cancels, or fbDidLogin or
 * fbDidNotLogin arrives. Every server answer passes through sessionArrived, which saves it before
 * calling success.
 */
#include "runtime/legacy/SessionService.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "runtime/legacy/RestHTTPRequest.h"
#include "runtime/legacy/SecureStore.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kIdKey = "id";
constexpr const char* kTypeKey = "type";
constexpr const char* kDetailsKey = "details";
constexpr const char* kMessageKey = "message";
// Sent to a parked login's failure block when a newer login of the same type takes its slot.
constexpr const char* kReplacedMessage = "A newer login replaced this one";

// Null both when there is no session and when the links key holds no array, so callers treat the
// two the same.
const Array* links(const std::optional<Dictionary>& session) {
    return session ? arrayAtKeyPath(*session, SessionService::kLinksKey) : nullptr;
}

}  // namespace

std::shared_ptr<SessionService> SessionService::instance() { return Instances::get<SessionService>(); }

// Reads the stored session at construction, so the accessors answer before any login.
SessionService::SessionService() : savedSession_(storedSession()) {}

LegacyError SessionService::error(int code, const std::string& message) {
    Dictionary info;
    // An empty message leaves info empty rather than storing an empty string.
    if (!message.empty()) info[kMessageKey] = message;
    return LegacyError{LegacyError::kNorvalisDomain, code, info, message};
}

// --- stored session ---------------------------------------------------------------------

std::optional<Dictionary> SessionService::storedSession() {
    // With no dictionary in the defaults there is no session, even if a secret is still stored. A
    // stored secret overrides any password in the defaults copy.
    auto session = UserDefaults::standard().dictionaryForKey(kSessionKey);
    if (!session) return std::nullopt;
    if (auto secret = SecureStore::secret(kPasswordItem)) (*session)[kPasswordKey] = *secret;
    return session;
}

// Keeps memory, user defaults and secure store in step. A null session clears both stores.
void SessionService::setSavedSession(std::optional<Dictionary> session) {
    savedSession_ = std::move(session);
    UserDefaults& defaults = UserDefaults::standard();
    if (!savedSession_) {
        defaults.removeObjectForKey(kSessionKey);
        SecureStore::removeSecret(kPasswordItem);
    } else {
        // The defaults copy loses the password. A session without a string password also removes
        // the old secret, so storedSession cannot reattach a stale one.
        Dictionary kept = *savedSession_;
        kept.erase(kPasswordKey);
        defaults.setObject(kSessionKey, kept);
        if (auto secret = stringAtKeyPath(*savedSession_, kPasswordKey))
            SecureStore::setSecret(kPasswordItem, *secret);
        else
            SecureStore::removeSecret(kPasswordItem);
    }
    defaults.synchronize();
}

Dictionary SessionService::redactedSession(const Dictionary& session) {
    // Only the user id and the link types: anything else may name the user or hold a secret.
    Dictionary shown;
    // Example: {id:7, login:"x", links:[{type:"maker", details:{...}}, 5]} becomes {id:7,
    // links:[{type:"maker"}]}. Non-object links and links without a type are dropped.
    if (const Value* id = session.if_contains(kIdKey)) shown[kIdKey] = *id;
    if (const Array* list = arrayAtKeyPath(session, kLinksKey)) {
        Array types;
        for (const Value& link : *list) {
            if (!link.is_object()) continue;
            if (auto type = stringAtKeyPath(link.get_object(), kTypeKey)) types.push_back(Dictionary{{kTypeKey, *type}});
        }
        shown[kLinksKey] = std::move(types);
    }
    return shown;
}

// --- reading the session ----------------------------------------------------------------

bool SessionService::isLinkedForType(const std::string& type) const {
    const Array* list = links(savedSession_);
    if (!list) return false;
    for (const Value& link : *list)
        if (link.is_object() && stringAtKeyPath(link.get_object(), kTypeKey) == type) return true;
    return false;
}

bool SessionService::hasPendingLogin(const std::string& type) const {
    // Only the maker and social slots can be waiting, so any other type answers false.
    if (type == kMakerLinkType) return static_cast<bool>(makerLogin_);
    if (type == kSocialLinkType) return static_cast<bool>(socialLogin_);
    return false;
}

std::optional<Dictionary> SessionService::userDetailsWithType(const std::string& type) const {
    const Array* list = links(savedSession_);
    if (!list) return std::nullopt;
    for (const Value& link : *list) {
        // Only the first link of the type counts. If it has no details dictionary the result is
        // nullopt, even when a later link of that type has one.
        if (!link.is_object() || stringAtKeyPath(link.get_object(), kTypeKey) != type) continue;
        if (const Dictionary* details = dictionaryAtKeyPath(link.get_object(), kDetailsKey)) return *details;
        return std::nullopt;
    }
    return std::nullopt;
}

// -1 means no session, or an id that is not an integer.
int64_t SessionService::userId() const { return savedSession_ ? integerAtKeyPath(*savedSession_, kIdKey, -1) : -1; }

std::optional<std::string> SessionService::userName() const {
    return savedSession_ ? stringAtKeyPath(*savedSession_, kLoginKey) : std::nullopt;
}

std::optional<std::string> SessionService::password() const {
    return savedSession_ ? stringAtKeyPath(*savedSession_, kPasswordKey) : std::nullopt;
}

bool SessionService::isCurrentUser(const Dictionary& session) const {
    // Both sides need an id, and the other session needs a login equal to the saved one. A session
    // without a login is never the current user, even when the ids match.
    if (!savedSession_ || !session.contains(kIdKey) || !savedSession_->contains(kIdKey)) return false;
    auto login = stringAtKeyPath(session, kLoginKey);
    return login && login == userName() && integerAtKeyPath(session, kIdKey, -1) == userId();
}

std::set<std::string> SessionService::sessionLinkTypes() const {
    std::set<std::string> types;
    const Array* list = links(savedSession_);
    if (!list) return types;
    // The type stands on the link itself, as everywhere else; an older form
    // nested it in "link".
    for (const Value& link : *list) {
        // Example: links [{type:"maker"}, {link:{type:"social"}}, {type:"maker"}] give the set
        // {maker, social}. The top-level type wins when both forms are present.
        if (!link.is_object()) continue;
        if (auto type = stringAtKeyPath(link.get_object(), kTypeKey))
            types.insert(*type);
        else if (auto nested = stringAtKeyPath(link.get_object(), "link.type"))
            types.insert(*nested);
    }
    return types;
}

// Clears the defaults entry and the stored password as well as memory.
void SessionService::logout() { setSavedSession(std::nullopt); }

// --- logins -----------------------------------------------------------------------------

void SessionService::supersede(Pending& pending) {
    // The old blocks are moved out and the slot emptied before the old failure runs, so the slot
    // never still holds blocks that have already been answered.
    Pending old = std::move(pending);
    pending = {};
    if (old.failure) old.failure(error(LegacyError::kLoginCancelled, kReplacedMessage));
}

void SessionService::fetchRemoteSessionWithLogin(const std::string& login, const std::string& password,
                                                 const std::string& type, SessionBlock success, ErrorBlock failure) {
    // Any type other than social, maker or anonymous fails at once with kUnknownLinkType, and
    // nothing is sent.
    if (type == kSocialLinkType) {
        // The social-login service answers through fbDidLogin / fbDidNotLogin.
        supersede(socialLogin_);
        socialLogin_ = {std::move(success), std::move(failure)};
    } else if (type == kMakerLinkType) {
        if (isLinkedForType(kSocialLinkType))
            doSessionLinkingWithLogin(login, password, type, std::move(success), std::move(failure));
        else
            doSessionPostWithLogin(login, password, type, std::move(success), std::move(failure));
    } else if (type == kAnonymousLinkType) {
        doSessionPostWithLogin(login, password, type, std::move(success), std::move(failure));
    } else if (failure) {
        failure(error(LegacyError::kUnknownLinkType, ""));
    }
}

void SessionService::fetchRemoteSessionWithType(const std::string& type, SessionBlock success, ErrorBlock failure) {
    fetchRemoteSessionWithLogin("", "", type, std::move(success), std::move(failure));
}

void SessionService::fetchRemoteSessionFromFeatureWithLogin(const std::string& login, const std::string& password,
                                                            const std::string& type, std::function<void()> answered) {
    // Takes the blocks parked by displayLoginWithType and wraps them so that answered runs after
    // either outcome. For a type without a slot, answered runs at once and nothing is sent. For
    // the social type the wrapped blocks go back into the social slot until fbDidLogin or
    // fbDidNotLogin.
    Pending* slot = type == kMakerLinkType ? &makerLogin_ : type == kSocialLinkType ? &socialLogin_ : nullptr;
    if (!slot) {
        if (answered) answered();
        return;
    }
    // If nothing was parked, the wrapped blocks only call answered.
    Pending waiting = std::move(*slot);
    *slot = {};
    SessionBlock success = [inner = std::move(waiting.success), answered](const Dictionary& session) {
        if (inner) inner(session);
        if (answered) answered();
    };
    ErrorBlock failure = [inner = std::move(waiting.failure), answered](const LegacyError& reason) {
        if (inner) inner(reason);
        if (answered) answered();
    };
    fetchRemoteSessionWithLogin(login, password, type, std::move(success), std::move(failure));
}

void SessionService::displayLoginWithType(const std::string& type, const std::string& title,
                                          const std::string& message, SessionBlock success, ErrorBlock failure) {
    // Parks the blocks by type. Any blocks already waiting for the same type are failed with the
    // replaced message first.
    if (type == kMakerLinkType) {
        supersede(makerLogin_);
        makerLogin_ = {std::move(success), std::move(failure)};
    } else if (type == kSocialLinkType) {
        supersede(socialLogin_);
        socialLogin_ = {std::move(success), std::move(failure)};
    } else {
        // Nobody would ever answer a login of another type.
        if (failure) failure(error(LegacyError::kUnknownLinkType, ""));
        return;
    }
    // The view is shown only after the blocks are parked, and only if the hook is set.
    if (hooks_.showLoginView) hooks_.showLoginView(type, title, message);
}

void SessionService::loginCancelled() {
    // The view is hidden even when nothing waits. When both slots hold blocks, only the maker one
    // is answered; the social one keeps waiting.
    if (hooks_.hideLoginView) hooks_.hideLoginView();
    LegacyError cancelled = error(LegacyError::kLoginCancelled, kCancelMessage);
    Pending* waiting = makerLogin_ ? &makerLogin_ : socialLogin_ ? &socialLogin_ : nullptr;
    if (!waiting) return;
    Pending answered = std::move(*waiting);
    *waiting = {};
    if (answered.failure) answered.failure(cancelled);
}

void SessionService::doSessionLinkingWithLogin(const std::string& login, const std::string& password,
                                               const std::string& type, SessionBlock success, ErrorBlock failure) {
    // The body carries the new link's credentials under "link". The request itself is
    // authenticated with the saved user name and password, empty when there are none.
    Dictionary body{{"link", Dictionary{{"type", type}, {"login", login}, {"password", password}}}};
    auto request = RestHTTPRequest::requestWithPath(str("/users/", userId(), "/links.json"), parseRequestBody(body),
                                                    true);
    if (request) {
        request->setUsername(userName().value_or(""));
        request->setPassword(this->password().value_or(""));
    }
    // Always marked as carrying secrets, because the saved credentials go with it.
    send(request, true, std::move(success), std::move(failure));
}

void SessionService::doSessionPostWithLogin(const std::string& login, const std::string& password,
                                            const std::string& type, SessionBlock success, ErrorBlock failure) {
    // Empty fields are left out; an anonymous login sends only {"session":{"type":...}}.
    Dictionary session{{"type", type}};
    if (!login.empty()) session["login"] = login;
    if (!password.empty()) session["password"] = password;
    auto request = RestHTTPRequest::requestWithPath(kSessionsPath, parseRequestBody(Dictionary{{"session", session}}),
                                                    true);
    // Only a non-empty password marks the request as carrying secrets.
    send(request, !password.empty(), std::move(success), std::move(failure));
}

void SessionService::send(const std::shared_ptr<RestHTTPRequest>& request, bool carriesSecrets, SessionBlock success,
                          ErrorBlock failure) {
    if (!request) {
        if (failure) failure(error(LegacyError::kBadAnswer, "The client API address is not a URL"));
        return;
    }
    // When maySendSecretsTo refuses the URL, the request never starts, and failure gets
    // kInsecureTransport with the host named.
    if (carriesSecrets && !maySendSecretsTo(request->url())) {
        std::string message = str("A login is not sent over plain http to ", request->url().host(),
                                  ": the client API needs https");
        StructuredLog::error(message);
        if (failure) failure(error(LegacyError::kInsecureTransport, message));
        return;
    }
    // The completion block holds the service weakly, so an answer arriving after the service is
    // gone is dropped without calling success or failure.
    std::weak_ptr<SessionService> weak = weak_from_this();
    RestHTTPRequest* raw = request.get();
    request->setCompletionBlock([weak, raw, success, failure] {
        if (auto self = weak.lock()) self->sessionArrived(*raw, success, failure);
    });
    request->setFailedBlock([raw, failure] {
        // When checkResponse finds no error, failure still gets a default LegacyError.
        LegacyError reason = checkResponse(*raw).value_or(LegacyError{});
        if (failure) failure(reason);
    });
    request->startAsynchronous();
    StructuredLog::info(str("Started request ", request->description()));
}

void SessionService::sessionArrived(const RestHTTPRequest& request, const SessionBlock& success,
                                    const ErrorBlock& failure) {
    std::optional<LegacyError> problem;
    auto answer = handleResponseForRequest(request, problem, request.description());
    if (!answer) {
        if (failure) failure(problem.value_or(LegacyError{}));
        return;
    }
    // An answer without a password keeps the one we have, but only for the
    // same user: another user's session must not carry this one's secret.
    if (!answer->contains(kPasswordKey) && isCurrentUser(*answer)) {
        if (auto kept = password()) (*answer)[kPasswordKey] = *kept;
    }
    // Saved before success runs. Success receives the saved copy, including any password kept
    // above.
    setSavedSession(*answer);
    if (success) success(*savedSession_);
}

void SessionService::doAnonymousLogin(std::function<void()> answered, std::function<void()> failed) {
    // On either outcome, answered runs first; then startFeatures runs after a success, or failed
    // after a failure. The session is logged only in redacted form.
    std::weak_ptr<SessionService> weak = weak_from_this();
    fetchRemoteSessionWithType(
        kAnonymousLinkType,
        [weak, answered](const Dictionary& session) {
            StructuredLog::info(str("Got session: ", writeJSON(redactedSession(session))));
            if (answered) answered();
            auto self = weak.lock();
            if (self && self->hooks_.startFeatures) self->hooks_.startFeatures();
        },
        [answered, failed](const LegacyError& reason) {
            StructuredLog::info(str("Getting session failed with error: ", describe(reason)));
            if (answered) answered();
            if (failed) failed();
        });
}

void SessionService::fbDidLogin() {
    StructuredLog::info("FB did login!");
    UserDefaults::standard().synchronize();
    // The slot is emptied before posting. With nothing parked, the post still runs and its answer
    // is saved with no blocks to call.
    Pending waiting = std::move(socialLogin_);
    socialLogin_ = {};
    // The social login made: the client API gives it a session.
    doSessionPostWithLogin("", "", kSocialLinkType, std::move(waiting.success), std::move(waiting.failure));
}

void SessionService::fbDidNotLogin(bool) {
    // Any parked social failure gets kLoginCancelled with an empty message, and the slot is left
    // empty.
    Pending waiting = std::move(socialLogin_);
    socialLogin_ = {};
    if (waiting.failure) waiting.failure(error(LegacyError::kLoginCancelled, ""));
}

}  // namespace kestrane
