/*
 * Implements run-time classes: per-class operation tables guarded by a mutex, lookup that walks
 * the superclass chain, and a lazily made metaclass whose own superclass is the superclass's
 * metaclass. convertReceiver builds the chain of C++ bindings from this class up. It then moves a
 * receiver pointer along that chain with the bindings' upcast and checked downcast functions.
 */
#include "platform/objrt/Class.h"

namespace platform::objrt {

Class::Class(std::string name, ClassRef superclass, std::optional<CppBinding> binding, bool isMeta)
    : name_(std::move(name)), superclass_(std::move(superclass)), binding_(binding), isMeta_(isMeta) {}

ClassRef Class::metaClass() {
    // A metaclass is its own metaclass, so the chain of metaclasses stops here.
    if (isMeta_) return shared_from_this();
    std::lock_guard lock(mutex_);
    if (!meta_) {
        // Recurses up the chain, building each ancestor's metaclass once under that ancestor's own
        // mutex.
        ClassRef superMeta = superclass_ ? superclass_->metaClass() : nullptr;
        meta_ = std::make_shared<Class>(name_, superMeta, std::nullopt, true);
    }
    return meta_;
}

MethodRef Class::ownMethod(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : it->second;
}

MethodRef Class::instanceMethod(std::string_view name) const {
    // Each ownMethod call locks only one class at a time; no two mutexes are held together.
    for (const Class* cls = this; cls; cls = cls->superclass_.get()) {
        if (auto method = cls->ownMethod(name)) return method;
    }
    return nullptr;
}

std::vector<std::string> Class::methodNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, method] : methods_) names.push_back(name);
    return names;
}

bool Class::addMethod(const std::string& name, IMP implementation, const std::string& typeEncoding) {
    if (!implementation) return false;
    std::lock_guard lock(mutex_);
    // Unlike replaceMethod, an existing own entry is left untouched.
    if (methods_.count(name)) return false;
    methods_.emplace(name, std::make_shared<Method>(name, std::move(implementation), typeEncoding));
    return true;
}

IMP Class::replaceMethod(const std::string& name, IMP implementation, const std::string& typeEncoding) {
    if (!implementation) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = methods_.find(name);
    if (it == methods_.end()) {
        methods_.emplace(name, std::make_shared<Method>(name, std::move(implementation), typeEncoding));
        return nullptr;
    }
    return it->second->setImplementation(std::move(implementation));
}

void* Class::convertReceiver(void* receiver, const std::type_info& from, const std::type_info& to) const {
    if (from == to) return receiver;
    // The bindings from this class up, nearest first.
    std::vector<const CppBinding*> chain;
    for (const Class* cls = this; cls; cls = cls->superclass_.get()) {
        // Classes without a binding or a type are skipped, so adjacent chain entries may be
        // several classes apart.
        if (cls->binding_ && cls->binding_->type) chain.push_back(&*cls->binding_);
    }
    auto indexOf = [&](const std::type_info& type) -> std::optional<size_t> {
        for (size_t i = 0; i < chain.size(); ++i) {
            if (*chain[i]->type == type) return i;
        }
        return std::nullopt;
    };
    auto start = indexOf(from);
    auto goal = indexOf(to);
    // Either type absent from the chain means no path joins them.
    if (!start || !goal) return nullptr;
    void* object = receiver;
    // Example: chain C→B→A with from C and to A gives start 0 and goal 2. It upcasts C to B and
    // then B to A. The reverse walks down from index 2 with the lower bindings' fromSuper.
    if (*start < *goal) {
        // Up: each step converts to the next binding's type.
        for (size_t i = *start; i < *goal && object; ++i) {
            // Each step needs the binding's declared supertype to be exactly the next entry's
            // type; a gap in the chain returns null.
            if (!chain[i]->toSuper || *chain[i]->superType != *chain[i + 1]->type) return nullptr;
            object = chain[i]->toSuper(object);
        }
    } else {
        for (size_t i = *start; i > *goal && object; --i) {
            const CppBinding* below = chain[i - 1];
            // fromSuper may yield null from a failed dynamic_cast; the loop's `object` test then
            // stops and null is returned.
            if (!below->fromSuper || *below->superType != *chain[i]->type) return nullptr;
            object = below->fromSuper(object);
        }
    }
    return object;
}

}  // namespace platform::objrt
