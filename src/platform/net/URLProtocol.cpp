#include "platform/net/URLProtocol.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Instances.h"

namespace platform::net {

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<std::string> names;  // oldest first
};
std::shared_ptr<Registry> registry() { return foundation::Instances::get<Registry>(); }
}  // namespace

void URLProtocol::registerClass(const std::string& className) {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    r->names.erase(std::remove(r->names.begin(), r->names.end(), className), r->names.end());
    r->names.push_back(className);
}

void URLProtocol::unregisterClass(const std::string& className) {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    r->names.erase(std::remove(r->names.begin(), r->names.end(), className), r->names.end());
}

std::vector<std::string> URLProtocol::registeredClassNames() {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    return {r->names.rbegin(), r->names.rend()};
}

}  // namespace platform::net
