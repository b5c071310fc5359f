#include "runtime/legacy/StructuredLog.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/LogText.h"
#include "platform/foundation/NotificationCenter.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

std::string_view lastPathComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The collector turns events into lines of the text it posts to the server:
// escaped as the log escapes, so an event is one line there too.
void post(std::string_view message) {
    NotificationCenter::defaultCenter().post(StructuredLog::kEventNotification,
                                             boost::json::object{{StructuredLog::kEventKey, escapedForLog(message)}});
}

}  // namespace

std::string StructuredLog::operationName(std::string_view function) {
    std::string_view name = function.substr(0, function.find('('));
    if (size_t scope = name.rfind("::"); scope != std::string_view::npos) name = name.substr(scope + 2);
    if (size_t blank = name.rfind(' '); blank != std::string_view::npos) name = name.substr(blank + 1);
    return std::string(name);
}

std::string StructuredLog::placed(std::string_view message, const SourcePlace& where) {
    return str("[", lastPathComponent(where.file_name()), ":", where.line(), " ", operationName(where.function_name()),
               "] ", message);
}

std::string StructuredLog::line(std::string_view level, std::string_view message, const SourcePlace& where) {
    return str(level, " ", placed(message, where));
}

// The log writes its own level in front of these two, so it is not written twice.
void StructuredLog::info(std::string_view message, SourcePlace where) {
    Log::info(placed(message, where));
    post(message);
}

void StructuredLog::error(std::string_view message, SourcePlace where) {
    Log::error(placed(message, where));
    post(message);
}

void StructuredLog::normal(std::string_view message, SourcePlace where) {
    Log::info(line("NORMAL", message, where));
}

}  // namespace kestrane
