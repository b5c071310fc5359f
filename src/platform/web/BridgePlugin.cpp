#include "platform/web/BridgePlugin.h"

#include <map>
#include <mutex>

#include "platform/web/KeyboardPlugin.h"

namespace platform::web {

namespace {

// Classes are part of the program, not of a test's process state: they live
// outside Instances and survive its resets.
struct PluginClasses {
    std::mutex mutex;
    std::map<std::string, BridgePlugin::Factory> factories;
};

PluginClasses& pluginClasses() {
    static auto* classes = [] {
        auto* made = new PluginClasses();  // outlives static destruction
        // The framework's own device plug-ins.
        made->factories[KeyboardPlugin::kClassName] = [] { return std::make_shared<KeyboardPlugin>(); };
        return made;
    }();
    return *classes;
}

}  // namespace

void BridgePlugin::registerPluginClass(const std::string& className, Factory factory) {
    auto& classes = pluginClasses();
    std::lock_guard lock(classes.mutex);
    classes.factories[className] = std::move(factory);
}

void BridgePlugin::unregisterPluginClass(const std::string& className) {
    auto& classes = pluginClasses();
    std::lock_guard lock(classes.mutex);
    classes.factories.erase(className);
}

std::shared_ptr<BridgePlugin> BridgePlugin::makePlugin(const std::string& className) {
    Factory factory;
    {
        auto& classes = pluginClasses();
        std::lock_guard lock(classes.mutex);
        auto it = classes.factories.find(className);
        if (it == classes.factories.end()) return nullptr;
        factory = it->second;
    }
    return factory ? factory() : nullptr;
}

}  // namespace platform::web
