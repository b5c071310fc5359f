#include "platform/objrt/Runtime.h"

#include "platform/foundation/Instances.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/ClassExtension.h"

namespace platform::objrt {

std::shared_ptr<Runtime> Runtime::instance() { return foundation::Instances::get<Runtime>(); }

ClassRef Runtime::classNamed(std::string_view name) {
    // Recursive: building a class looks its superclass up first.
    std::lock_guard lock(mutex_);
    if (auto it = classes_.find(name); it != classes_.end()) return it->second;
    const ClassDefinition* definition = ClassDefinition::named(name);
    if (!definition) return nullptr;
    ClassRef superclass;
    if (!definition->superclassName().empty()) {
        superclass = classNamed(definition->superclassName());
        // An ancestor nobody defined stands as an empty class of that name.
        if (!superclass) superclass = registerClass(definition->superclassName(), nullptr);
    }
    auto cls = std::make_shared<Class>(definition->name(), superclass, definition->binding(), false);
    definition->build(*cls);
    classes_.emplace(definition->name(), cls);
    // Then the extensions' load hooks, as when a class and its extensions load.
    for (const auto* extension : ClassExtension::forClass(definition->name())) extension->load(cls);
    return cls;
}

ClassRef Runtime::registerClass(const std::string& name, const ClassRef& superclass,
                                std::optional<Class::CppBinding> binding) {
    std::lock_guard lock(mutex_);
    if (classes_.count(name) || ClassDefinition::named(name)) return nullptr;
    auto cls = std::make_shared<Class>(name, superclass, binding, false);
    classes_.emplace(name, cls);
    return cls;
}

}  // namespace platform::objrt
