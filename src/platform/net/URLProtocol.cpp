/*
 * Keeps the process-wide registry of protocol classes and the static helpers for a request's
 * property bag. The registry is copy-on-write: registering or unregistering copies the current
 * list under the mutex, edits the copy and installs a new shared pointer, so a snapshot handed out
 * by `registeredClasses` never changes while callers read it without the lock.
 */
#include "platform/net/URLProtocol.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Instances.h"

namespace platform::net {

namespace {
// Every load reads the list, registrations are rare: a change makes a new list.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<const std::vector<URLProtocolClass>> classes =
        std::make_shared<const std::vector<URLProtocolClass>>();  // newest first
};
std::shared_ptr<Registry> registry() { return foundation::Instances::get<Registry>(); }

void eraseNamed(std::vector<URLProtocolClass>& classes, std::string_view name) {
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const URLProtocolClass& c) { return c.name == name; }),
                  classes.end());
}
}  // namespace

bool URLProtocol::requestIsCacheEquivalent(const URLRequest& a, const URLRequest& b) {
    return a.httpMethod() == b.httpMethod() && a.url() == b.url();
}

void URLProtocol::registerClass(URLProtocolClass protocolClass) {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    auto classes = *r->classes;
    // Erasing by name first keeps each name once. Example: registering A gives [A], then B gives
    // [B, A], then A again erases it to [B] and inserts it in front, giving [A, B].
    eraseNamed(classes, protocolClass.name);
    classes.insert(classes.begin(), std::move(protocolClass));
    r->classes = std::make_shared<const std::vector<URLProtocolClass>>(std::move(classes));
}

void URLProtocol::unregisterClass(std::string_view className) {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    auto classes = *r->classes;
    eraseNamed(classes, className);
    // Unregistering an unknown name still installs a new, equal list.
    r->classes = std::make_shared<const std::vector<URLProtocolClass>>(std::move(classes));
}

std::shared_ptr<const std::vector<URLProtocolClass>> URLProtocol::registeredClasses() {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    // Only the pointer is copied under the lock; the vector it points to is const and is replaced,
    // never edited.
    return r->classes;
}

std::vector<std::string> URLProtocol::registeredClassNames() {
    std::vector<std::string> names;
    // One snapshot is taken, so the names come from a single list, newest first.
    for (const auto& c : *registeredClasses()) names.push_back(c.name);
    return names;
}

const foundation::Value* URLProtocol::propertyForKey(std::string_view key, const URLRequest& request) {
    auto it = request.properties().find(key);
    // The pointer refers into `request`'s own properties, not a copy.
    return it == request.properties().end() ? nullptr : &it->value();
}

void URLProtocol::setProperty(foundation::Value value, std::string_view key, URLRequest& request) {
    request.mutableProperties()[key] = std::move(value);
}

void URLProtocol::removePropertyForKey(std::string_view key, URLRequest& request) {
    request.mutableProperties().erase(key);
}

}  // namespace platform::net
