#include "runtime/ui/KestranePath.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/objrt/Implementation.h"
#include "platform/objrt/Runtime.h"
#include "runtime/ui/Swizzler.h"

namespace kestrane {

using namespace platform::objrt;
using platform::foundation::Log;
using platform::foundation::str;

namespace {
// Styling runs on the main thread; the lock only keeps a stray reader safe.
std::mutex pathMutex;
std::string storedPath;
}  // namespace

void KestranePath::setupDocumentsPath(const std::string& path) {
    {
        std::lock_guard lock(pathMutex);
        storedPath = path;
    }
    if (replaced()) return;
    auto parser = Runtime::instance()->classNamed(kValueParserClassName);
    if (!parser) {
        Log::warning(str("No class ", kValueParserClassName, ": \"documents://\" values keep the documents folder"));
        return;
    }
    parser->metaClass()->addMethod(kReplacementOperation,
                                   implementation<Class, std::string>([](Class&) { return documentsPath(); }),
                                   "@@:");
    Swizzler::swizzleClassMethodFromClass(parser, kDocumentsDirectoryOperation, kReplacementOperation);
}

std::string KestranePath::documentsPath() {
    std::lock_guard lock(pathMutex);
    return storedPath;
}

bool KestranePath::replaced() {
    // The exchange lives in the class itself, so it is made once per class the run time holds.
    auto parser = Runtime::instance()->classNamed(kValueParserClassName);
    return parser && parser->metaClass()->ownMethod(kReplacementOperation) != nullptr;
}

}  // namespace kestrane
