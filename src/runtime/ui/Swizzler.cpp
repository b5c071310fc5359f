/*
 * Exchanges operation bodies of a class through the object run time. When the class or the
 * replacement operation is missing, it logs and changes nothing. The class-operation variant runs
 * the same instance path on the metaclass.
 */
#include "runtime/ui/Swizzler.h"

#include "platform/foundation/Log.h"

namespace kestrane {

using namespace platform::objrt;
using platform::foundation::Log;
using platform::foundation::str;

void Swizzler::swizzleMethodFromClass(const ClassRef& cls, const std::string& originalName,
                                      const std::string& newName) {
    if (!cls) {
        Log::error(str("Cannot exchange ", originalName, " and ", newName, ": no class"));
        return;
    }
    MethodRef originalMethod = cls->instanceMethod(originalName);
    MethodRef newMethod = cls->instanceMethod(newName);
    if (!newMethod) {
        Log::error(str("Cannot exchange ", originalName, " of ", cls->name(), ": it has no operation ", newName));
        return;
    }
    // A successful add means the class had no operation of its own under originalName. The
    // replacement's body now sits there, and an inherited original's body goes under newName in
    // this class, so the ancestor keeps its own.
    if (cls->addMethod(originalName, newMethod->implementation(), newMethod->typeEncoding())) {
        // The class did not implement the replaced name itself.
        if (originalMethod) {
            cls->replaceMethod(newName, originalMethod->implementation(), originalMethod->typeEncoding());
        }
    } else {
        // Both names are the class's own here, so the bodies are swapped in place.
        Method::exchangeImplementations(*originalMethod, *newMethod);
    }
}

void Swizzler::swizzleClassMethodFromClass(const ClassRef& cls, const std::string& originalName,
                                           const std::string& newName) {
    swizzleMethodFromClass(cls ? cls->metaClass() : nullptr, originalName, newName);
}

}  // namespace kestrane
