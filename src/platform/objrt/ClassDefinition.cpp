/*
 * Keeps a registry from class names to ClassDefinition objects. Each definition adds itself on
 * construction and removes itself on destruction, all under one mutex. named looks a definition up
 * by name.
 */
#include "platform/objrt/ClassDefinition.h"

#include <map>
#include <mutex>

namespace platform::objrt {

namespace {

// Definitions are made during static initialisation, in any order: the table
// is made on first use.
struct Definitions {
    std::mutex mutex;
    std::map<std::string, const ClassDefinition*, std::less<>> byName;
};

Definitions& definitions() {
    // A function-local static is built on first call, so constructors run during static
    // initialisation find it ready.
    static Definitions table;
    return table;
}

}  // namespace

ClassDefinition::ClassDefinition(std::string name, std::string superclassName,
                                 std::optional<Class::CppBinding> binding, Builder build)
    : name_(std::move(name)), superclassName_(std::move(superclassName)), binding_(binding), build_(std::move(build)) {
    auto& table = definitions();
    std::lock_guard lock(table.mutex);
    // A later definition with the same name replaces the earlier one in the table.
    table.byName[name_] = this;
}

ClassDefinition::~ClassDefinition() {
    auto& table = definitions();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name_);
    // Erases only if the entry still points here, so destroying a replaced definition leaves its
    // replacement registered.
    if (it != table.byName.end() && it->second == this) table.byName.erase(it);
}

const ClassDefinition* ClassDefinition::named(std::string_view name) {
    auto& table = definitions();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name);
    return it == table.byName.end() ? nullptr : it->second;
}

}  // namespace platform::objrt
