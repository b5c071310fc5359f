/*
 * Keeps a process-wide list of live extensions, guarded by one mutex: each constructor appends
 * itself and each destructor removes itself. forClass scans the list under that lock and answers a
 * copy of the matches, in registration order, so load hooks run with the lock released.
 */
#include "platform/objrt/ClassExtension.h"

#include <algorithm>
#include <mutex>

namespace platform::objrt {

namespace {

// Extensions are registered during static initialisation: the list is made on first use.
struct Extensions {
    std::mutex mutex;
    std::vector<const ClassExtension*> all;
};

Extensions& extensions() {
    // A function-local static, so the list exists before any extension built during static
    // initialisation registers, whatever order translation units initialise in.
    static Extensions list;
    return list;
}

}  // namespace

ClassExtension::ClassExtension(std::string className, Load load)
    : className_(std::move(className)), load_(std::move(load)) {
    auto& list = extensions();
    std::lock_guard lock(list.mutex);
    list.all.push_back(this);
}

ClassExtension::~ClassExtension() {
    auto& list = extensions();
    std::lock_guard lock(list.mutex);
    list.all.erase(std::remove(list.all.begin(), list.all.end(), this), list.all.end());
}

std::vector<const ClassExtension*> ClassExtension::forClass(std::string_view className) {
    auto& list = extensions();
    std::lock_guard lock(list.mutex);
    std::vector<const ClassExtension*> found;
    for (const auto* extension : list.all) {
        if (extension->className() == className) found.push_back(extension);
    }
    return found;
}

}  // namespace platform::objrt
