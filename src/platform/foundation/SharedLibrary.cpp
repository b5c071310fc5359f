#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::foundation {

SharedLibrary::SharedLibrary(const char* fileName) : fileName_(fileName) {
    // Local: its symbols serve only the table; bound now, so that a missing
    // one shows here rather than in the middle of some operation.
    handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : "cannot be opened";
    }
}

void* SharedLibrary::lookUp(const char* name) {
    if (!handle_) return nullptr;
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (!symbol && error_.empty()) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : std::string(fileName_) + ": no " + name;
    }
    return symbol;
}

}  // namespace platform::foundation
